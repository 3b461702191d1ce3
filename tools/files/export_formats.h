#pragma once
// The days of a file set written for today's calendars, texts in UTF-8.
// Each format is written a day at a time (its head, each day, its tail), so
// that an export of any size goes out as it is made.
//
// iCalendar (RFC 5545): every span of a day (neighbouring half hours of one
// text, day_spans.h) is a VEVENT in floating local time from its first half
// hour to the end of its last, SUMMARY its text; a remark is an all-day
// VEVENT whose SUMMARY and DESCRIPTION are the remark. UIDs are the set's
// own (event_uid.h: its identity, the date and the span's first half hour)
// and DTSTAMP comes from the date, so that the same days always give the
// same bytes. Lines end in CRLF and are folded at 75 octets.
//
// CSV (RFC 4180) and JSON, one row or object per event: date, start, end,
// kind ("line" for the neighbouring half hours of one text, "remark" for the
// day's remark, which has no times), text and UID (event_uid.h). The
// per-day forms days-csv and days-json: one row or object per day with the
// date in ISO form, the 48 lines, the remark and the two counters as stored;
// import reads days-json back. Texts lose their trailing blanks (the file
// set pads them; nothing else is changed).

#include <string>
#include <vector>

#include "tools/files/command_line.h"
#include "tools/files/set/day.h"

namespace tools {

// Writes one format. `identity` is the set's identity (ReadSetIdentity) for
// the UIDs of the per-event forms.
class ExportWriter {
 public:
  ExportWriter(Format format, std::string identity)
      : format_(format), identity_(std::move(identity)) {}
  void Head(std::string& out);
  void Add(std::string& out, const Day& day);
  void Tail(std::string& out);

 private:
  Format format_;
  std::string identity_;
  bool first_ = true;
};

// The events of one day in iCalendar, and the calendar around them.
void IcsHead(std::string& out);
void IcsDay(std::string& out, const Day& day, const std::string& identity);
void IcsTail(std::string& out);

// The per-event tables.
void EventCsvHead(std::string& out);
void EventCsvDay(std::string& out, const Day& day, const std::string& identity);
void EventJsonDay(std::string& out, const Day& day, const std::string& identity, bool* first);
// The per-day forms.
void DaysCsvHead(std::string& out);
void DaysCsvDay(std::string& out, const Day& day);
void DaysJsonDay(std::string& out, const Day& day, bool* first);
// The tail of either JSON array, after `first` tells whether anything came.
void JsonTail(std::string& out, bool first);

// Whole exports of a few days, for tests and small callers.
std::string ExportIcs(const std::vector<Day>& days, const std::string& identity);
std::string ExportCsv(const std::vector<Day>& days);    // days-csv
std::string ExportJson(const std::vector<Day>& days);   // days-json

// The compact date of a day number, "19900101".
std::string BasicDate(std::int32_t date);
// A stored text without its trailing blanks, in UTF-8.
std::string ExportText(const std::string& cp437);

}  // namespace tools
