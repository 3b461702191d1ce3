#include "tools/files/import/json_items.h"

#include "platform/cp437.h"
#include "shell/values.h"
#include "storage/data_format.h"

namespace tools {

namespace {

constexpr int kMaxDepth = 8;

struct JsonMember;

struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  int line = 0;
  std::string text;  // a string's UTF-8, a number's digits
  std::vector<Json> items;
  // A struct of its own rather than std::pair: a pair may not hold the
  // incomplete Json, while a vector may.
  std::vector<JsonMember> members;
  const Json* Member(std::string_view name) const;
};

struct JsonMember {
  std::string key;
  Json value;
};

const Json* Json::Member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}

  bool Parse(Json* out) {
    Space();
    if (!Value(out, 0)) return false;
    Space();
    if (at_ != s_.size()) return Fail("text after the end of the JSON value");
    return true;
  }
  const ImportError& error() const { return error_; }

 private:
  bool Fail(std::string what) {
    if (error_.what.empty()) error_ = {line_, std::move(what)};
    return false;
  }
  void Space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) {
      if (s_[at_] == '\n') ++line_;
      ++at_;
    }
  }
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return Fail("an unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(Json* v, int depth) {
    if (depth > kMaxDepth)
      return Fail("values nested more than " + std::to_string(kMaxDepth) + " deep");
    v->line = line_;
    if (at_ >= s_.size()) return Fail("the text ends where a value should be");
    const char c = s_[at_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v->kind = Json::Kind::kString;
      return String(&v->text);
    }
    if (c == 't' || c == 'f') {
      v->kind = Json::Kind::kBool;
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) {
      v->kind = Json::Kind::kNumber;
      const std::size_t start = at_;
      if (s_[at_] == '-') ++at_;
      while (at_ < s_.size() &&
             std::string_view("0123456789.eE+-").find(s_[at_]) != std::string_view::npos) {
        ++at_;
      }
      v->text = std::string(s_.substr(start, at_ - start));
      return true;
    }
    return Fail(std::string("unexpected character '") + c + "'");
  }

  bool Array(Json* v, int depth) {
    v->kind = Json::Kind::kArray;
    ++at_;
    Space();
    if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
    while (true) {
      v->items.emplace_back();
      Space();
      if (!Value(&v->items.back(), depth + 1)) return false;
      Space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      return Fail("',' or ']' expected in an array");
    }
  }

  bool Object(Json* v, int depth) {
    v->kind = Json::Kind::kObject;
    ++at_;
    Space();
    if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
    while (true) {
      Space();
      std::string key;
      if (at_ >= s_.size() || s_[at_] != '"') return Fail("a member name expected");
      if (!String(&key)) return false;
      Space();
      if (at_ >= s_.size() || s_[at_] != ':') return Fail("':' expected after a member name");
      ++at_;
      Space();
      v->members.push_back({std::move(key), Json{}});
      if (!Value(&v->members.back().value, depth + 1)) return false;
      Space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      return Fail("',' or '}' expected in an object");
    }
  }

  bool Hex4(std::uint32_t* value) {
    if (at_ + 4 > s_.size()) return Fail("a \\u escape is cut short");
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("a \\u escape with a character that is not hex");
      *value = *value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool String(std::string* out) {
    ++at_;
    while (true) {
      if (at_ >= s_.size()) return Fail("a string is not closed");
      const char c = s_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= s_.size()) return Fail("a string is not closed");
      const char e = s_[at_++];
      static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = kFrom.find(e); k != std::string_view::npos) {
        *out += kTo[k];
        continue;
      }
      if (e != 'u') return Fail(std::string("an unknown escape '\\") + e + "'");
      std::uint32_t cp;
      if (!Hex4(&cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        std::uint32_t low;
        if (s_.substr(at_, 2) != "\\u") return Fail("half of a surrogate pair");
        at_ += 2;
        if (!Hex4(&low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return Fail("half of a surrogate pair");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return Fail("half of a surrogate pair");
      }
      platform::AppendUtf8(*out, static_cast<char32_t>(cp));
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  int line_ = 1;
  ImportError error_;
};

// "1990-01-01" as a day number; 0 when it is no date of 1801-2099.
std::int32_t IsoDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
  int y = 0, m = 0, d = 0;
  for (std::size_t i : {0, 1, 2, 3}) y = y * 10 + (text[i] - '0');
  for (std::size_t i : {5, 6}) m = m * 10 + (text[i] - '0');
  for (std::size_t i : {8, 9}) d = d * 10 + (text[i] - '0');
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return 0;
  }
  // DAYNUM_OF rolls days beyond the month over; an ISO date may not.
  const std::int32_t day = quendaro::DAYNUM_OF(m, d, y);
  if (day == 0 || quendaro::DAY_OF(day) != d || quendaro::MONTH_OF(day) != m) return 0;
  return day;
}

}  // namespace

ImportInput ReadJsonItems(std::string_view text) {
  ImportInput input;
  JsonParser parser(text);
  Json root;
  if (!parser.Parse(&root)) {
    input.errors.push_back(parser.error());
    return input;
  }
  auto error = [&](int line, std::string what) { input.errors.push_back({line, std::move(what)}); };
  if (root.kind != Json::Kind::kArray) {
    error(root.line, "the JSON text is not an array of days");
    return input;
  }
  for (const Json& day : root.items) {
    if (day.kind != Json::Kind::kObject) {
      error(day.line, "a day is not an object");
      continue;
    }
    // An object of the per-event table holds one event, not a day: it would
    // bring nothing in, so the file is refused rather than taken as empty.
    if (day.Member("kind") != nullptr && day.Member("lines") == nullptr) {
      error(day.line,
            "an event of a per-event export (--format json); import reads the days of "
            "--format days-json");
      continue;
    }
    const Json* date = day.Member("date");
    if (date == nullptr || date->kind != Json::Kind::kString) {
      error(day.line, "a day without a \"date\" text");
      continue;
    }
    const std::int32_t daynum = IsoDay(date->text);
    if (daynum == 0) {
      input.reports.push_back(
          {date->line, "\"" + date->text + "\" is no date of 1801-2099; the day is left out"});
      continue;
    }
    if (const Json* lines = day.Member("lines")) {
      if (lines->kind != Json::Kind::kArray || lines->items.size() > storage::kSlotsPerDay) {
        error(lines->line, "\"lines\" is not an array of at most 48 texts");
        continue;
      }
      for (std::size_t i = 0; i < lines->items.size(); ++i) {
        const Json& line = lines->items[i];
        if (line.kind != Json::Kind::kString) {
          error(line.line, "a line is not a text");
          continue;
        }
        std::string converted = ImportText(line.text, line.line, &input.reports);
        if (!converted.empty()) {
          input.items.push_back(
              {line.line, daynum, static_cast<int>(i) + 1, converted, 1, -1, std::nullopt});
        }
      }
    }
    if (const Json* remark = day.Member("remark")) {
      if (remark->kind != Json::Kind::kString) {
        error(remark->line, "\"remark\" is not a text");
        continue;
      }
      std::string converted = ImportText(remark->text, remark->line, &input.reports);
      if (!converted.empty()) {
        input.items.push_back({remark->line, daynum, 0, converted, 1, -1, std::nullopt});
      }
    }
  }
  if (!input.errors.empty()) {
    input.items.clear();
    input.reports.clear();
  }
  return input;
}

}  // namespace tools
