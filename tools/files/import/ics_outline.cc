#include "tools/files/import/ics_outline.h"

#include <algorithm>

#include "tools/files/set/text_code.h"

namespace tools {

namespace {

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
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return true;
  }
  return false;
}

struct LogicalLine {
  std::string text;
  int line = 0;             // of its first physical line
  std::uint64_t begin = 0;  // offset of its first octet in the text
  std::uint64_t end = 0;    // offset after the line break of its last physical line
};

struct Open {
  std::string name;
  int line = 0;
};

// Reads the text one content line at a time, so that it holds no more than
// one unfolded line besides the outline.
class Checker {
 public:
  Checker(IcsLines& lines, const IcsComponentSink& sink,
          const std::function<bool(const std::string& name)>& wants_text,
          std::vector<IcsError>* errors)
      : lines_(lines), sink_(sink), wants_text_(wants_text), errors_(errors) {}

  void Run(IcsLines& lines) {
    int number = 0;
    std::string_view line;
    std::uint64_t at = 0, next = 0;
    LogicalLine current;
    bool have = false;  // `current` holds a line not yet checked
    while (errors_->size() < kIcsMaxErrors && !stopped_ && lines.Next(&line, &at, &next)) {
      ++number;
      // A component is held whole while it is read: one past the bound is
      // refused rather than held.
      if (text_wanted_ && next - entry_.begin > kIcsMaxComponentSize) {
        Error(entry_.line, "BEGIN:" + entry_.name + " starts a component larger than " +
                               std::to_string(kIcsMaxComponentSize >> 20) + " MiB");
        text_wanted_ = false;
        lines.Release();
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        if (!have) {
          Error(number, "a continuation line with no line before it");
        } else if (current.text.size() <= kIcsMaxLineLength) {
          current.text.append(line.substr(1));
          current.end = next;
        }
        continue;
      }
      if (have) Finish(current);
      have = false;
      if (!line.empty()) {  // an empty line is tolerated, as many writers end with one
        lines.Hold(at);
        current.text.assign(line);
        current.line = number;
        current.begin = at;
        current.end = next;
        have = true;
      }
    }
    if (lines.failed()) return;
    if (have && !stopped_) Finish(current);
    if (stopped_) return;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      Error(it->line, "BEGIN:" + it->name + " is never ended");
    }
    if (errors_->empty() && calendars_ == 0) Error(0, "the file holds no VCALENDAR");
  }

 private:
  void Error(int line, std::string what) {
    if (errors_->size() < kIcsMaxErrors) errors_->push_back({line, std::move(what)});
  }

  // Folds may fall inside a character (RFC 5545 3.1): a line is checked once
  // its folds are joined.
  void Finish(const LogicalLine& l) {
    if (l.text.size() > kIcsMaxLineLength) {
      return Error(l.line, "the content line is longer than " + std::to_string(kIcsMaxLineLength) +
                               " octets");
    }
    bool ascii = true;
    for (char c : l.text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii && !DecodeUtf8(l.text)) return Error(l.line, "the line is not UTF-8 text");
    if (HasControl(l.text)) return Error(l.line, "the line holds a control character");
    ContentLine(l);
  }

  // Checks the form NAME *(;PARAM=VALUE) : VALUE; a BEGIN or END goes on
  // to the nesting.
  void ContentLine(const LogicalLine& l) {
    std::string_view s = l.text;
    std::size_t i = 0;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    if (i == 0) return Error(l.line, "the line does not start with a property name");
    const std::string name = Upper(s.substr(0, i));
    while (i < s.size() && s[i] == ';') {
      ++i;
      const std::size_t start = i;
      while (i < s.size() && IsNameChar(s[i])) ++i;
      if (i == start || i >= s.size() || s[i] != '=') {
        return Error(l.line, "a parameter of " + name + " has no name=value form");
      }
      ++i;
      while (true) {
        if (i < s.size() && s[i] == '"') {
          const std::size_t close = s.find('"', i + 1);
          if (close == std::string_view::npos) {
            return Error(l.line, "a quoted parameter value of " + name + " is not closed");
          }
          i = close + 1;
        } else {
          const std::size_t stop = s.find_first_of(";:,\"", i);
          if (stop == std::string_view::npos) break;
          if (s[stop] == '"') return Error(l.line, "a quote inside a parameter value");
          i = stop;
        }
        if (i >= s.size() || s[i] != ',') break;
        ++i;
      }
    }
    if (i >= s.size() || s[i] != ':') {
      return Error(l.line, "the line has no ':' before its value");
    }
    const std::string_view value = s.substr(i + 1);
    if (name == "BEGIN") return Begin(Upper(value), l);
    if (name == "END") return End(Upper(value), l);
    if (open_.empty()) return Error(l.line, name + " outside a VCALENDAR");
    if (open_.size() != 2) return;
    IcsOutlineEntry& entry = entry_;
    if (name == "UID" && entry.uid.empty()) entry.uid = std::string(value);
    if (name == "RECURRENCE-ID") entry.recurrence_id = true;
    if (name == "RRULE" || name == "RDATE") entry.recurs = true;
    if (name == "SUMMARY" || name == "DESCRIPTION") {
      if (!(name == "SUMMARY" ? seen_summary_ : seen_description_)) {
        (name == "SUMMARY" ? seen_summary_ : seen_description_) = true;
        (name == "SUMMARY" ? entry.leads.summary : entry.leads.description) =
            std::string(value.substr(0, value.find_first_not_of(" \t")));
      }
    }
  }

  void Begin(const std::string& name, const LogicalLine& l) {
    const int line = l.line;
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) {
      return Error(line, "BEGIN without a component name");
    }
    if (open_.empty() && name != "VCALENDAR") {
      return Error(line, "BEGIN:" + name + " outside a VCALENDAR");
    }
    if (static_cast<int>(open_.size()) >= kIcsMaxDepth) {
      return Error(line, "components nested more than " + std::to_string(kIcsMaxDepth) + " deep");
    }
    if (open_.empty()) ++calendars_;
    if (open_.size() == 1) {
      entry_ = {name, line, {}, l.begin, l.end, "", false, false};
      text_wanted_ = wants_text_(name);
      if (text_wanted_) lines_.Keep(l.begin);
      seen_summary_ = seen_description_ = false;
    }
    open_.push_back({name, line});
  }

  void End(const std::string& name, const LogicalLine& l) {
    const int line = l.line;
    if (open_.empty()) return Error(line, "END:" + name + " without its BEGIN");
    if (open_.back().name != name) {
      return Error(line, "END:" + name + " where BEGIN:" + open_.back().name + " of line " +
                             std::to_string(open_.back().line) + " is still open");
    }
    open_.pop_back();
    if (open_.size() == 1) {
      entry_.end = l.end;
      // Handed on only while the file has no error, which stops the reading
      // anyway.
      if (errors_->empty()) {
        const std::string_view text =
            text_wanted_ ? lines_.Kept(entry_.begin, entry_.end) : std::string_view();
        if (!sink_(entry_, calendars_ - 1, text)) stopped_ = true;
      }
      lines_.Release();
    }
  }

  IcsLines& lines_;
  const IcsComponentSink& sink_;
  const std::function<bool(const std::string& name)>& wants_text_;
  std::vector<IcsError>* errors_;
  IcsOutlineEntry entry_;  // the component open inside the VCALENDAR
  bool text_wanted_ = false;
  int calendars_ = 0;
  bool stopped_ = false;  // the sink asked to stop
  std::vector<Open> open_;
  bool seen_summary_ = false, seen_description_ = false;  // in the current component
};

}  // namespace

bool CheckIcsLines(IcsLines& lines, const IcsComponentSink& sink,
                   const std::function<bool(const std::string& name)>& wants_text,
                   std::vector<IcsError>* errors) {
  errors->clear();
  Checker(lines, sink, wants_text, errors).Run(lines);
  return errors->empty();
}

bool CheckIcs(std::string_view text, IcsOutline* outline, std::vector<IcsError>* errors) {
  *outline = {};
  IcsTextSource source(text);
  IcsLines lines(source, 0, kIcsMaxLineLength);
  const IcsComponentSink sink = [outline](const IcsOutlineEntry& entry, int calendar,
                                          std::string_view) {
    outline->calendars.resize(std::max<std::size_t>(outline->calendars.size(), calendar + 1));
    outline->calendars[calendar].push_back(entry);
    return true;
  };
  const bool sound =
      CheckIcsLines(lines, sink, [](const std::string&) { return false; }, errors);
  if (!sound) *outline = {};
  return sound;
}

}  // namespace tools
