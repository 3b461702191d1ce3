#include "tools/files/sync/vdir_item.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "platform/zone_override.h"
#include "shell/values.h"
#include "tools/files/set/text_code.h"

namespace tools {
namespace {

// A calendar of one event with these content lines between BEGIN:VEVENT
// and END:VEVENT.
std::string Item(const std::string& lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n" + lines +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::int32_t kDay = quendaro::DAYNUM_OF(12, 24, 2030);

class VdirItemTest : public ::testing::Test {
 protected:
  void SetUp() override { zone_.emplace("Europe/Berlin"); }
  void TearDown() override { zone_.reset(); }

 private:
  std::optional<platform::ZoneOverride> zone_;
};

TEST_F(VdirItemTest, ReadsAnEventAsTheDayCanHoldIt) {
  struct Case {
    const char* name;
    std::string lines;
    std::int32_t date;
    int first_slot, slot_count;
    std::string text;
    std::vector<std::string> inexact;
  };
  const std::string uid = "UID:a\r\n";
  const Case cases[] = {
      {"floating span", uid + "DTSTART:20301224T090000\r\nDTEND:20301224T103000\r\nSUMMARY:Dentist\r\n",
       kDay, 19, 3, "Dentist", {}},
      {"UTC into Berlin", uid + "DTSTART:20301224T080000Z\r\nDTEND:20301224T083000Z\r\nSUMMARY:x\r\n",
       kDay, 19, 1, "x", {}},
      {"named zone", uid + "DTSTART;TZID=America/New_York:20301224T030000\r\nDURATION:PT1H\r\n"
                           "SUMMARY:x\r\n",
       kDay, 19, 2, "x", {}},
      {"no end", uid + "DTSTART:20301224T233000\r\nSUMMARY:Late\r\n", kDay, 48, 1, "Late", {}},
      {"escapes and UTF-8", uid + "DTSTART:20301224T000000\r\nSUMMARY:Caf\xC3\xA9\\, b\\; c\r\n",
       kDay, 1, 1, "Caf\x82, b; c", {}},
      {"all day", uid + "DTSTART;VALUE=DATE:20301224\r\nDTEND;VALUE=DATE:20301225\r\n"
                        "SUMMARY:Tree\r\nDESCRIPTION:Tree and lights\r\n",
       kDay, 0, 0, "Tree and lights", {}},
      {"all day, other summary", uid + "DTSTART;VALUE=DATE:20301224\r\nSUMMARY:Party\r\n"
                                       "DESCRIPTION:bring cake\r\n",
       kDay, 0, 0, "Party: bring cake", {}},
      {"off the grid", uid + "DTSTART:20301224T091000\r\nDTEND:20301224T095000\r\nSUMMARY:x\r\n",
       kDay, 19, 2, "x",
       {"its times are not on the half hour; it is shown on the half hours it touches"}},
      {"past midnight", uid + "DTSTART:20301224T230000\r\nDTEND:20301225T010000\r\nSUMMARY:x\r\n",
       kDay, 47, 2, "x",
       {"it goes on past midnight; it is shown up to midnight of its first day"}},
      {"recurring", uid + "DTSTART:20301224T090000\r\nDTEND:20301224T093000\r\n"
                          "RRULE:FREQ=WEEKLY\r\nSUMMARY:x\r\n",
       kDay, 19, 1, "x", {"it recurs; only its first occurrence is shown here"}},
      {"several days", uid + "DTSTART;VALUE=DATE:20301224\r\nDTEND;VALUE=DATE:20301227\r\n"
                             "SUMMARY:Away\r\n",
       kDay, 0, 0, "Away", {"it lasts 3 days; it is shown on its first day only"}},
      {"unknown zone", uid + "DTSTART;TZID=Mars/Olympus:20301224T090000\r\nSUMMARY:x\r\n",
       kDay, 19, 1, "x",
       {"its time zone 'Mars/Olympus' is neither in the file nor in this system's zone database; "
        "its times are taken as local"}},
      {"beyond 2099", uid + "DTSTART:21000101T090000\r\nSUMMARY:x\r\n", 0, 19, 1, "x",
       {"it falls in 2100, outside 1801-2099; it is not shown here"}},
      {"description of a timed event", uid + "DTSTART:20301224T090000\r\nSUMMARY:x\r\n"
                                             "DESCRIPTION:more\r\n",
       kDay, 19, 1, "x", {"its DESCRIPTION stays in the other calendar"}},
      {"characters beyond code page 437", uid + "DTSTART:20301224T090000\r\nSUMMARY:\xE2\x82\xAC 5\r\n",
       kDay, 19, 1, "? 5",
       {"its SUMMARY has characters the calendar cannot show (\xE2\x82\xAC), shown as '?'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VdirEvent event;
    std::string why;
    ASSERT_TRUE(ReadVdirItem(Item(c.lines), &event, &why)) << why;
    EXPECT_EQ(event.uid, "a");
    EXPECT_EQ(event.date, c.date);
    EXPECT_EQ(event.first_slot, c.first_slot);
    EXPECT_EQ(event.slot_count, c.slot_count);
    EXPECT_EQ(event.text, c.text);
    EXPECT_EQ(event.inexact, c.inexact);
  }
}

TEST_F(VdirItemTest, SaysWhyAFileIsNoItem) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "it is not iCalendar"},
      {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
       "it holds no VEVENT (only events are synced)"},
      {Item("DTSTART:20301224T090000\r\nSUMMARY:x\r\n"), "its event has no UID"},
      {Item("UID:a\r\nSUMMARY:x\r\n"), "its event has no DTSTART that can be read"},
      {Item("UID:a\r\nDTSTART:2030122\r\nSUMMARY:x\r\n"),
       "its event has no DTSTART that can be read"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    VdirEvent event;
    std::string got;
    EXPECT_FALSE(ReadVdirItem(text, &event, &got));
    EXPECT_EQ(got, why);
  }
}

TEST_F(VdirItemTest, WhatIsWrittenReadsBackTheSame) {
  struct Case {
    std::int32_t date;
    int first_slot, slot_count;
    std::string text;
  };
  const Case cases[] = {
      {kDay, 19, 3, "Dentist, 2; \\x"},
      {kDay, 48, 1, "Last"},                                  // ends at midnight, the next day
      {quendaro::kLastDaynum, 1, 48, "All day long"},         // into 2100
      {kDay, 0, 0, "A remark with \x82 and more, ; \\ text"},  // all-day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string ics = WriteVdirItem("u-1@quendaro", c.date, c.first_slot, c.slot_count,
                                          c.text, 1798148062);
    EXPECT_NE(ics.find("DTSTAMP:20261224T"), std::string::npos) << ics;
    VdirEvent event;
    std::string why;
    ASSERT_TRUE(ReadVdirItem(ics, &event, &why)) << why << "\n" << ics;
    EXPECT_EQ(event.uid, "u-1@quendaro");
    EXPECT_EQ(event.date, c.date);
    EXPECT_EQ(event.first_slot, c.first_slot);
    EXPECT_EQ(event.slot_count, c.slot_count);
    EXPECT_EQ(event.text, c.text);
    EXPECT_TRUE(event.inexact.empty()) << event.inexact.front();
  }
}

// An item as libical writes it when each of its properties is given to it:
// what WriteVdirItem's files must be, byte for byte.
std::string ThroughLibical(const std::string& uid, std::int32_t date, int first_slot,
                           int slot_count, const std::string& text, std::time_t stamp) {
  return WriteVdirItemThroughLibical(uid, date, first_slot, slot_count, text, stamp);
}

// The file's bytes are libical's for every kind of item: the lines that
// stand as they are and those that fold, every character that is escaped
// or left out, the days where the end falls on the next day, month or year.
TEST_F(VdirItemTest, WritesTheBytesLibicalWrites) {
  struct Case {
    std::string uid;
    std::int32_t date;
    int first_slot, slot_count;
    std::string text;
  };
  const std::string own = "18010101T0900-3b5da599cfd7cade@quendaro";
  const std::int32_t first = quendaro::kFirstDaynum, last = quendaro::kLastDaynum;
  const Case cases[] = {
      {own, kDay, 19, 1, "Dentist"},
      {own, kDay, 19, 3, "Dentist, 2; \\x"},
      {own, kDay, 1, 48, ",,,,,,,,,,,,,,,,,"},                    // the most escapes a line takes
      {own, kDay, 48, 1, "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xB0"},
      {own, kDay, 5, 2, std::string("a\0b", 3)},                 // libical stops at the NUL
      {own, kDay, 7, 1, "\x01\x02\x0A\x0D\x08\x0C\x1F\x7F"},       // code page 437's symbols
      {own, kDay, 7, 1, ""},
      {own, first, 1, 1, "First day"},
      {own, last, 48, 1, "Into 2100"},
      {own, last, 0, 0, "The last remark"},
      {own, quendaro::DAYNUM_OF(2, 28, 1900), 47, 2, "Not a leap year"},
      {own, quendaro::DAYNUM_OF(2, 28, 2000), 0, 0, "A leap year"},
      {own, quendaro::DAYNUM_OF(12, 31, 1899), 0, 0, "The year's last day"},
      {own, kDay, 10, 40, "Past midnight"},
      {own, kDay, 0, 0, "Short remark"},
      {own, kDay, 0, 0, std::string(40, 'r')},
      {own, kDay, 0, 0, std::string(41, 'r')},
      {own, kDay, 0, 0, std::string(60, 'r')},                   // DESCRIPTION: 72 bytes
      {own, kDay, 0, 0, std::string(61, 'r')},                   // 73: folded
      {own, kDay, 0, 0, "A remark, with words; and \\ in it and a few more words than forty"},
      {own, kDay, 0, 0, std::string(375, ';')},
      {"uid,with;specials\\@x", kDay, 3, 1, "Foreign"},
      {std::string(68, 'u'), kDay, 3, 1, "UID line of 72 bytes"},
      {std::string(69, 'u'), kDay, 3, 1, "UID line folded"},
  };
  const std::time_t stamps[] = {1798148062, 0, 4102444799, -86400L * 365 * 60};
  for (const Case& c : cases) {
    for (const std::time_t stamp : stamps) {
      SCOPED_TRACE(c.text + " at " + std::to_string(stamp));
      EXPECT_EQ(WriteVdirItem(c.uid, c.date, c.first_slot, c.slot_count, c.text, stamp),
                ThroughLibical(c.uid, c.date, c.first_slot, c.slot_count, c.text, stamp));
    }
  }
  // Random texts of every byte, spans and remarks on random days.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % (i % 2 ? 18 : 376), ' ');
    for (char& ch : text) ch = static_cast<char>(1 + random() % 255);
    if (random() % 2) {
      for (char& ch : text) ch = ",; \\abc\xB0"[random() % 8];
    }
    const std::int32_t date = static_cast<std::int32_t>(first + random() % (last - first + 1));
    const int slot = random() % 4 == 0 ? 0 : static_cast<int>(1 + random() % 48);
    const int count = slot == 0 ? 0 : static_cast<int>(1 + random() % (49 - slot));
    const std::string uid = random() % 8 ? own : text.substr(0, random() % 80);
    SCOPED_TRACE(std::to_string(i));
    ASSERT_EQ(WriteVdirItem(uid, date, slot, count, text, 1798148062),
              ThroughLibical(uid, date, slot, count, text, 1798148062));
  }
}

TEST_F(VdirItemTest, ASeriesIsExpandedOverTheWindowAsImportExpandsIt) {
  const std::int32_t first = kDay, last = kDay + 13;  // 24 December 2030 to 6 January 2031
  const std::string calendar_end = "END:VCALENDAR\r\n";
  struct Case {
    const char* name;
    std::string ics;
    std::vector<std::int32_t> dates;
  };
  const std::string weekly = Item(
      "UID:s\r\nDTSTART:20301217T090000\r\nDTEND:20301217T100000\r\nSUMMARY:Week\r\n"
      "RRULE:FREQ=WEEKLY\r\n");
  std::string overridden = weekly;
  overridden.insert(overridden.size() - calendar_end.size(),
                    "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20301231T090000\r\n"
                    "DTSTART:20310101T090000\r\nDTEND:20310101T100000\r\nSUMMARY:Moved\r\n"
                    "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20301224T090000\r\n"
                    "DTSTART:20301224T090000\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\n");
  const Case cases[] = {
      {"weekly, from before the window", weekly, {kDay, kDay + 7}},
      // Begun forty years before: the occurrences before the window are
      // stepped over, not counted against the window's limit.
      {"daily since 1990",
       Item("UID:s\r\nDTSTART:19900101T090000\r\nSUMMARY:Day\r\nRRULE:FREQ=DAILY\r\n"),
       {kDay, kDay + 1, kDay + 2, kDay + 3, kDay + 4, kDay + 5, kDay + 6, kDay + 7, kDay + 8,
        kDay + 9, kDay + 10, kDay + 11, kDay + 12, kDay + 13}},
      // A date-only EXDATE takes out every occurrence on its date.
      {"date EXDATE",
       Item("UID:s\r\nDTSTART:20301217T090000\r\nSUMMARY:Week\r\nRRULE:FREQ=WEEKLY\r\n"
            "EXDATE;VALUE=DATE:20301224\r\n"),
       {kDay + 7}},
      {"RDATE", Item("UID:s\r\nDTSTART:20301201T090000\r\nSUMMARY:R\r\n"
                     "RDATE:20301226T090000,20310110T090000\r\n"),
       {kDay + 2}},
      // An override moves its occurrence; a cancelled one takes it away.
      {"overrides", overridden, {kDay + 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VdirEvent event;
    std::string why;
    const SeriesWindow window{first, last};
    ASSERT_TRUE(ReadVdirItem(c.ics, &event, &why, &window)) << why;
    EXPECT_TRUE(event.recurs);
    std::vector<std::int32_t> dates;
    for (const VdirOccurrence& o : event.occurrences) dates.push_back(o.date);
    EXPECT_EQ(dates, c.dates);
  }
}

}  // namespace
}  // namespace tools
