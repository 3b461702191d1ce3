/*
 * Turns an iCalendar text into a tree of components with their properties. Unfold first splits,
 * checks and joins all the physical lines; ContentLine then cuts each joined line into name,
 * parameters and value, and Place puts the result on the stack of open components. A component
 * stays on that stack until its END, when it moves into its parent or, for a VCALENDAR, into the
 * result. An error while unfolding keeps the second step from running, and after any error the
 * caller gets no calendars.
 */
#include "tools/files/ics_parser.h"

#include <algorithm>
#include <optional>

#include "tools/files/text_code.h"

namespace tools {

namespace {

// Property, parameter and component names are stored in this form, so that later comparisons can
// be exact. Octets other than a to z stay as they are.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A control character other than a tab (the line breaks are gone by now).
bool HasControl(std::string_view line) {
  for (char c : line) {
    // Without the cast, a signed char would make the octets of UTF-8 characters negative, and they
    // would pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return true;
  }
  return false;
}

// The number is kept with the text because joining folds makes the position in the list differ
// from the line in the file.
struct LogicalLine {
  std::string text;
  int line = 0;  // of its first physical line
};

class Parser {
 public:
  Parser(std::vector<IcsComponent>* calendars, std::vector<IcsError>* errors)
      : calendars_(calendars), errors_(errors) {}

  void Run(std::string_view text) {
    if (text.size() > kIcsMaxFileSize) {
      Error(0, "the file is larger than " + std::to_string(kIcsMaxFileSize >> 20) + " MiB");
      return;
    }
    // The mark is no name character, so ContentLine would refuse the first BEGIN if it stayed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<LogicalLine> lines;
    // Content is parsed when every physical line has passed. A line that Unfold left out could be
    // a BEGIN or END, and its absence would cause nesting errors that the file does not have.
    if (!Unfold(text, &lines)) return;
    for (const LogicalLine& l : lines) {
      if (errors_->size() >= kIcsMaxErrors) return;
      ContentLine(l);
    }
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      Error(it->line, "BEGIN:" + it->name + " is never ended");
    }
    if (errors_->empty() && calendars_->empty()) Error(0, "the file holds no VCALENDAR");
  }

 private:
  void Error(int line, std::string what) {
    if (errors_->size() < kIcsMaxErrors) errors_->push_back({line, std::move(what)});
  }

  // Splits the text into physical lines (CRLF, or a bare LF), checks each,
  // and joins the folded ones.
  bool Unfold(std::string_view text, std::vector<LogicalLine>* lines) {
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      // For a last line without a line break this is one past the size, which ends the loop just
      // as well.
      at = end + 1;
      ++number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!DecodeUtf8(line)) {
        Error(number, "the line is not UTF-8 text");
        if (errors_->size() >= kIcsMaxErrors) return false;
        continue;
      }
      if (HasControl(line)) {
        Error(number, "the line holds a control character");
        continue;
      }
      if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        if (lines->empty()) {
          Error(number, "a continuation line with no line before it");
          continue;
        }
        std::string& joined = lines->back().text;
        if (joined.size() + line.size() > kIcsMaxLineLength) {
          // Reports an overlong line once: text that still fits the limit has not been reported
          // yet.
          if (joined.size() <= kIcsMaxLineLength) {
            Error(lines->back().line, "the content line is longer than " +
                                          std::to_string(kIcsMaxLineLength) + " octets");
          }
          // One octet over the limit marks the line as reported, so its further continuations take
          // this branch silently. The contents no longer matter, as Unfold returns false after an
          // error.
          joined.resize(kIcsMaxLineLength + 1);
          continue;
        }
        // The first blank marks the fold and is dropped; further blanks belong to the content.
        joined.append(line.substr(1));
        continue;
      }
      if (line.empty()) continue;  // tolerated, as many writers end with one
      if (line.size() > kIcsMaxLineLength) {
        Error(number,
              "the content line is longer than " + std::to_string(kIcsMaxLineLength) + " octets");
        continue;
      }
      lines->push_back({std::string(line), number});
    }
    return errors_->empty();
  }

  void ContentLine(const LogicalLine& l) {
    IcsProperty p;
    p.line = l.line;
    std::string_view s = l.text;
    std::size_t i = 0;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    if (i == 0) return Error(l.line, "the line does not start with a property name");
    p.name = Upper(s.substr(0, i));
    while (i < s.size() && s[i] == ';') {
      ++i;
      const std::size_t start = i;
      while (i < s.size() && IsNameChar(s[i])) ++i;
      if (i == start || i >= s.size() || s[i] != '=') {
        return Error(l.line, "a parameter of " + p.name + " has no name=value form");
      }
      std::string name = Upper(s.substr(start, i - start));
      ++i;
      std::string value;
      while (true) {
        if (i < s.size() && s[i] == '"') {
          const std::size_t close = s.find('"', i + 1);
          if (close == std::string_view::npos) {
            return Error(l.line, "a quoted parameter value of " + p.name + " is not closed");
          }
          // The quotes go, what they enclose stays, even ':' and ';', which would end an unquoted
          // value.
          value.append(s.substr(i + 1, close - i - 1));
          i = close + 1;
        } else {
          const std::size_t stop = s.find_first_of(";:,\"", i);
          // No ':' can follow either; leaving i in place makes the check after the loop report the
          // line.
          if (stop == std::string_view::npos) break;
          if (s[stop] == '"') return Error(l.line, "a quote inside a parameter value");
          value.append(s.substr(i, stop - i));
          i = stop;
        }
        if (i >= s.size() || s[i] != ',') break;
        // Several values become one string joined by commas: "a,b",c is stored as a,b,c, in which
        // the quoted comma looks like the others.
        value += ',';
        ++i;
      }
      p.params.emplace_back(std::move(name), std::move(value));
    }
    if (i >= s.size() || s[i] != ':') {
      return Error(l.line, "the line has no ':' before its value");
    }
    p.value = std::string(s.substr(i + 1));
    Place(std::move(p));
  }

  void Place(IcsProperty p) {
    if (p.name == "BEGIN") {
      const std::string name = Upper(p.value);
      if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) {
        return Error(p.line, "BEGIN without a component name");
      }
      if (open_.empty() && name != "VCALENDAR") {
        return Error(p.line, "BEGIN:" + name + " outside a VCALENDAR");
      }
      if (static_cast<int>(open_.size()) >= kIcsMaxDepth) {
        return Error(p.line,
                     "components nested more than " + std::to_string(kIcsMaxDepth) + " deep");
      }
      open_.push_back({name, p.line, {}, {}});
      return;
    }
    if (p.name == "END") {
      const std::string name = Upper(p.value);
      if (open_.empty()) return Error(p.line, "END:" + name + " without its BEGIN");
      if (open_.back().name != name) {
        return Error(p.line, "END:" + name + " where BEGIN:" + open_.back().name + " of line " +
                                 std::to_string(open_.back().line) + " is still open");
      }
      // Moved out before the pop destroys it; after the pop, back() is the parent.
      IcsComponent done = std::move(open_.back());
      open_.pop_back();
      if (open_.empty()) {
        calendars_->push_back(std::move(done));
      } else {
        open_.back().components.push_back(std::move(done));
      }
      return;
    }
    if (open_.empty()) return Error(p.line, p.name + " outside a VCALENDAR");
    // Properties go to the innermost open component, so those of an alarm do not mix with those of
    // its event.
    open_.back().properties.push_back(std::move(p));
  }

  std::vector<IcsComponent>* calendars_;
  std::vector<IcsError>* errors_;
  std::vector<IcsComponent> open_;
};

}  // namespace

// Stored names are upper case and the comparison is exact, so param_name must be upper case too.
// The first match wins, and a parameter with an empty value looks the same as a missing one.
std::string IcsProperty::Param(std::string_view param_name) const {
  for (const auto& [name, value] : params) {
    if (name == param_name) return value;
  }
  return "";
}

// Looks at the component's own properties, not at those of nested ones; the name must be upper
// case. The pointer is into `properties` and lasts as long as that vector is left unchanged.
const IcsProperty* IcsComponent::Find(std::string_view property_name) const {
  for (const IcsProperty& p : properties) {
    if (p.name == property_name) return &p;
  }
  return nullptr;
}

bool ParseIcs(std::string_view text, std::vector<IcsComponent>* calendars,
              std::vector<IcsError>* errors) {
  calendars->clear();
  errors->clear();
  Parser(calendars, errors).Run(text);
  if (!errors->empty()) calendars->clear();
  return errors->empty();
}

std::string UnescapeText(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    // Taking both characters in one step keeps an escaped backslash from starting another escape:
    // \\n gives a backslash and the letter n, not a line break.
    const char c = value[++i];
    // Any other escaped character stands for itself, so \, gives a comma and \x gives x.
    out += c == 'n' || c == 'N' ? '\n' : c;
  }
  return out;
}

}  // namespace tools
