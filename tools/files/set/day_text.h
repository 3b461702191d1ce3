#pragma once
// The days as the shell commands print them: for people (a heading per day,
// "09:00–10:30  text", the remark below, in the calendar's colours on a
// terminal) and one line per event for scripts.
//
// The line for scripts is either tab-separated fields
//
//   DATE <tab> START <tab> END <tab> KIND <tab> TEXT
//
// (DATE 2026-12-24, START and END 09:00 and 10:30, END of the last half hour
// 24:00; KIND "line" or "remark", whose START and END are empty), or a
// template of the user's in which {date}, {start}, {end}, {kind}, {text}
// and {weekday} stand for the same fields, \t and \n for a tab and a line
// break and {{ for a brace. In both, TEXT is UTF-8 with every backslash, tab
// and line break written \\, \t and \n, so that an event is always one line;
// a remark's rows of 75 characters are joined by \n.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/files/set/day_spans.h"

namespace tools {

// "09:00–10:30" (an en dash between).
std::string SpanTimes(const Span& span);
std::string StartTime(int slot);        // "09:00"
std::string EndTime(const Span& span);  // "10:30"; the last half hour ends at "24:00"

// "THURSDAY, DEC 24,2026": the weekday and the date as the day sheet heads
// the day.
std::string CalendarDate(std::int32_t date);

// The rows of the remark box (5 of 75 characters) in UTF-8, trailing blanks
// removed, without the blank rows at the end; none for a blank remark.
std::vector<std::string> RemarkRows(const std::string& remark);

// The colours of the day sheet as terminal escapes.
struct Colours {
  bool on = false;
  std::string Paint(std::uint8_t attribute, const std::string& text) const;
};
inline constexpr std::uint8_t kHeadingColour = 0x4F;  // white on red, as the sheet's heading
inline constexpr std::uint8_t kTimeColour = 0x4E;     // yellow on red, the time labels
inline constexpr std::uint8_t kLineColour = 0x5F;     // white on magenta, the lines
inline constexpr std::uint8_t kRemarkColour = 0x1E;   // yellow on blue, the remark box

// One event for scripts.
struct Event {
  std::int32_t date = 0;
  bool remark = false;
  Span span;         // of a line: where it lies and its text (code page 437)
  std::string text;  // of a remark: the rows, UTF-8, joined by line breaks
};

class EventFormat {
 public:
  // "tsv" or a template; nothing, and `error` set, for a template with an
  // unknown field or an unclosed brace.
  static std::unique_ptr<EventFormat> Make(const std::string& pattern, std::string* error);
  // The event's line, ending in a line break.
  std::string Line(const Event& event) const;

 private:
  struct Piece {
    std::string literal;  // when field is empty
    std::string field;
  };
  std::vector<Piece> pieces_;
};

// \\, \t and \n for a backslash, a tab and a line break.
std::string Escaped(const std::string& text);

}  // namespace tools
