#include <cstdio>

#include "shell/values.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

constexpr std::size_t kFoldAt = 75;  // octets of a content line before it is folded

// Backslash, semicolon, comma and line breaks are escaped in TEXT values.
std::string EscapeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ';' || c == ',') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Appends one content line, folded so that no line has more than 75
// octets and no UTF-8 sequence is split; each continuation starts with a space.
void Line(std::string& out, const std::string& line) {
  std::size_t start = 0;
  std::size_t room = kFoldAt;
  while (line.size() - start > room) {
    std::size_t cut = start + room;
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line, start, cut - start);
    out += "\r\n ";
    start = cut;
    room = kFoldAt - 1;
  }
  out.append(line, start, std::string::npos);
  out += "\r\n";
}

std::string Time(int slot) {
  char text[32];
  const int minutes = (slot - 1) * 30;
  std::snprintf(text, sizeof text, "T%02d%02d00", minutes / 60, minutes % 60);
  return text;
}

}  // namespace

std::string BasicDate(std::int32_t date) {
  // The day after the last calendar day ends the last day's events.
  if (date == quendaro::kLastDaynum + 1) return "21000101";
  char text[48];
  std::snprintf(text, sizeof text, "%04d%02d%02d", quendaro::YEAR_OF(date),
                quendaro::MONTH_OF(date), quendaro::DAY_OF(date));
  return text;
}

std::string ExportText(const std::string& cp437) {
  std::size_t end = cp437.find_last_not_of(' ');
  return Cp437ToUtf8(end == std::string::npos ? "" : cp437.substr(0, end + 1));
}

void IcsHead(std::string& out) {
  Line(out, "BEGIN:VCALENDAR");
  Line(out, "VERSION:2.0");
  Line(out, "PRODID:-//Quendaro//quendaro-files 1.01//EN");
  Line(out, "CALSCALE:GREGORIAN");
}

void IcsDay(std::string& out, const Day& day, const std::string& identity) {
  const std::string date = BasicDate(day.date);
  const std::string stamp = "DTSTAMP:" + date + "T000000Z";
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  for (const Span& span : SpansOf(lines)) {
    Line(out, "BEGIN:VEVENT");
    Line(out, "UID:" + LineUid(identity, day.date, span.first_slot));
    Line(out, stamp);
    Line(out, "DTSTART:" + date + Time(span.first_slot));
    // A span that takes the last half hour ends at midnight, on the next day.
    const int after = span.last_slot() + 1;
    const std::string end =
        after <= storage::kSlotsPerDay ? date + Time(after) : BasicDate(day.date + 1) + "T000000";
    Line(out, "DTEND:" + end);
    Line(out, "SUMMARY:" + EscapeText(ExportText(span.text)));
    Line(out, "END:VEVENT");
  }
  if (!IsBlank(day.remark)) {
    const std::string remark = EscapeText(ExportText(day.remark));
    Line(out, "BEGIN:VEVENT");
    Line(out, "UID:" + RemarkUid(identity, day.date));
    Line(out, stamp);
    Line(out, "DTSTART;VALUE=DATE:" + date);
    Line(out, "DTEND;VALUE=DATE:" + BasicDate(day.date + 1));
    Line(out, "SUMMARY:" + remark);
    Line(out, "DESCRIPTION:" + remark);
    Line(out, "END:VEVENT");
  }
}

void IcsTail(std::string& out) { Line(out, "END:VCALENDAR"); }

std::string ExportIcs(const std::vector<Day>& days, const std::string& identity) {
  std::string out;
  IcsHead(out);
  for (const Day& day : days) IcsDay(out, day, identity);
  IcsTail(out);
  return out;
}

}  // namespace tools
