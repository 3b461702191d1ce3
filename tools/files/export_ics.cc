#include <cstring>

#include "platform/cp437.h"
#include "shell/values.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/product_id.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

constexpr std::size_t kFoldAt = 75;  // octets of a content line before it is folded

// Each code page 437 byte in UTF-8 (at most three bytes), with the
// backslash, semicolon and comma escaped as TEXT values want them. No byte
// is a line break: 0x0A is a glyph of its own.
struct Utf8Byte {
  char bytes[3];
  std::uint8_t size;
};
struct EscapedUtf8 {
  Utf8Byte of[256];
  EscapedUtf8() {
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      if (b == '\\' || b == ';' || b == ',') utf8 += '\\';
      platform::AppendUtf8(utf8, platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      std::memcpy(of[b].bytes, utf8.data(), utf8.size());
      of[b].size = static_cast<std::uint8_t>(utf8.size());
    }
  }
};
const EscapedUtf8& Escaped() {
  static const EscapedUtf8 table;
  return table;
}

// Appends a stored text (without its trailing blanks) in UTF-8, escaped.
void AppendEscaped(std::string& out, std::string_view cp437) {
  const EscapedUtf8& table = Escaped();
  std::size_t at = out.size();
  out.resize(at + cp437.size() * 3);
  char* p = out.data() + at;
  for (const char c : cp437) {
    const Utf8Byte& u = table.of[static_cast<std::uint8_t>(c)];
    std::memcpy(p, u.bytes, 3);
    p += u.size;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// Appends one content line, folded so that no line has more than 75
// octets and no UTF-8 sequence is split; each continuation starts with a space.
void Line(std::string& out, std::string_view line) {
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
  out.append(line.substr(start));
  out += "\r\n";
}

// "T093000" for the start of slot 20 (49: midnight after), from a table.
std::string_view Time(int slot) {
  static const auto table = [] {
    std::array<std::array<char, 7>, storage::kSlotsPerDay + 1> times{};
    for (int s = 1; s <= storage::kSlotsPerDay + 1; ++s) {
      const int minutes = (s - 1) * 30;
      const int hour = minutes / 60 % 100;
      times[s - 1] = {'T',
                      static_cast<char>('0' + hour / 10),
                      static_cast<char>('0' + hour % 10),
                      static_cast<char>('0' + minutes % 60 / 10),
                      '0',
                      '0',
                      '0'};
    }
    return times;
  }();
  return std::string_view(table[slot - 1].data(), 7);
}

std::string_view Trimmed(std::string_view text) {
  if (IsBlank(text)) return {};
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end + 1);
}

}  // namespace

std::string BasicDate(std::int32_t date) {
  char text[9];
  BasicDateInto(date, text);
  return text;
}

std::string ExportText(const std::string& cp437) {
  std::size_t end = cp437.find_last_not_of(' ');
  return Cp437ToUtf8(end == std::string::npos ? "" : cp437.substr(0, end + 1));
}

void IcsHead(std::string& out) {
  Line(out, "BEGIN:VCALENDAR");
  Line(out, "VERSION:2.0");
  Line(out, "PRODID:" + ProductId());
  Line(out, "CALSCALE:GREGORIAN");
}

void IcsDay(std::string& out, const Day& day, const std::string& identity) {
  char date[9];
  BasicDateInto(day.date, date);
  char next[9];
  BasicDateInto(day.date + 1, next);
  const std::string_view on(date, 8);
  std::string line;  // a content line that may need folding
  int slot = 1;
  while (slot <= storage::kSlotsPerDay) {
    const std::string_view text = Trimmed(day.lines[slot - 1]);
    if (text.empty()) {
      ++slot;
      continue;
    }
    // Neighbouring half hours of one text are one event.
    int after = slot + 1;
    while (after <= storage::kSlotsPerDay && Trimmed(day.lines[after - 1]) == text) ++after;
    out += "BEGIN:VEVENT\r\n";
    line.assign("UID:");
    AppendLineUid(line, identity, day.date, slot);
    Line(out, line);
    out.append("DTSTAMP:").append(on).append("T000000Z\r\n");
    out.append("DTSTART:").append(on).append(Time(slot)).append("\r\n");
    // A span that takes the last half hour ends at midnight, on the next day.
    if (after <= storage::kSlotsPerDay) {
      out.append("DTEND:").append(on).append(Time(after)).append("\r\n");
    } else {
      out.append("DTEND:").append(next, 8).append("T000000\r\n");
    }
    line.assign("SUMMARY:");
    AppendEscaped(line, text);
    Line(out, line);
    out += "END:VEVENT\r\n";
    slot = after;
  }
  const std::string_view remark = Trimmed(day.remark);
  if (!remark.empty()) {
    out += "BEGIN:VEVENT\r\n";
    line.assign("UID:");
    line += RemarkUid(identity, day.date);
    Line(out, line);
    out.append("DTSTAMP:").append(on).append("T000000Z\r\n");
    out.append("DTSTART;VALUE=DATE:").append(on).append("\r\n");
    out.append("DTEND;VALUE=DATE:").append(next, 8).append("\r\n");
    line.assign("SUMMARY:");
    AppendEscaped(line, remark);
    Line(out, line);
    line.replace(0, 8, "DESCRIPTION:");
    Line(out, line);
    out += "END:VEVENT\r\n";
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
