#include "tools/files/set/day_text.h"

#include <cstdio>

#include "shell/values.h"
#include "storage/data_format.h"
#include "tools/files/set/day.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

constexpr int kRemarkRowLength = 75;
constexpr const char* kTsv = "tsv";

// The DOS colour number as an ANSI one (DOS has blue and red the other way).
int Ansi(int dos) { return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kWeekdays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                     "THURSDAY", "FRIDAY", "SATURDAY"};

std::string FieldValue(const std::string& field, const Event& event) {
  if (field == "date") return IsoDate(event.date);
  if (field == "kind") return event.remark ? "remark" : "line";
  if (field == "start") return event.remark ? "" : StartTime(event.span.first_slot);
  if (field == "end") return event.remark ? "" : EndTime(event.span);
  if (field == "weekday") return kWeekdays[quendaro::Weekday(event.date)];
  return Escaped(event.remark ? event.text : Cp437ToUtf8(event.span.text));
}

}  // namespace

std::string StartTime(int slot) { return SlotTime(slot); }

std::string EndTime(const Span& span) {
  const int next = span.last_slot() + 1;
  return next > storage::kSlotsPerDay ? "24:00" : SlotTime(next);
}

std::string SpanTimes(const Span& span) {
  return StartTime(span.first_slot) + "\u2013" + EndTime(span);
}

std::string CalendarDate(std::int32_t date) {
  char text[64];
  std::snprintf(text, sizeof text, "%s, %s %2d,%04d", kWeekdays[quendaro::Weekday(date)],
                kMonths[quendaro::MONTH_OF(date) - 1], quendaro::DAY_OF(date),
                quendaro::YEAR_OF(date));
  return text;
}

std::vector<std::string> RemarkRows(const std::string& remark) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < remark.size(); at += kRemarkRowLength) {
    rows.push_back(Cp437ToUtf8(quendaro::TRIM_RIGHT(remark.substr(at, kRemarkRowLength))));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string Colours::Paint(std::uint8_t attribute, const std::string& text) const {
  if (!on) return text;
  return "\x1b[0;" + std::to_string((attribute & 8 ? 90 : 30) + Ansi(attribute & 7)) + ";" +
         std::to_string(40 + Ansi((attribute >> 4) & 7)) + "m" + text + "\x1b[0m";
}

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::unique_ptr<EventFormat> EventFormat::Make(const std::string& pattern, std::string* error) {
  std::unique_ptr<EventFormat> format(new EventFormat);
  std::vector<Piece>& pieces = format->pieces_;
  if (pattern == kTsv) {
    for (const char* field : {"date", "start", "end", "kind", "text"}) {
      if (!pieces.empty()) pieces.push_back({"\t", ""});
      pieces.push_back({"", field});
    }
    return format;
  }
  std::string literal;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 't' || pattern[i + 1] == 'n' || pattern[i + 1] == '\\')) {
      const char next = pattern[++i];
      literal += next == 't' ? '\t' : next == 'n' ? '\n' : '\\';
    } else if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      literal += '{';
      ++i;
    } else if (c == '{') {
      const std::size_t close = pattern.find('}', i);
      if (close == std::string::npos) {
        *error = "the format has a '{' without its '}'";
        return nullptr;
      }
      const std::string field = pattern.substr(i + 1, close - i - 1);
      if (field != "date" && field != "start" && field != "end" && field != "kind" &&
          field != "text" && field != "weekday") {
        *error =
            "unknown field {" + field + "} in the format (date, start, end, kind, text, weekday)";
        return nullptr;
      }
      if (!literal.empty()) pieces.push_back({literal, ""});
      literal.clear();
      pieces.push_back({"", field});
      i = close;
    } else {
      literal += c;
    }
  }
  if (!literal.empty()) pieces.push_back({literal, ""});
  return format;
}

std::string EventFormat::Line(const Event& event) const {
  std::string line;
  for (const Piece& piece : pieces_)
    line += piece.field.empty() ? piece.literal : FieldValue(piece.field, event);
  return line + "\n";
}

}  // namespace tools
