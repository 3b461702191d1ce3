#include "tools/files/sync/vdir_patch.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "platform/zone_override.h"
#include "shell/values.h"
#include "tools/files/sync/vdir_item.h"

namespace tools {
namespace {

const std::int32_t kDay = quendaro::DAYNUM_OF(12, 24, 2030);
constexpr std::time_t kStamp = 1798148062;  // 2026-12-24T...Z

// A phone's event: a weekly series in a zone of the file's own, with an
// alarm, an override and properties the day sheet has no place for.
const std::string kPhone =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//phone//EN\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Custom/Plus3\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0300\r\n"
    "TZOFFSETTO:+0300\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:gym@phone\r\n"
    "DTSTAMP:20300101T000000Z\r\n"
    "DTSTART;TZID=Custom/Plus3:20301224T110000\r\n"
    "DTEND;TZID=Custom/Plus3:20301224T120000\r\n"
    "SUMMARY:Gym\r\n"
    "LOCATION:Hall 2\r\n"
    "DESCRIPTION:bring shoes\r\n"
    "ATTENDEE;CN=Ann:mailto:ann@example.org\r\n"
    "CATEGORIES:SPORT\r\n"
    "X-PHONE-COLOUR:green\r\n"
    "SEQUENCE:4\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=10\r\n"
    "EXDATE;TZID=Custom/Plus3:20301231T110000\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Gym soon\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:gym@phone\r\n"
    "RECURRENCE-ID;TZID=Custom/Plus3:20310107T110000\r\n"
    "DTSTAMP:20300101T000000Z\r\n"
    "DTSTART;TZID=Custom/Plus3:20310107T130000\r\n"
    "DTEND;TZID=Custom/Plus3:20310107T140000\r\n"
    "SUMMARY:Gym later\r\n"
    "END:VEVENT\r\n"
    "X-UNKNOWN-THING:kept\r\n"
    "END:VCALENDAR\r\n";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `after` that are not in `before`, and those gone.
std::pair<std::vector<std::string>, std::vector<std::string>> Difference(
    const std::string& before, const std::string& after) {
  std::vector<std::string> added, gone;
  const std::vector<std::string> a = LinesOf(before), b = LinesOf(after);
  for (const std::string& line : b) {
    if (std::find(a.begin(), a.end(), line) == a.end()) added.push_back(line);
  }
  for (const std::string& line : a) {
    if (std::find(b.begin(), b.end(), line) == b.end()) gone.push_back(line);
  }
  return {added, gone};
}

class VdirPatchTest : public ::testing::Test {
 protected:
  void SetUp() override { zone_.emplace("Europe/Berlin"); }
  void TearDown() override { zone_.reset(); }

 private:
  std::optional<platform::ZoneOverride> zone_;
};

TEST_F(VdirPatchTest, ReadsTheZoneOfTheFile) {
  VdirEvent event;
  std::string why;
  ASSERT_TRUE(ReadVdirItem(kPhone, &event, &why)) << why;
  EXPECT_EQ(event.date, kDay);
  EXPECT_EQ(event.first_slot, 19);  // 11:00 at +03:00 is 09:00 in Berlin
  EXPECT_EQ(event.slot_count, 2);
  EXPECT_TRUE(event.recurs);
}

TEST_F(VdirPatchTest, ChangesOnlyWhatChangedHere) {
  struct Case {
    const char* name;
    ItemValue value;
    std::vector<std::string> added, gone;
  };
  const std::string stamp = "DTSTAMP:20261224T";
  const Case cases[] = {
      {"nothing", {kDay, 19, 2, "Gym"}, {}, {}},
      {"the text",
       {kDay, 19, 2, "Gym, hall 3"},
       {"SUMMARY:Gym\\, hall 3\r", stamp, "LAST-MODIFIED:20261224T"},
       {"SUMMARY:Gym\r"}},
      {"the times, in the file's own zone",
       {kDay, 21, 3, "Gym"},
       {"DTSTART;TZID=Custom/Plus3:20301224T120000\r", "DTEND;TZID=Custom/Plus3:20301224T133000\r",
        "SEQUENCE:5\r", stamp, "LAST-MODIFIED:20261224T"},
       {"DTSTART;TZID=Custom/Plus3:20301224T110000\r", "DTEND;TZID=Custom/Plus3:20301224T120000\r",
        "SEQUENCE:4\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, why;
    bool changed = true;
    ASSERT_TRUE(PatchVdirItem(kPhone, c.value, kStamp, &out, &changed, &why)) << why;
    EXPECT_EQ(changed, !c.added.empty());
    auto [added, gone] = Difference(kPhone, out);
    EXPECT_EQ(added.size(), c.added.size()) << out;
    for (const std::string& prefix : c.added) {
      EXPECT_NE(std::find_if(added.begin(), added.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }),
                added.end())
          << prefix << "\n" << out;
    }
    // (The main event's old DTSTAMP is the override's too, which keeps it.)
    EXPECT_EQ(gone.size(), c.gone.size()) << out;
    for (const std::string& line : c.gone) {
      EXPECT_NE(std::find(gone.begin(), gone.end(), line), gone.end()) << line;
    }
    VdirEvent event;
    ASSERT_TRUE(ReadVdirItem(out, &event, &why)) << why;
    EXPECT_EQ(event.first_slot, c.value.first_slot);
    EXPECT_EQ(event.slot_count, c.value.slot_count);
    EXPECT_EQ(event.text, c.value.text);
  }
}

TEST_F(VdirPatchTest, WhatTheDayShowsOfTheFileIsNoChange) {
  const std::string file =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
      "DTSTAMP:20300101T000000Z\r\nDTSTART:20301224T081000Z\r\nDTEND:20301224T084500Z\r\n"
      "SUMMARY:A title much longer than a line\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  std::string out, why;
  bool changed = true;
  // As the day shows it: cut to 17 characters, on the half hours it touches.
  ASSERT_TRUE(PatchVdirItem(file, {kDay, 19, 2, "A title much long"}, kStamp, &out, &changed, &why));
  EXPECT_FALSE(changed);
  EXPECT_EQ(out, file);
  // Moved here: the times in UTC, as the file has them.
  ASSERT_TRUE(PatchVdirItem(file, {kDay, 23, 1, "A title much long"}, kStamp, &out, &changed, &why));
  EXPECT_TRUE(changed);
  EXPECT_NE(out.find("DTSTART:20301224T100000Z\r\nDTEND:20301224T103000Z\r\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("SUMMARY:A title much longer than a line\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SEQUENCE:1\r\n"), std::string::npos) << out;
}

TEST_F(VdirPatchTest, ARemarkGetsAShortSummaryAndTheWholeTextAsDescription) {
  const std::string file =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:r\r\n"
      "DTSTAMP:20300101T000000Z\r\nDTSTART;VALUE=DATE:20301224\r\nDTEND;VALUE=DATE:20301227\r\n"
      "SUMMARY:Away\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string text = "Away at the lake, with the key under the third stone from the left";
  std::string out, why;
  bool changed = false;
  ASSERT_TRUE(PatchVdirItem(file, {kDay, 0, 0, text}, kStamp, &out, &changed, &why)) << why;
  EXPECT_NE(out.find("SUMMARY:Away at the lake\\, with the key under the\r\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("DTEND;VALUE=DATE:20301227\r\n"), std::string::npos) << "three days still";
  VdirEvent event;
  ASSERT_TRUE(ReadVdirItem(out, &event, &why)) << why;
  EXPECT_EQ(event.text, text);
  EXPECT_EQ(WriteVdirItem("u", kDay, 0, 0, "Short", kStamp).find("DESCRIPTION"), std::string::npos);
}

}  // namespace
}  // namespace tools
