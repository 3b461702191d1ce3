#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/files/directory_files.h"
#include "tools/files/commands.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/file_set_save.h"
#include "tools/files/set/files_testing.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/sync_state.h"
#include "tools/files/sync/sync_state_io.h"
#include "tools/files/sync/vdir_item.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using testing::LookUp;
using testing::ReadText;
using testing::RemarkOf;
using testing::SaveDays;
using testing::ScratchDirectory;
using testing::WriteText;

const std::int32_t kDay = quendaro::DAYNUM_OF(12, 24, 2030);
// The day the syncs run: series are shown from a year back to two years on.
const platform::LocalDateTime kToday{2030, 12, 1, 12, 0, 0, 0};

// Stored lines and remarks are padded with blanks to a fixed width, which has to go before they
// are compared. Text of blanks alone gives npos and so an empty string; leading and inner blanks
// stay.
std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// An event file as another program writes it: to a new name, then renamed.
std::string EventText(const std::string& uid, const std::string& start, const std::string& end,
                      const std::string& summary, const std::string& more = "") {
  // An empty `end` leaves DTEND out altogether. `more` goes in as it is before END:VEVENT, so each
  // line in it must bring its own line end.
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:" + start + "\r\n" +
         (end.empty() ? "" : "DTEND:" + end + "\r\n") + "SUMMARY:" + summary + "\r\n" + more +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

class SyncTest : public ::testing::Test {
 protected:
  // DecidesThreeWays also calls this by hand, after it has removed both directories, to start each
  // case afresh.
  void SetUp() override {
    fs::create_directory(set());
    fs::create_directory(vdir());
  }

  // The set, with the state file in it, and the vdir lie side by side under root(), so one
  // recursive copy of root() captures everything a sync works on.
  std::string set() const { return dir_ / "set"; }
  std::string vdir() const { return dir_ / "vdir"; }
  const std::string& root() const { return dir_.path(); }

  int Sync(Prefer prefer = Prefer::kBoth, bool dry_run = false) {
    platform::PosixFileServices files;
    platform::FixedClock clock(kToday);
    out_ = {};
    return RunSync(files, set(), clock, vdir(), prefer, dry_run, &out_);
  }
  const Output& out() const { return out_; }

  // A sync that finds nothing to do on either side.
  void ExpectQuiet() {
    EXPECT_EQ(Sync(), kExitOk) << out_.err;
    // The colon and commas pin each count: "10 days saved" would not match ": 0 days saved".
    EXPECT_NE(out_.out.find(": 0 days saved, 0 files written, 0 removed, 0 read, 0 conflicts"),
              std::string::npos)
        << out_.out;
    // An empty error text also proves that reports of the sync before are not repeated.
    EXPECT_EQ(out_.err, "");
  }

  // A date without a record reads as a blank day, so the tests cannot tell a missing day from a
  // blanked one and need not.
  Day Stored(std::int32_t date = kDay) {
    const std::optional<Day> day = LookUp(set(), date);
    return day ? *day : BlankDay(date);
  }
  // Slots count from 1 and lines from 0: slot 19 is lines[18].
  std::string LineAt(int slot, std::int32_t date = kDay) {
    return Trimmed(Stored(date).lines[slot - 1]);
  }
  std::string Remark(std::int32_t date = kDay) { return Trimmed(Stored(date).remark); }

  // Replaces the whole day: it starts from a blank one, so a slot not named is blanked, and
  // leaving out `remark` blanks the remark. A test has to repeat whatever should stay;
  // SaveLines({}, "Tree") blanks the lines and keeps the remark.
  void SaveLines(const std::map<int, std::string>& lines, const std::string& remark = "",
                 std::int32_t date = kDay) {
    Day day = BlankDay(date);
    for (const auto& [slot, text] : lines) day.lines[slot - 1] = testing::Line(text);
    day.remark = RemarkOf(remark);
    // The morning and afternoon counts are stored with the day, so they are taken after the lines
    // are filled.
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
    SaveDays(set(), {day});
  }

  void SaveDay(Day day) {
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
    SaveDays(set(), {day});
  }

  std::vector<std::string> Files() const {
    std::vector<platform::DirectoryEntry> entries;
    // A function that returns a value cannot use ASSERT, so a failure here is noted and the test
    // runs on with the names it got.
    EXPECT_EQ(platform::ListDirectory(vdir(), ".ics", &entries), 0);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }
  // The one file whose name holds `part`; empty when there is none.
  std::string FileWith(const std::string& part) const {
    // The first match wins, so `part` has to single out one file: "T0900" is also found in a
    // numbered name such as 20301224T0900-2-...
    for (const std::string& name : Files()) {
      if (name.find(part) != std::string::npos) return name;
    }
    return "";
  }
  VdirEvent EventIn(const std::string& name) const {
    VdirEvent event;
    std::string why;
    // An unreadable file fails the test with the reader's reason, but the event is still returned,
    // so later checks may fail along with it.
    EXPECT_TRUE(ReadVdirItem(ReadText(vdir() + "/" + name), &event, &why)) << name << ": " << why;
    return event;
  }
  void PutFile(const std::string& name, const std::string& text) const {
    // ASSERT leaves this helper alone and not the calling test, which goes on after the failure.
    ASSERT_EQ(platform::ReplaceInDirectory(vdir(), name, text), 0);
  }

 private:
  ScratchDirectory dir_;
  Output out_;
};

TEST_F(SyncTest, FirstSyncWritesAFilePerItemAndTheNextReadsAndWritesNothing) {
  SaveLines({{19, "Dentist"}, {20, "Dentist"}, {21, "Dentist"}, {24, "Lunch"}}, "Buy a tree");
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  // Five texts make three items: the equal neighbours 19, 20 and 21 join into one event of three
  // half hours, Lunch is the second and the remark the third.
  ASSERT_EQ(Files().size(), 3u);
  // The first 16 characters of this file, without their padding, are the set's identity, which
  // goes into the UIDs the set makes. The file name is the UID with .ics added.
  const std::string identity = Trimmed(ReadText(set() + "/QUENDARO.SID").substr(0, 16));
  const std::string span = "20301224T0900-" + identity + "@quendaro";
  ASSERT_EQ(FileWith("T0900"), span + ".ics");
  const VdirEvent dentist = EventIn(span + ".ics");
  EXPECT_EQ(dentist.uid, span);
  EXPECT_EQ(dentist.first_slot, 19);
  EXPECT_EQ(dentist.slot_count, 3);
  EXPECT_EQ(dentist.text, "Dentist");
  EXPECT_EQ(EventIn(FileWith("T1130")).text, "Lunch");
  const VdirEvent remark = EventIn(FileWith("remark"));
  // Slot 0 stands for the remark, which has no time of day.
  EXPECT_EQ(remark.first_slot, 0);
  EXPECT_EQ(remark.text, "Buy a tree");

  // A file put in place of another gets a new inode even when its bytes are the same, so the inode
  // shows a needless write that comparing the text would miss.
  struct stat before;
  ASSERT_EQ(::stat((set() + "/" + kSyncStateName).c_str(), &before), 0);
  const std::string state = ReadText(set() + "/" + kSyncStateName);
  ExpectQuiet();
  struct stat after;
  ASSERT_EQ(::stat((set() + "/" + kSyncStateName).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the state file was written again";
  EXPECT_EQ(ReadText(set() + "/" + kSyncStateName), state);
}

// A state file in the text form of earlier versions is read once and
// written again in the present form, nothing else changed on either side.
TEST_F(SyncTest, AStateInTheEarlierFormIsUpgradedAndNothingElseChanges) {
  SaveLines({{19, "Dentist"}, {24, "Lunch"}}, "Buy a tree");
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  const std::string path = set() + "/" + kSyncStateName;
  SyncState state;
  StateFingerprint print;
  std::string why;
  ASSERT_TRUE(LoadSyncState(path, vdir(), &state, &print, &why)) << why;
  ASSERT_EQ(state.entries.size(), 3u);
  WriteText(path, FormatSyncState(state));
  const std::string days = ReadText(set() + "/" + kDataName);
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_NE(out().out.find(": 0 days saved, 0 files written, 0 removed, 0 read, 0 conflicts"),
            std::string::npos)
      << out().out;
  EXPECT_EQ(ReadText(path).rfind("quendaro sync state 3\n", 0), 0u);
  SyncState upgraded;
  ASSERT_TRUE(LoadSyncState(path, vdir(), &upgraded, &print, &why)) << why;
  EXPECT_EQ(upgraded.entries, state.entries);
  EXPECT_EQ(ReadText(set() + "/" + kDataName), days);
  ExpectQuiet();
}

// Each side is left alone, changed or removed after a first sync; the next
// sync with each preference settles it, and the one after has nothing to do.
TEST_F(SyncTest, DecidesThreeWays) {
  enum Side { kAlone, kChange, kRemove, kRewrite /* other bytes, the same event */ };
  struct Case {
    const char* name;
    Side here, there;
    Prefer prefer;
    std::string line;          // 09:00 afterwards
    std::string file_summary;  // of the 09:00 item's file afterwards; empty: no file
    std::string remark;        // afterwards
    int status;
  };
  const Case cases[] = {
      {"changed here", kChange, kAlone, Prefer::kBoth, "Doctor", "Doctor", "Tree", kExitOk},
      {"changed there", kAlone, kChange, Prefer::kBoth, "Dr Who", "Dr Who", "Tree", kExitOk},
      {"deleted there", kAlone, kRemove, Prefer::kBoth, "", "", "Tree", kExitOk},
      {"blanked here", kRemove, kAlone, Prefer::kBoth, "", "", "Tree", kExitOk},
      {"changed here, rewritten there", kChange, kRewrite, Prefer::kBoth, "Doctor", "Doctor",
       "Tree", kExitOk},
      {"gone on both sides", kRemove, kRemove, Prefer::kBoth, "", "", "Tree", kExitOk},
      // Theirs stays in its file (and comes into the remark), ours goes out
      // as an event of its own.
      {"both changed, kept both", kChange, kChange, Prefer::kBoth, "Doctor", "Dr Who",
       "Tree [sync conflict 09:00] Dr Who", kExitProblems},
      {"both changed, local", kChange, kChange, Prefer::kLocal, "Doctor", "Doctor", "Tree",
       kExitProblems},
      {"both changed, remote", kChange, kChange, Prefer::kRemote, "Dr Who", "Dr Who", "Tree",
       kExitProblems},
      {"changed here, deleted there", kChange, kRemove, Prefer::kBoth, "Doctor", "Doctor", "Tree",
       kExitProblems},
      {"changed here, deleted there, local", kChange, kRemove, Prefer::kLocal, "Doctor", "Doctor",
       "Tree", kExitProblems},
      {"changed here, deleted there, remote", kChange, kRemove, Prefer::kRemote, "", "", "Tree",
       kExitProblems},
      {"blanked here, changed there", kRemove, kChange, Prefer::kBoth, "Dr Who", "Dr Who", "Tree",
       kExitProblems},
      {"blanked here, changed there, local", kRemove, kChange, Prefer::kLocal, "", "", "Tree",
       kExitProblems},
      {"blanked here, changed there, remote", kRemove, kChange, Prefer::kRemote, "Dr Who",
       "Dr Who", "Tree", kExitProblems},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(set());
    fs::remove_all(vdir());
    SetUp();
    SaveLines({{19, "Dentist"}}, "Tree");
    ASSERT_EQ(Sync(), kExitOk) << out().err;
    const std::string name = FileWith("T0900");
    const std::string uid = EventIn(name).uid;
    if (c.here == kChange) SaveLines({{19, "Doctor"}}, "Tree");
    if (c.here == kRemove) SaveLines({}, "Tree");
    if (c.there == kChange) {
      PutFile(name, EventText(uid, "20301224T090000", "20301224T093000", "Dr Who"));
    }
    if (c.there == kRemove) fs::remove(vdir() + "/" + name);
    if (c.there == kRewrite) {
      PutFile(name, EventText(uid, "20301224T090000", "20301224T093000", "Dentist",
                              "LOCATION:Surgery\r\n"));
    }

    EXPECT_EQ(Sync(c.prefer), c.status) << out().out << out().err;
    EXPECT_EQ(LineAt(19), c.line);
    EXPECT_EQ(Remark(), c.remark);
    EXPECT_EQ(fs::exists(vdir() + "/" + name) ? EventIn(name).text : "", c.file_summary);
    // Ours, when it did not go into the item's file, is in a file of its own.
    std::vector<std::string> others;
    for (const std::string& file : Files()) {
      if (file != name && file != FileWith("remark")) others.push_back(EventIn(file).text);
    }
    const bool ours_apart = !c.line.empty() && c.line != c.file_summary;
    EXPECT_EQ(others, ours_apart ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    EXPECT_EQ(EventIn(FileWith("remark")).text, "Tree")
        << "what sync put into the remark is not sent as the remark's own text";
    ExpectQuiet();
  }
}

// Equal values on both sides are only recorded in the state: no file is written, and the exit
// status stays kExitOk.
TEST_F(SyncTest, BothSidesChangedAlikeIsNoConflict) {
  SaveLines({{19, "Dentist"}});
  ASSERT_EQ(Sync(), kExitOk);
  const std::string name = FileWith("T0900");
  SaveLines({{19, "Dr Who"}});
  PutFile(name, EventText(EventIn(name).uid, "20301224T090000", "20301224T093000", "Dr Who"));
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_NE(out().out.find("0 files written"), std::string::npos) << out().out;
  EXPECT_EQ(LineAt(19), "Dr Who");
  ExpectQuiet();
}

// An item that began in the vdir is known by its foreign UID. A later edit in the days must go
// into that same file and not make a second one under a UID of the set.
TEST_F(SyncTest, AnItemFromThePhoneKeepsItsUidAndItsFile) {
  const std::string phone = EventText("phone-1@example.org", "20301224T140000", "20301224T150000",
                                      "Call mum");
  PutFile("phone-1.ics", phone);
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  // 14:00 is 28 half hours after midnight, hence slot 29; the hour fills 29 and 30.
  EXPECT_EQ(LineAt(29), "Call mum");
  EXPECT_EQ(LineAt(30), "Call mum");
  EXPECT_EQ(ReadText(vdir() + "/phone-1.ics"), phone) << "a file taken in is left as it is";
  ExpectQuiet();

  // Both half hours change together; two different texts would split the event into two items.
  SaveLines({{29, "Call dad"}, {30, "Call dad"}});
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  // The whole list is compared, so a second file for the same event would show.
  EXPECT_EQ(Files(), std::vector<std::string>{"phone-1.ics"});
  const VdirEvent event = EventIn("phone-1.ics");
  EXPECT_EQ(event.uid, "phone-1@example.org");
  EXPECT_EQ(event.text, "Call dad");
  EXPECT_EQ(event.slot_count, 2);
  ExpectQuiet();

  // Moved on the phone: the old half hours are blanked, the new ones filled.
  PutFile("phone-1.ics",
          EventText("phone-1@example.org", "20301224T160000", "20301224T163000", "Call dad"));
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  // Old places are blanked before new ones are filled, so a moved event may land where another one
  // has just left. 16:00 is slot 33.
  EXPECT_EQ(LineAt(29), "");
  EXPECT_EQ(LineAt(33), "Call dad");
  ExpectQuiet();
}

// A file that carries the set's own UID for 09:00 but holds an event at
// 10:00 (moved elsewhere, its state lost): the line at 09:00 gets a UID of
// its own, and keeps it from sync to sync.
TEST_F(SyncTest, AnOwnUidTakenByAnotherPlaceGivesTheLineANumberedOne) {
  ASSERT_EQ(Sync(), kExitOk) << out().err;  // the set's identity is made
  const std::string identity = Trimmed(ReadText(set() + "/QUENDARO.SID").substr(0, 16));
  const std::string own = "20301224T0900-" + identity + "@quendaro";
  // The UID says which item this is, but the start time says where it goes: slot 21, not the 09:00
  // that the UID spells.
  PutFile("moved.ics", EventText(own, "20301224T100000", "20301224T103000", "Moved here"));
  SaveLines({{19, "Dentist"}});
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_EQ(LineAt(21), "Moved here");
  EXPECT_EQ(LineAt(19), "Dentist");
  // The number goes in before the last dash of the UID and starts at 2, so T0900-<identity>
  // becomes T0900-2-<identity>.
  const std::string numbered = "20301224T0900-2-" + identity + "@quendaro";
  ASSERT_EQ(FileWith("T0900-2-"), numbered + ".ics");
  EXPECT_EQ(EventIn(numbered + ".ics").uid, numbered);
  EXPECT_EQ(EventIn(numbered + ".ics").text, "Dentist");
  EXPECT_EQ(Files().size(), 2u);
  ExpectQuiet();
}

// Events moved on the phone to days years away keep their UIDs and files;
// a line typed later where one of them was gets a UID of its own.
TEST_F(SyncTest, EventsMovedFarKeepTheirUidsAndFiles) {
  const std::int32_t later = quendaro::DAYNUM_OF(12, 24, 2033);
  const std::int32_t earlier = quendaro::DAYNUM_OF(6, 1, 2027);
  SaveLines({{19, "Dentist"}});
  PutFile("phone-1.ics",
          EventText("phone-1@example.org", "20301224T140000", "20301224T150000", "Call mum"));
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  const std::string dentist = FileWith("T0900");
  const std::string uid = EventIn(dentist).uid;
  PutFile(dentist, EventText(uid, "20331224T100000", "20331224T103000", "Dentist"));
  PutFile("phone-1.ics",
          EventText("phone-1@example.org", "20270601T140000", "20270601T150000", "Call mum"));
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_NE(out().out.find(": 3 days saved, 0 files written, 0 removed, 2 read, 0 conflicts"),
            std::string::npos)
      << out().out;
  EXPECT_EQ(LineAt(19), "");
  EXPECT_EQ(LineAt(29), "");
  EXPECT_EQ(LineAt(21, later), "Dentist");
  EXPECT_EQ(LineAt(29, earlier), "Call mum");
  EXPECT_EQ(LineAt(30, earlier), "Call mum");
  ExpectQuiet();

  SaveLines({{19, "Haircut"}});
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  const std::string numbered = FileWith("T0900-2-");
  ASSERT_NE(numbered, "");
  EXPECT_EQ(EventIn(numbered).text, "Haircut");
  EXPECT_EQ(EventIn(dentist).uid, uid);
  EXPECT_EQ(EventIn(dentist).date, later);
  EXPECT_EQ(Files().size(), 3u);
  ExpectQuiet();
}

TEST_F(SyncTest, WhatTheDayCannotHoldIsTakenAsNearAsItCanAndLeftAsItIsThere) {
  struct Case {
    std::string file;
    int slot;  // where it lands
    int count;
    std::string report;
  };
  const Case cases[] = {
      {EventText("off@x", "20301224T091000", "20301224T095000", "Off grid"), 19, 2,
       "off.ics: its times are not on the half hour"},
      {EventText("long@x", "20301224T230000", "20301226T010000", "Long"), 47, 2,
       "long.ics: it goes on past midnight"},
      {EventText("cut@x", "20301224T060000", "", "A summary longer than a line"), 13, 1,
       "cut.ics: \"A summary longer than a line\" is cut to \"A summary longer\""},
  };
  for (const Case& c : cases) {
    const std::string name = c.file.substr(c.file.find("UID:") + 4, c.file.find('@') -
                                                                         c.file.find("UID:") - 4);
    PutFile(name + ".ics", c.file);
  }
  EXPECT_EQ(Sync(), kExitProblems);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_NE(out().err.find(c.report), std::string::npos) << out().err;
    EXPECT_NE(LineAt(c.slot), "");
    EXPECT_EQ(LineAt(c.slot + c.count - 1), LineAt(c.slot));
    EXPECT_EQ(LineAt(c.slot + c.count), "");
    const std::string name = c.file.substr(c.file.find("UID:") + 4, c.file.find('@') -
                                                                         c.file.find("UID:") - 4);
    EXPECT_EQ(ReadText(vdir() + "/" + name + ".ics"), c.file);
  }
  ExpectQuiet();  // reported once, not at every sync

  // Edited here: the off-grid event gets the new text and keeps its times.
  Day day = Stored();
  day.lines[18] = testing::Line("Off, retitled");
  day.lines[19] = testing::Line("Off, retitled");
  SaveDay(day);
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  const std::string off = ReadText(vdir() + "/off.ics");
  EXPECT_NE(off.find("SUMMARY:Off\\, retitled\r\n"), std::string::npos) << off;
  EXPECT_NE(off.find("DTSTART:20301224T091000\r\nDTEND:20301224T095000\r\n"), std::string::npos)
      << off;
  ExpectQuiet();
}

TEST_F(SyncTest, AnEventWhoseHalfHourIsTakenGoesToTheRemark) {
  SaveLines({{19, "Dentist"}, {21, "Lunch"}});
  ASSERT_EQ(Sync(), kExitOk);
  const std::string haircut =
      EventText("hair@x", "20301224T090000", "20301224T093000", "Haircut");
  PutFile("hair.ics", haircut);
  PutFile("long.ics", EventText("long@x", "20301224T093000", "20301224T110000", "Walk"));
  EXPECT_EQ(Sync(), kExitProblems);
  EXPECT_EQ(LineAt(19), "Dentist");
  EXPECT_EQ(Remark(), "[sync 09:00] Haircut");
  EXPECT_EQ(LineAt(20), "Walk");  // cut where Lunch begins
  EXPECT_EQ(LineAt(21), "Lunch");
  EXPECT_NE(out().err.find("meets another text at 10:00"), std::string::npos) << out().err;
  EXPECT_EQ(ReadText(vdir() + "/hair.ics"), haircut);
  EXPECT_EQ(FileWith("remark"), "") << "the phone is sent no second copy of its own event";
  ExpectQuiet();
}

// What the days cannot hold exactly, or hold together with other items,
// is never written back unless its own place is edited here; and then only
// the item whose place it is, and only what changed.
TEST_F(SyncTest, RemoteItemsAreWrittenOnlyWhenTheirOwnPlaceIsEditedHere) {
  const std::map<std::string, std::string> phone = {
      {"away1", EventText("away1@x", "20301224", "20301227", "All-day 1")},
      {"away2", EventText("away2@x", "20301224", "20301228", "All-day 2")},
      {"twin1", EventText("twin1@x", "20301224T100000", "20301224T103000", "Meeting A")},
      {"twin2", EventText("twin2@x", "20301224T100000", "20301224T103000", "Meeting B")},
      {"off", EventText("off@x", "20301224T121000", "20301224T125000", "Off grid")},
      {"long", EventText("long@x", "20301224T140000", "", "A title much longer than a line")},
      {"gym1", EventText("gym1@x", "20301224T160000", "20301224T163000", "Gym")},
      {"gym2", EventText("gym2@x", "20301224T163000", "20301224T170000", "Gym")},
      {"lead", EventText("lead@x", "20301224T180000", "20301224T183000", "  Indented")},
      {"series", EventText("series@x", "20301224T080000", "20301224T083000", "Weekly",
                           "RRULE:FREQ=WEEKLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                           "TRIGGER:-PT5M\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")},
  };
  for (auto& [name, text] : phone) {
    std::string file = text;
    if (name.rfind("away", 0) == 0) {  // all-day: dates, not times
      file.replace(file.find("DTSTART:"), 8, "DTSTART;VALUE=DATE:");
      file.replace(file.find("DTEND:"), 6, "DTEND;VALUE=DATE:");
    }
    PutFile(name + ".ics", file);
  }
  std::map<std::string, std::string> bytes;
  for (const auto& [name, text] : phone) bytes[name] = ReadText(vdir() + "/" + name + ".ics");
  const auto unchanged_but = [&](const std::set<std::string>& changed) {
    for (const auto& [name, text] : bytes) {
      SCOPED_TRACE(name);
      if (!changed.count(name)) {
        EXPECT_EQ(ReadText(vdir() + "/" + name + ".ics"), text);
      }
    }
  };

  Sync();
  EXPECT_NE(out().out.find(" 0 files written, 0 removed, 10 read"), std::string::npos) << out().out;
  EXPECT_EQ(Remark(), "All-day 1 [sync] All-day 2 [sync 10:00] Meeting B");
  EXPECT_EQ(LineAt(21), "Meeting A");
  EXPECT_EQ(LineAt(33), "Gym");
  EXPECT_EQ(LineAt(34), "Gym");
  EXPECT_EQ(LineAt(37), "  Indented");
  ExpectQuiet();
  unchanged_but({});

  // An edit elsewhere goes out alone.
  Day day = Stored();
  day.lines[11] = testing::Line("Run");
  SaveDay(day);
  Sync();
  EXPECT_NE(out().out.find(" 1 files written, 0 removed"), std::string::npos) << out().out;
  unchanged_but({});

  // The second Gym retitled, the remark's own text edited: those two
  // items change, and only in their text.
  day = Stored();
  day.lines[33] = testing::Line("Swim");
  day.remark = RemarkOf("Holiday [sync] All-day 2 [sync 10:00] Meeting B");
  SaveDay(day);
  Sync();
  EXPECT_NE(out().out.find(" 2 files written, 0 removed"), std::string::npos) << out().out;
  unchanged_but({"gym2", "away1"});
  EXPECT_EQ(EventIn("gym2.ics").text, "Swim");
  const std::string away = ReadText(vdir() + "/away1.ics");
  EXPECT_NE(away.find("SUMMARY:Holiday\r\n"), std::string::npos) << away;
  EXPECT_NE(away.find("DTEND;VALUE=DATE:20301227\r\n"), std::string::npos) << away;
  ExpectQuiet();

  // The piece of Meeting B edited in the remark: its event gets the new
  // text, its times as they were.
  bytes["away1"] = away;
  bytes["gym2"] = ReadText(vdir() + "/gym2.ics");
  day = Stored();
  day.remark = RemarkOf("Holiday [sync] All-day 2 [sync 10:00] Meeting B, room 4");
  SaveDay(day);
  Sync();
  EXPECT_NE(out().out.find(" 1 files written, 0 removed"), std::string::npos) << out().out;
  unchanged_but({"twin2"});
  const VdirEvent twin2 = EventIn("twin2.ics");
  EXPECT_EQ(twin2.text, "Meeting B, room 4");
  EXPECT_EQ(twin2.first_slot, 21);
  ExpectQuiet();
  bytes["twin2"] = ReadText(vdir() + "/twin2.ics");

  // Swim blanked at 16:30 and typed again at 20:00: moved, in its own file.
  day = Stored();
  day.lines[33] = testing::Line("");
  day.lines[40] = testing::Line("Swim");
  SaveDay(day);
  Sync();
  EXPECT_NE(out().out.find(" 1 files written, 0 removed"), std::string::npos) << out().out;
  const VdirEvent swim = EventIn("gym2.ics");
  EXPECT_EQ(swim.uid, "gym2@x");
  EXPECT_EQ(swim.first_slot, 41);
  unchanged_but({"gym2"});
  ExpectQuiet();
}

// A series shows on each of its days from a year back to two years ahead,
// as RFC 5545 gives them (EXDATE, an override); a day edited here becomes an
// override in its file, a day blanked an EXDATE, and a change of the series
// there comes to every other day.
TEST_F(SyncTest, ASeriesShowsOnEveryDayOfTheWindow) {
  const std::string series =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:gym@x\r\n"
      "DTSTAMP:20300101T000000Z\r\nDTSTART:20301224T120000\r\nDTEND:20301224T130000\r\n"
      "SUMMARY:Gym\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE:20301231T120000\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"
      "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:gym@x\r\nRECURRENCE-ID:20310107T120000\r\n"
      "DTSTAMP:20300101T000000Z\r\nDTSTART:20310107T140000\r\nDTEND:20310107T143000\r\n"
      "SUMMARY:Gym later\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  PutFile("gym.ics", series);
  PutFile("yearly.ics", EventText("yearly@x", "20301225T080000", "20301225T083000", "Xmas",
                                  "RRULE:FREQ=YEARLY\r\n"));
  const auto day = [](int month, int d, int year) { return quendaro::DAYNUM_OF(month, d, year); };
  {
    // A horizon of 40 days reaches 10 January: the days after come later.
    platform::PosixFileServices files;
    platform::FixedClock clock(kToday);
    Output out;
    ASSERT_EQ(RunSync(files, set(), clock, vdir(), Prefer::kBoth, false, &out, 40), kExitOk)
        << out.err;
    EXPECT_EQ(LineAt(29, day(1, 7, 2031)), "Gym later");
    EXPECT_EQ(LineAt(25, day(1, 14, 2031)), "");
  }
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_EQ(LineAt(25, day(12, 24, 2030)), "Gym");
  EXPECT_EQ(LineAt(26, day(12, 24, 2030)), "Gym");
  EXPECT_EQ(LineAt(25, day(12, 31, 2030)), "") << "the EXDATE";
  EXPECT_EQ(LineAt(25, day(1, 7, 2031)), "");
  EXPECT_EQ(LineAt(29, day(1, 7, 2031)), "Gym later") << "the override";
  for (const int d : {14, 21, 28}) EXPECT_EQ(LineAt(25, day(1, d, 2031)), "Gym") << d;
  EXPECT_EQ(LineAt(25, day(2, 4, 2031)), "") << "COUNT=6, the EXDATE among them";
  EXPECT_EQ(LineAt(17, day(12, 25, 2031)), "Xmas");
  EXPECT_EQ(LineAt(17, day(12, 25, 2032)), "") << "beyond two years ahead";
  EXPECT_EQ(Files().size(), 2u);
  ExpectQuiet();

  // One day edited here, one blanked: an override and an EXDATE in the
  // series' file, the rest of it as it was.
  Day edited = Stored(day(1, 14, 2031));
  edited.lines[24] = testing::Line("Gym with Ann");
  edited.lines[25] = testing::Line("Gym with Ann");
  SaveDay(edited);
  Day blanked = Stored(day(1, 21, 2031));
  blanked.lines[24] = testing::Line("");
  blanked.lines[25] = testing::Line("");
  SaveDay(blanked);
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  const std::string patched = ReadText(vdir() + "/gym.ics");
  for (const char* kept : {"RRULE:FREQ=WEEKLY;COUNT=6\r\n", "EXDATE:20301231T120000\r\n",
                                  "TRIGGER:-PT5M\r\n", "SUMMARY:Gym later\r\n",
                                  "SUMMARY:Gym\r\n"}) {
    EXPECT_NE(patched.find(kept), std::string::npos) << kept << "\n" << patched;
  }
  EXPECT_NE(patched.find("EXDATE:20310121T120000\r\n"), std::string::npos) << patched;
  EXPECT_NE(patched.find("RECURRENCE-ID:20310114T120000\r\nDTSTAMP:"), std::string::npos)
      << patched;
  EXPECT_NE(patched.find("SUMMARY:Gym with Ann\r\n"), std::string::npos) << patched;
  ExpectQuiet();

  // The series renamed there: every day but the one edited here.
  std::string renamed = patched;
  renamed.replace(renamed.find("SUMMARY:Gym\r\n"), 13, "SUMMARY:Swim\r\n");
  PutFile("gym.ics", renamed);
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_EQ(LineAt(25, day(12, 24, 2030)), "Swim");
  EXPECT_EQ(LineAt(25, day(1, 28, 2031)), "Swim");
  EXPECT_EQ(LineAt(29, day(1, 7, 2031)), "Gym later");
  EXPECT_EQ(LineAt(25, day(1, 14, 2031)), "Gym with Ann");
  EXPECT_EQ(LineAt(25, day(1, 21, 2031)), "");
  EXPECT_EQ(ReadText(vdir() + "/gym.ics"), renamed);
  EXPECT_EQ(Files().size(), 2u);
  ExpectQuiet();
}

// A sync killed after any of its steps on disk, and its next run killed
// too as soon as it has done one, then run again: it ends where an uncut
// sync ends, with nothing left behind and nothing more to do.
TEST_F(SyncTest, ASyncKilledAfterAnyStepAndRunAgainConverges) {
  SaveLines({{19, "Dentist"}, {24, "Lunch"}, {30, "Walk"}}, "Tree");
  PutFile("moved.ics", EventText("m@x", "20301224T180000", "20301224T183000", "Gym"));
  ASSERT_EQ(Sync(), kExitOk);
  // Changes on both sides: a conflict, a move each way, a deletion each way,
  // a new item each way, an event into the remark.
  SaveLines({{19, "Doctor"}, {24, "Lunch"}, {40, "Film"}, {44, "Walk"}, {37, "Gym"}}, "Tree");
  const std::string dentist = FileWith("T0900");
  PutFile(dentist, EventText(EventIn(dentist).uid, "20301224T090000", "20301224T093000", "Dr"));
  PutFile("moved.ics", EventText("m@x", "20301224T100000", "20301224T103000", "Gym"));
  fs::remove(vdir() + "/" + FileWith("T1130"));
  PutFile("phone.ics", EventText("p@x", "20301224T150000", "20301224T160000", "Call"));
  PutFile("busy.ics", EventText("b@x", "20301224T193000", "20301224T200000", "Busy"));

  auto outcome = [&] {
    platform::PosixFileServices files;
    Output exported;
    EXPECT_EQ(RunExport(files, set(), ExportRequest{Format::kDaysJson, "", 0, 0}, &exported),
              kExitOk);
    std::string text = exported.out;
    for (const std::string& name : Files()) {
      const VdirEvent e = EventIn(name);
      text += name + " " + e.uid + " " + std::to_string(e.first_slot) + "+" +
              std::to_string(e.slot_count) + " " + e.text + "\n";
    }
    return text;
  };
  // Runs a sync in a child process killed after its `kill_after`th step;
  // whether it got that far.
  auto killed_sync = [&](int kill_after) {
    const pid_t child = ::fork();
    if (child == 0) {
      platform::PosixFileServices files;
      platform::FixedClock clock(testing::TestMoment());
      Output out;
      int steps = 0;
      RunSync(files, set(), clock, vdir(), Prefer::kBoth, false, &out, [&](const char*) {
        if (++steps == kill_after) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };
  auto leftovers = [&] {
    std::vector<std::string> found;
    for (const std::string& dir : {set(), vdir()}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (name.find("QUENDARO.SYN.") == 0 || name == "QUENDARO.SYI" ||
            name.find(".quendaro-new") == 0) {
          found.push_back(name);
        }
      }
    }
    return found;
  };
  const std::string before = root() + ".before";
  fs::copy(root(), before, fs::copy_options::recursive);
  ASSERT_EQ(Sync(), kExitProblems);
  const std::string whole = outcome();
  ExpectQuiet();

  for (int kill_after = 1;; ++kill_after) {
    for (const bool kill_the_next : {false, true}) {
      SCOPED_TRACE("killed after step " + std::to_string(kill_after) +
                   (kill_the_next ? ", the next run killed after its first" : ""));
      fs::remove_all(root());
      fs::copy(before, root(), fs::copy_options::recursive);
      if (!killed_sync(kill_after)) {
        fs::remove_all(before);
        EXPECT_GT(kill_after, 6);
        return;
      }
      if (kill_the_next) killed_sync(1);
      Sync();
      EXPECT_EQ(outcome(), whole);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      ExpectQuiet();
    }
  }
}

TEST_F(SyncTest, FilesThatAreNoEventOfTheirOwnAreLeftAlone) {
  SaveLines({{19, "Dentist"}, {24, "Lunch"}});
  ASSERT_EQ(Sync(), kExitOk);
  const std::string dentist = FileWith("T0900");
  const std::string lunch = FileWith("T1130");
  const std::string broken = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:no uid\r\n";
  PutFile(dentist, broken);  // a file the last sync wrote, now unreadable
  PutFile("notes.ics", "just some notes\n");
  PutFile("twin.ics", ReadText(vdir() + "/" + lunch));  // a second file of Lunch's UID
  SaveLines({{19, "Doctor"}, {24, "Lunch"}});

  EXPECT_EQ(Sync(), kExitProblems);
  EXPECT_NE(out().err.find(dentist + " is left as it is: it is not iCalendar"), std::string::npos)
      << out().err;
  EXPECT_NE(out().err.find("notes.ics is left as it is"), std::string::npos);
  EXPECT_NE(out().err.find("twin.ics is left as it is: its UID is that of " + lunch),
            std::string::npos);
  EXPECT_EQ(ReadText(vdir() + "/" + dentist), broken) << "a file it cannot read is not replaced";
  EXPECT_EQ(LineAt(19), "Doctor") << "nor taken for deleted";
  EXPECT_EQ(LineAt(24), "Lunch");
  EXPECT_EQ(Files().size(), 4u);

  // Mended there to what it held, the line's change goes out.
  PutFile(dentist, EventText(EventIn(lunch).uid.replace(9, 4, "0900"), "20301224T090000",
                             "20301224T093000", "Dentist"));
  fs::remove(vdir() + "/notes.ics");
  fs::remove(vdir() + "/twin.ics");
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_EQ(EventIn(dentist).text, "Doctor");
  ExpectQuiet();

  // A file larger than an item can be is refused by its size, unread.
  {
    std::ofstream(vdir() + "/huge.ics") << "BEGIN:VCALENDAR\r\n";
  }
  fs::resize_file(vdir() + "/huge.ics", std::uintmax_t{1} << 40);  // sparse: nothing to read
  EXPECT_EQ(Sync(), kExitProblems);
  EXPECT_NE(out().err.find("huge.ics is left as it is: it is larger than 32 MiB"),
            std::string::npos)
      << out().err;
  fs::remove(vdir() + "/huge.ics");
  ExpectQuiet();
}

TEST_F(SyncTest, WithoutItsStateFileASyncMatchesTheEventsAgainAndLosesNothing) {
  SaveLines({{19, "Dentist"}, {20, "Dentist"}, {24, "Lunch"}}, "Tree");
  PutFile("phone.ics", EventText("p@x", "20301224T150000", "20301224T160000", "Call"));
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  const std::vector<std::string> files = Files();
  // Moved on the phone after the state file was lost: both places are kept.
  const std::string lunch = FileWith("T1130");
  PutFile(lunch, EventText(EventIn(lunch).uid, "20301224T200000", "20301224T203000", "Lunch"));
  fs::remove(set() + "/" + kSyncStateName);
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  // With no state all four files are read. The Lunch moved to 20:00 brings the saved day; the
  // Lunch still at 11:30 finds its UID in use by the moved event, gets a numbered one and is the
  // one file written.
  EXPECT_NE(out().out.find(" 1 days saved, 1 files written, 0 removed, 4 read, 0 conflicts"), std::string::npos)
      << out().out;
  EXPECT_EQ(LineAt(24), "Lunch");
  EXPECT_EQ(LineAt(41), "Lunch");
  EXPECT_EQ(LineAt(31), "Call");
  EXPECT_EQ(Remark(), "Tree");
  EXPECT_EQ(Files().size(), files.size() + 1);
  ExpectQuiet();
}

// A vdir of files new to the state, over many chunks of days (the planner
// takes the days some 366 at a time, and each file read in the chunk its
// item lands in): taken whole into another set, and matched again to its
// own days by the set that wrote it once its state is lost; a second file
// of one UID is left alone whichever chunk it lands in, and a series is
// shown on its days on both sides of a chunk's end.
TEST_F(SyncTest, AVdirOfNewFilesOverManyChunksIsTakenWhole) {
  const std::int32_t end = NextSyncChunk(kDay);  // the first day of the next chunk
  const std::vector<std::int32_t> days = {quendaro::DAYNUM_OF(1, 1, 1801), kDay - 400, kDay,
                                          end - 1, end, end + 800,
                                          quendaro::DAYNUM_OF(12, 31, 2099)};
  for (std::size_t i = 0; i < days.size(); ++i) {
    SaveLines({{19, "Dentist " + std::to_string(i)}, {24, "Lunch"}}, "Tree", days[i]);
  }
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  ASSERT_EQ(Files().size(), 3 * days.size());
  // The phone's: a weekly series across the chunks' end, and a second file
  // of the UID of kDay's dentist that puts it in the next chunk.
  char start[9];
  BasicDateInto(end - 14, start);
  PutFile("gym.ics", EventText("gym@x", std::string(start) + "T120000",
                               std::string(start) + "T123000", "Gym",
                               "RRULE:FREQ=WEEKLY;COUNT=4\r\n"));
  const std::string dentist = FileWith(IsoDate(kDay).substr(0, 4) +
                                       IsoDate(kDay).substr(5, 2) + IsoDate(kDay).substr(8, 2) +
                                       "T0900");
  ASSERT_FALSE(dentist.empty());
  char later[9];
  BasicDateInto(end + 3, later);
  PutFile("twin.ics", EventText(EventIn(dentist).uid, std::string(later) + "T090000",
                                std::string(later) + "T093000", "Twin"));
  const auto expect_days = [&](const std::string& of) {
    for (std::size_t i = 0; i < days.size(); ++i) {
      EXPECT_EQ(LineAt(19, days[i]), "Dentist " + std::to_string(i)) << of << " " << i;
      EXPECT_EQ(LineAt(24, days[i]), "Lunch") << of << " " << i;
      EXPECT_EQ(Remark(days[i]), "Tree") << of << " " << i;
    }
    for (int week = 0; week < 4; ++week) {
      EXPECT_EQ(LineAt(25, end - 14 + 7 * week), "Gym") << of << " week " << week;
    }
    EXPECT_EQ(LineAt(19, end + 3), "") << of << ": the second file of one UID is left alone";
  };
  const std::string told = "twin.ics is left as it is: its UID is that of " + dentist + " too";

  // Into a set of its own, which has nothing yet.
  {
    const std::string other = root() + "/other";
    fs::create_directory(other);
    platform::PosixFileServices files;
    platform::FixedClock clock(kToday);
    Output out;
    EXPECT_EQ(RunSync(files, other, clock, vdir(), Prefer::kBoth, false, &out), kExitProblems);
    EXPECT_NE(out.err.find(told), std::string::npos) << out.err;
    EXPECT_NE(out.out.find(" 0 files written, 0 removed, 23 read, 0 conflicts"), std::string::npos)
        << out.out;
    for (std::size_t i = 0; i < days.size(); ++i) {
      const std::optional<Day> day = LookUp(other, days[i]);
      ASSERT_TRUE(day.has_value()) << i;
      EXPECT_EQ(Trimmed(day->lines[18]), "Dentist " + std::to_string(i)) << i;
      EXPECT_EQ(Trimmed(day->remark), "Tree") << i;
    }
    for (int week = 0; week < 4; ++week) {
      const std::optional<Day> day = LookUp(other, end - 14 + 7 * week);
      ASSERT_TRUE(day.has_value()) << week;
      EXPECT_EQ(Trimmed(day->lines[24]), "Gym") << week;
    }
    EXPECT_FALSE(LookUp(other, end + 3).has_value());
  }

  // Into the set itself, its state lost: each item is its own file's again.
  fs::remove(set() + "/" + kSyncStateName);
  EXPECT_EQ(Sync(), kExitProblems);
  EXPECT_NE(out().err.find(told), std::string::npos) << out().err;
  EXPECT_NE(out().out.find(" 0 files written, 0 removed, 23 read, 0 conflicts"), std::string::npos)
      << out().out;
  expect_days("state lost");
  EXPECT_EQ(Files().size(), 3 * days.size() + 2);
  fs::remove(vdir() + "/twin.ics");
  ExpectQuiet();
  expect_days("again");
}

TEST_F(SyncTest, RefusesWhatItCannotTrustAndChangesNothing) {
  SaveLines({{19, "Dentist"}});
  ASSERT_EQ(Sync(), kExitOk);
  const std::string state_path = set() + "/" + kSyncStateName;
  const std::string state = ReadText(state_path);
  SaveLines({{19, "Doctor"}});
  const std::string file = ReadText(vdir() + "/" + FileWith("T0900"));

  struct Case {
    const char* name;
    std::string state;
    std::string error;
  };
  const Case cases[] = {
      {"cut short", state.substr(0, state.size() - 3), "is damaged (it is "},
      {"another vdir", "quendaro sync state 1\nvdir /elsewhere\nend 0\n",
       "records the sync with /elsewhere"},
      {"no state at all", std::string(4096, 'x') + "\n",
       "is damaged (line 1: it does not begin as a state file does)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(state_path, c.state);
    EXPECT_EQ(Sync(), kExitError);
    EXPECT_NE(out().err.find(c.error), std::string::npos) << out().err;
    EXPECT_EQ(ReadText(state_path), c.state);
    EXPECT_EQ(ReadText(vdir() + "/" + FileWith("T0900")), file);
  }
  WriteText(state_path, state);
  fs::rename(vdir(), vdir() + ".away");
  EXPECT_EQ(Sync(), kExitError);
  EXPECT_NE(out().err.find("cannot use the directory " + vdir() + ": No such file or directory"),
            std::string::npos)
      << out().err;
  fs::rename(vdir() + ".away", vdir());
  EXPECT_EQ(Sync(Prefer::kBoth, true), kExitOk);
  EXPECT_NE(out().out.find("would send 2030-12-24 09:00-09:30 \"Doctor\""), std::string::npos)
      << out().out;
  EXPECT_EQ(ReadText(state_path), state);
  EXPECT_EQ(ReadText(vdir() + "/" + FileWith("T0900")), file);
  EXPECT_EQ(Sync(), kExitOk);
  EXPECT_EQ(EventIn(FileWith("T0900")).text, "Doctor");
}

// A sync killed once its intent is written leaves the intent for the next;
// that intent cut short anywhere is refused, with nothing changed on
// either side, and whole again it is finished.
TEST_F(SyncTest, ACutIntentIsRefusedAndNothingChanges) {
  SaveLines({{19, "Dentist"}, {24, "Lunch"}});
  ASSERT_EQ(Sync(), kExitOk) << out().err;
  SaveLines({{19, "Doctor"}, {24, "Lunch"}, {30, "Walk"}});
  PutFile("phone.ics", EventText("p@x", "20301224T150000", "20301224T160000", "Call"));
  const pid_t child = ::fork();
  if (child == 0) {
    platform::PosixFileServices files;
    platform::FixedClock clock(kToday);
    Output ignored;
    RunSync(files, set(), clock, vdir(), Prefer::kBoth, false, &ignored,
            [](const char* step) {
              if (std::string(step) == "intent") ::raise(SIGKILL);
            });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string intent_path = set() + "/QUENDARO.SYI";
  const std::string intent = ReadText(intent_path);
  ASSERT_EQ(intent.rfind("quendaro sync intent 2\n", 0), 0u) << intent;
  const std::string days = ReadText(set() + "/" + kDataName);
  const std::string state = ReadText(set() + "/" + kSyncStateName);
  const std::vector<std::string> files = Files();
  for (const std::size_t cut : {std::size_t{0}, std::size_t{30}, intent.size() / 2,
                                intent.size() - 4, intent.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteText(intent_path, intent.substr(0, cut));
    EXPECT_EQ(Sync(), kExitError);
    EXPECT_NE(out().err.find(intent_path + " is damaged ("), std::string::npos) << out().err;
    EXPECT_EQ(ReadText(set() + "/" + kDataName), days);
    EXPECT_EQ(ReadText(set() + "/" + kSyncStateName), state);
    EXPECT_EQ(Files(), files);
  }
  // Anything else in its place is refused by its first line.
  WriteText(intent_path, std::string(1 << 20, 'x') + "\n");
  EXPECT_EQ(Sync(), kExitError);
  EXPECT_NE(out().err.find(intent_path + " is damaged (line 1: it does not begin as an intent "
                           "does)"),
            std::string::npos)
      << out().err;
  EXPECT_EQ(ReadText(set() + "/" + kDataName), days);
  WriteText(intent_path, intent);
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_FALSE(fs::exists(intent_path));
  EXPECT_EQ(LineAt(31), "Call");
  EXPECT_EQ(EventIn(FileWith("T0900")).text, "Doctor");
  EXPECT_NE(FileWith("T1430"), "");
  ExpectQuiet();
}

// With the calendar open the days are only read: what changed here goes
// out, what changed in the vdir waits for the first sync after the calendar
// is closed.
TEST_F(SyncTest, BesideARunningCalendarSendsAndKeepsWhatCameIn) {
  SaveLines({{19, "Dentist"}, {24, "Lunch"}});
  ASSERT_EQ(Sync(), kExitOk);
  const std::string lunch = FileWith("T1130");
  SaveLines({{19, "Doctor"}, {24, "Lunch"}});
  PutFile(lunch, EventText(EventIn(lunch).uid, "20301224T113000", "20301224T120000", "Brunch"));
  PutFile("phone.ics", EventText("p@x", "20301224T150000", "20301224T160000", "Call"));
  const std::string days = ReadText(set() + "/" + kDataName);
  {
    testing::OpenCalendar calendar(set());
    EXPECT_EQ(Sync(), kExitOk) << out().err;
    EXPECT_NE(out().out.find("the calendar has the file set open: what changed here is sent; 2 "
                             "changes from the vdir wait for the first sync after it is closed"),
              std::string::npos)
        << out().out;
    EXPECT_EQ(EventIn(FileWith("T0900")).text, "Doctor");
    EXPECT_EQ(ReadText(set() + "/" + kDataName), days);
    EXPECT_EQ(Sync(), kExitOk) << out().err;  // nothing lost from one run to the next
    EXPECT_NE(out().out.find(" 0 files written, 0 removed"), std::string::npos) << out().out;
  }
  EXPECT_EQ(Sync(), kExitOk) << out().err;
  EXPECT_EQ(LineAt(24), "Brunch");
  EXPECT_EQ(LineAt(31), "Call");
  EXPECT_EQ(EventIn(lunch).text, "Brunch");
  ExpectQuiet();
}

// From its reading of the days to its saving of them sync holds the
// writer lock, whether the set was there or is made by the sync: a save of
// another program at that moment is refused rather than lost under the
// days sync planned. A second sync meanwhile is refused as busy, naming
// the first.
TEST_F(SyncTest, HoldsTheSetFromItsReadingToItsSaving) {
  for (const bool had_set : {true, false}) {
    SCOPED_TRACE(had_set ? "a set there" : "no set yet");
    fs::remove_all(set());
    fs::remove_all(vdir());
    fs::create_directory(set());
    fs::create_directory(vdir());
    if (had_set) SaveLines({{24, "Lunch"}}, "", kDay + 1);
    PutFile("phone.ics", EventText("p@x", "20301224T150000", "20301224T160000", "Call"));
    bool tried = false, other_saved = false;
    std::string refusal;
    int second = -1;
    Output second_out;
    const auto step = [&](const char* name) {
      if (std::string(name) != "intent" || tried) return;
      tried = true;
      // The calendar saving a day of its own just now, and another sync.
      platform::PosixFileServices files;
      platform::FixedClock clock(kToday);
      DaySaver other(files, clock, set());
      Day day = BlankDay(kDay);
      day.lines[23] = testing::Line("Lunch here");
      day.pm = CountAfternoon(day);
      other_saved = other.Save({PlannedDay{day, false, {}}}, &refusal);
      second = RunSync(files, set(), clock, vdir(), Prefer::kBoth, false, &second_out);
    };
    platform::PosixFileServices files;
    platform::FixedClock clock(kToday);
    Output first_out;
    EXPECT_EQ(RunSync(files, set(), clock, vdir(), Prefer::kBoth, false, &first_out, step),
              kExitOk)
        << first_out.err;
    ASSERT_TRUE(tried);
    EXPECT_FALSE(other_saved);
    if (other_saved) {
      EXPECT_EQ(LineAt(24), "Lunch here");  // else lost under the days sync planned
    }
    EXPECT_NE(refusal.find("has this set open for writing"), std::string::npos) << refusal;
    EXPECT_EQ(second, kExitHeld);
    EXPECT_NE(second_out.err.find("(process " + std::to_string(getpid()) +
                                  ") is syncing this file set; nothing changed"),
              std::string::npos)
        << second_out.err;
    EXPECT_EQ(LineAt(31), "Call");
  }
}

}  // namespace
}  // namespace tools
