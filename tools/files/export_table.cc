#include <cstdio>

#include "storage/data_format.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, the octets of a UTF-8 sequence are negative and would pass for control
    // characters below; unsigned, they are copied as they are.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      // A backslash, "u", four digits and the closing zero take 7 of the 8 bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "09:30", and "24:00" for the end of the last half hour.
std::string Clock(int slot_boundary) {
  // Counts half hours since midnight, 0 to 48, not slots: 19 gives hour 9 and 1 * 30 minutes,
  // "09:30".
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", slot_boundary / 2, slot_boundary % 2 * 30);
  return text;
}

// A remark leaves start and end empty, and the JSON writer goes by that to write null.
struct Event {
  const char* kind;
  std::string start, end, text, uid;
};

// The day's events: its spans of lines in time order, then its remark.
std::vector<Event> EventsOf(const Day& day, const std::string& identity) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  std::vector<Event> events;
  for (const Span& span : SpansOf(lines)) {
    // A span of slots 19 to 22 runs from boundary 18 to boundary 22, so 09:00 to 11:00.
    events.push_back({"line", Clock(span.first_slot - 1), Clock(span.last_slot()),
                      Cp437ToUtf8(span.text), LineUid(identity, day.date, span.first_slot)});
  }
  if (!IsBlank(day.remark)) {
    events.push_back({"remark", "", "", ExportText(day.remark), RemarkUid(identity, day.date)});
  }
  return events;
}

}  // namespace

void EventCsvHead(std::string& out) { out += "date,start,end,kind,text,uid\r\n"; }

void EventCsvDay(std::string& out, const Day& day, const std::string& identity) {
  const std::string date = IsoDate(day.date);
  for (const Event& e : EventsOf(day, identity)) {
    // Only the text can hold a comma or a quote; the other fields are built from digits, fixed
    // words and plain marks, so they go out unquoted.
    out += date + "," + e.start + "," + e.end + "," + e.kind + "," + CsvField(e.text) + "," +
           e.uid + "\r\n";
  }
}

void EventJsonDay(std::string& out, const Day& day, const std::string& identity, bool* first) {
  const std::string date = IsoDate(day.date);
  for (const Event& e : EventsOf(day, identity)) {
    // A day without events leaves the flag alone, so the bracket comes with the first event, not
    // the first day.
    out += *first ? "[\n" : ",\n";
    *first = false;
    const bool timed = !e.start.empty();
    out += "  {\"date\": \"" + date + "\", \"start\": " +
           (timed ? JsonString(e.start) : "null") +
           ", \"end\": " + (timed ? JsonString(e.end) : "null") + ", \"kind\": \"" + e.kind +
           "\",\n   \"text\": " + JsonString(e.text) + ", \"uid\": " + JsonString(e.uid) + "}";
  }
}

void DaysCsvHead(std::string& out) {
  out += "date";
  // These columns must keep the order DaysCsvDay writes: date, 48 half hours, remark, am, pm, 52
  // in all.
  for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) out += "," + SlotTime(slot);
  out += ",remark,am,pm\r\n";
}

void DaysCsvDay(std::string& out, const Day& day) {
  out += IsoDate(day.date);
  for (const std::string& line : day.lines) out += "," + CsvField(ExportText(line));
  out += "," + CsvField(ExportText(day.remark));
  // The counters are copied from the day, not counted again from its lines.
  out += "," + std::to_string(day.am) + "," + std::to_string(day.pm) + "\r\n";
}

void DaysJsonDay(std::string& out, const Day& day, bool* first) {
  out += *first ? "[\n" : ",\n";
  *first = false;
  out += "  {\"date\": \"" + IsoDate(day.date) + "\", \"am\": " + std::to_string(day.am) +
         ", \"pm\": " + std::to_string(day.pm) + ",\n   \"lines\": [";
  for (std::size_t i = 0; i < day.lines.size(); ++i) {
    // Breaks the row before items 8, 16 and so on to 40, which gives six rows of eight.
    if (i > 0) out += i % 8 == 0 ? ",\n             " : ", ";
    out += JsonString(ExportText(day.lines[i]));
  }
  out += "],\n   \"remark\": " + JsonString(ExportText(day.remark)) + "}";
}

// With no elements no bracket has been opened yet, so both are written here and the result is
// still a valid array.
void JsonTail(std::string& out, bool first) { out += first ? "[]\n" : "\n]\n"; }

void ExportWriter::Head(std::string& out) {
  switch (format_) {
    case Format::kIcs:
      IcsHead(out);
      break;
    case Format::kCsv:
      EventCsvHead(out);
      break;
    case Format::kDaysCsv:
      DaysCsvHead(out);
      break;
    // Nothing to write yet: the opening bracket comes with the first element.
    case Format::kJson:
    case Format::kDaysJson:
      break;
  }
}

void ExportWriter::Add(std::string& out, const Day& day) {
  switch (format_) {
    case Format::kIcs:
      IcsDay(out, day, identity_);
      break;
    case Format::kCsv:
      EventCsvDay(out, day, identity_);
      break;
    case Format::kJson:
      EventJsonDay(out, day, identity_, &first_);
      break;
    case Format::kDaysCsv:
      DaysCsvDay(out, day);
      break;
    case Format::kDaysJson:
      DaysJsonDay(out, day, &first_);
      break;
  }
}

// Call this once, after the last Add; for JSON an earlier call would close the array too soon.
void ExportWriter::Tail(std::string& out) {
  switch (format_) {
    case Format::kIcs:
      IcsTail(out);
      break;
    case Format::kJson:
    case Format::kDaysJson:
      JsonTail(out, first_);
      break;
    case Format::kCsv:
    case Format::kDaysCsv:
      break;
  }
}

std::string ExportCsv(const std::vector<Day>& days) {
  std::string out;
  DaysCsvHead(out);
  for (const Day& day : days) DaysCsvDay(out, day);
  return out;
}

std::string ExportJson(const std::vector<Day>& days) {
  std::string out;
  bool first = true;
  for (const Day& day : days) DaysJsonDay(out, day, &first);
  JsonTail(out, first);
  return out;
}

}  // namespace tools
