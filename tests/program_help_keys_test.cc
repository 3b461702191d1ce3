// The shipped help file against the program: every key line of every topic
// (a line that starts with two blanks: the keys, two or more blanks, what they
// do) has a check here that presses those keys in the whole program and looks
// for what the line says. A key line without a check fails, and so does a
// check whose line is gone, so the help and the keys cannot drift apart. F1 in
// each place shows the topic whose lines are checked there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/key_parser.h"
#include "screen/key_codes.h"
#include "tests/program_harness.h"

namespace program_tests {
namespace {

namespace key = screen::key;

std::string ShippedHelpFile() {
  const char* root = std::getenv("QUENDARO_SOURCE_DIR");
  std::ifstream in(std::string(root != nullptr ? root : ".") + "/QUENDARO.HLP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct KeyLine {
  std::string topic;
  std::string keys;  // the text before the gap, "Tab, Shift-Tab"
  std::string line;  // the whole line, for the messages
};

std::vector<KeyLine> KeyLines(const std::string& file) {
  std::vector<KeyLine> lines;
  std::string topic;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("@")) {
      topic = line.substr(1);
    } else if (!topic.empty() && line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
      const std::size_t gap = line.find("  ", 2);
      lines.push_back(
          {topic, line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2), line});
    }
  }
  return lines;
}

// ---- What a run shows -------------------------------------------------------

constexpr int kToday = 21;  // Monday 21 December 2026, the harness's today, at 10:50
constexpr int kNowSlot = 23;  // the half hour the day sheet opens on at 10:50 (11:00AM)

bool IsDaySheet(const platform::CellBuffer& frame) {
  return Row(frame, 2).find("APPOINTMENTS FOR") != std::string::npos;
}

// The last frame of the day sheet: the screen after the last scripted key.
const platform::CellBuffer& LastSheetFrame(const RunResult& run) {
  for (auto it = run.frames.rbegin(); it != run.frames.rend(); ++it) {
    if (IsDaySheet(*it)) return *it;
  }
  ADD_FAILURE() << "the day sheet was never shown";
  static const platform::CellBuffer kNone;
  return kNone;
}

// The day of the month under the calendar's bar (0 when the bar is nowhere).
int BarDay(const platform::CellBuffer& calendar) {
  for (int cell = 1; cell <= 42; ++cell) {
    const int row = 2 + 4 * ((cell - 1) % 6);
    const int col = 2 + 11 * ((cell - 1) / 6);
    if (calendar.at(row, col).attr == 0x0E) return std::atoi(CellLine(calendar, cell, 0).c_str());
  }
  return 0;
}

// The 17 characters of a half hour's line on the day sheet.
std::string SlotLine(const platform::CellBuffer& sheet, int slot) {
  const int row = 9 + (slot - 1) % 16;
  const int col = 11 + 26 * ((slot - 1) / 16);
  return Row(sheet, row).substr(static_cast<std::size_t>(col - 1), 17);
}

// The half hour whose line holds the cursor, 0 when it is elsewhere.
int CursorSlot(const platform::CellBuffer& sheet) {
  const int row = sheet.cursor.row;
  const int col = sheet.cursor.col;
  if (row < 9 || row > 24) return 0;
  for (int column = 0; column < 3; ++column) {
    const int first = 11 + 26 * column;
    if (col >= first && col < first + 17) return 16 * column + (row - 9) + 1;
  }
  return 0;
}

// The cursor's column within its line or remark row, from 1.
int CursorColumn(const platform::CellBuffer& sheet) {
  const int col = sheet.cursor.col;
  if (sheet.cursor.row >= 3 && sheet.cursor.row <= 7) return col - 3;
  return (col - 11) % 26 + 1;
}

// Remark row r (1-5): 75 characters; the cursor's remark row, 0 when elsewhere.
std::string RemarkRow(const platform::CellBuffer& sheet, int r) {
  return Row(sheet, 2 + r).substr(3, 75);
}
int CursorRemarkRow(const platform::CellBuffer& sheet) {
  const int row = sheet.cursor.row;
  return row >= 3 && row <= 7 && sheet.cursor.col >= 4 && sheet.cursor.col <= 78 ? row - 2 : 0;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// ---- Runs ---------------------------------------------------------------------

// The calendar after the keys (the opening screen passed with a blank).
platform::CellBuffer Calendar(std::vector<int> keys, RunResult* out = nullptr) {
  ProgramHarness harness;
  keys.insert(keys.begin(), ' ');
  RunResult run = harness.Run(keys);
  platform::CellBuffer frame = LastCalendarFrame(run);
  if (out != nullptr) *out = std::move(run);
  return frame;
}

// A script that opens today's day sheet, on slot 23, then presses the keys.
std::vector<int> OnSheet(std::vector<int> keys) {
  keys.insert(keys.begin(), {' ', key::kEnter});
  return keys;
}
std::vector<int> Typed(std::vector<int> keys, std::string_view text) {
  Type(keys, text);
  return keys;
}
std::vector<int> Then(std::vector<int> keys, std::initializer_list<int> more) {
  keys.insert(keys.end(), more);
  return keys;
}

// The day sheet after the keys (pressed on today's sheet).
platform::CellBuffer Sheet(std::vector<int> keys, RunResult* out = nullptr) {
  ProgramHarness harness;
  RunResult run = harness.Run(OnSheet(std::move(keys)));
  platform::CellBuffer frame = LastSheetFrame(run);
  if (out != nullptr) *out = std::move(run);
  return frame;
}

// Whether today's record is on disk after the keys, with the 48 lines.
bool SavedAfter(std::vector<int> keys, ProgramHarness& harness) {
  if (!harness.Exists("QUENDARO.DAT")) harness.Run({' '});  // the file set made first
  const std::size_t before = harness.Bytes("QUENDARO.DAT").size();
  harness.Run(OnSheet(std::move(keys)));
  return harness.Bytes("QUENDARO.DAT").size() > before;
}

bool HasText(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool ParserReads(std::string_view bytes, int code) {
  platform::KeyParser parser;
  parser.Add(bytes, 0);
  const std::vector<platform::KeyInput> input = parser.Take();
  return input.size() == 1 && input[0] == platform::KeyInput{platform::KeyInput::Kind::kKey, code};
}

// ---- The checks, by topic and key text -----------------------------------------

using Check = std::function<void()>;

std::map<std::pair<std::string, std::string>, Check> Checks() {
  std::map<std::pair<std::string, std::string>, Check> checks;

  // The calendar: December 2026 begins on a Tuesday; the bar starts on the 21st.
  checks[{"CALENDAR", "Arrows"}] = [] {
    EXPECT_EQ(BarDay(Calendar({key::kUp})), 14);
    EXPECT_EQ(BarDay(Calendar({key::kDown})), 28);
    EXPECT_EQ(BarDay(Calendar({key::kLeft})), 20);
    EXPECT_EQ(BarDay(Calendar({key::kRight})), 22);
    // Round the foot of the Monday column, past its empty top cell.
    EXPECT_EQ(BarDay(Calendar({key::kDown, key::kDown})), 7);
    // Left of Sunday the 6th: the Saturday of the same week row.
    EXPECT_EQ(BarDay(Calendar({key::kHome, key::kLeft})), 12);
  };
  checks[{"CALENDAR", "Tab, Shift-Tab"}] = [] {
    EXPECT_EQ(BarDay(Calendar({key::kTab})), 28);  // down the Monday column
    EXPECT_EQ(BarDay(Calendar({key::kShiftTab})), 14);
    // From the foot of the Monday column on to the top of Tuesday's.
    EXPECT_EQ(BarDay(Calendar({key::kTab, key::kTab})), 1);
    EXPECT_EQ(BarDay(Calendar({key::kTab, key::kTab, key::kShiftTab})), 28);
  };
  checks[{"CALENDAR", "Home, End"}] = [] {
    EXPECT_EQ(BarDay(Calendar({key::kHome})), 6);
    EXPECT_EQ(BarDay(Calendar({key::kEnd})), 26);
  };
  checks[{"CALENDAR", "Enter"}] = [] {
    const platform::CellBuffer sheet = Sheet({});
    EXPECT_EQ(Row(sheet, 2).substr(20, 39), "APPOINTMENTS FOR    MONDAY, DEC 21,2026");
    ProgramHarness harness;
    const RunResult run = harness.Run({' ', key::kRight, key::kEnter});
    EXPECT_EQ(Row(LastSheetFrame(run), 2).substr(20, 39),
              "APPOINTMENTS FOR   TUESDAY, DEC 22,2026");
  };
  checks[{"CALENDAR", "PgUp, PgDn"}] = [] {
    EXPECT_EQ(Title(Calendar({key::kPgUp})), "NOVEMBER 2026 ");
    EXPECT_EQ(Title(Calendar({key::kPgDn})), "JANUARY 2027  ");
  };
  checks[{"CALENDAR", "CtlPgUp, CtlPgDn"}] = [] {
    EXPECT_EQ(Title(Calendar({key::kCtrlPgUp})), "DECEMBER 2025 ");
    EXPECT_EQ(Title(Calendar({key::kCtrlPgDn})), "DECEMBER 2027 ");
  };
  checks[{"CALENDAR", "Ctrl-Home"}] = [] {
    const platform::CellBuffer back =
        Calendar({key::kHome, key::kPgDn, key::kCtrlPgUp, key::kCtrlHome});
    EXPECT_EQ(Title(back), "DECEMBER 2026 ");
    EXPECT_EQ(BarDay(back), kToday);
  };
  checks[{"CALENDAR", "Ctrl-Esc"}] = [] {
    RunResult run;
    const platform::CellBuffer last = Calendar({key::kCtrlEsc, key::kPgDn, key::kEnter}, &run);
    EXPECT_EQ(run.exit_status, 0);
    // The program had ended: the keys after Ctrl-Esc did nothing.
    EXPECT_EQ(Title(last), "DECEMBER 2026 ");
    EXPECT_TRUE(std::none_of(run.frames.begin(), run.frames.end(), IsDaySheet));
    EXPECT_TRUE(AllBlank(run.screen, 0x07));
    EXPECT_TRUE(AllBlank(run.frames.back(), 0x07));
    EXPECT_TRUE(ParserReads("\x11", key::kCtrlEsc));  // Ctrl-Q, as the topic says
  };

  // The day sheet of Monday 21 December 2026, opened at 10:50 on slot 23.
  checks[{"APPOINT", "Down, Enter"}] = [] {
    for (int go : {key::kDown, key::kEnter}) {
      const platform::CellBuffer sheet = Sheet(Then(Typed({}, "TEA"), {go}));
      EXPECT_EQ(CursorSlot(sheet), kNowSlot + 1);
      EXPECT_EQ(SlotLine(sheet, kNowSlot), Padded("TEA", 17));
    }
    EXPECT_EQ(CursorSlot(Sheet({key::kEnd, key::kDown})), 1);  // 11:30PM: 12:00AM
  };
  checks[{"APPOINT", "Up"}] = [] {
    const platform::CellBuffer sheet = Sheet(Then(Typed({}, "TEA"), {key::kUp}));
    EXPECT_EQ(CursorSlot(sheet), kNowSlot - 1);
    EXPECT_EQ(SlotLine(sheet, kNowSlot), Padded("", 17));
  };
  checks[{"APPOINT", "Left, Right, Tab"}] = [] {
    const platform::CellBuffer left = Sheet(Then(Typed({}, "TEA"), {key::kLeft, key::kLeft}));
    EXPECT_EQ(CursorColumn(left), 2);
    EXPECT_EQ(CursorColumn(Sheet(Then(Typed({}, "TEA"), {key::kLeft, key::kRight}))), 4);
    EXPECT_EQ(CursorColumn(Sheet({key::kTab})), 9);
    EXPECT_EQ(CursorColumn(Sheet({key::kTab, key::kTab})), 17);
    EXPECT_EQ(CursorSlot(Sheet({key::kTab})), kNowSlot);
  };
  checks[{"APPOINT", "Backspace, Del"}] = [] {
    EXPECT_EQ(SlotLine(Sheet(Then(Typed({}, "TEAS"), {key::kBackspace})), kNowSlot),
              Padded("TEA", 17));
    EXPECT_EQ(SlotLine(Sheet(Then(Typed({}, "TEAS"), {key::kLeft, key::kLeft, key::kDel})),
                       kNowSlot),
              Padded("TES", 17));
  };
  checks[{"APPOINT", "PgUp, PgDn"}] = [] {
    EXPECT_EQ(CursorSlot(Sheet({key::kPgUp})), 17);
    EXPECT_EQ(CursorSlot(Sheet({key::kPgUp, key::kPgUp})), 33);
    EXPECT_EQ(CursorSlot(Sheet({key::kPgUp, key::kPgUp, key::kPgUp})), 1);
    EXPECT_EQ(CursorSlot(Sheet({key::kPgDn})), 32);
    EXPECT_EQ(CursorSlot(Sheet({key::kPgDn, key::kPgDn})), 48);
    EXPECT_EQ(CursorSlot(Sheet({key::kPgDn, key::kPgDn, key::kPgDn})), 16);
  };
  checks[{"APPOINT", "Home, End"}] = [] {
    EXPECT_EQ(CursorSlot(Sheet({key::kHome})), 1);
    EXPECT_EQ(CursorSlot(Sheet({key::kEnd})), 48);
  };
  checks[{"APPOINT", "Esc"}] = [] {
    const platform::CellBuffer once = Sheet(Then(Typed({}, "TEA"), {key::kEsc}));
    EXPECT_EQ(SlotLine(once, kNowSlot), Padded("", 17));
    EXPECT_EQ(CursorSlot(once), kNowSlot);
    EXPECT_EQ(CursorSlot(Sheet(Then(Typed({}, "TEA"), {key::kEsc, key::kEsc}))), kNowSlot - 1);
  };
  checks[{"APPOINT", "Ins"}] = [] {
    const std::vector<int> gap = Then(Typed({}, "TA"), {key::kLeft});
    EXPECT_EQ(SlotLine(Sheet(Typed(gap, "E")), kNowSlot), Padded("TE", 17));
    const platform::CellBuffer inserted = Sheet(Typed(Then(gap, {key::kIns}), "E"));
    EXPECT_EQ(SlotLine(inserted, kNowSlot), Padded("TEA", 17));
    EXPECT_EQ(inserted.cursor.shape, platform::CursorShape::kHalfBlock);
    EXPECT_EQ(Sheet(gap).cursor.shape, platform::CursorShape::kUnderline);
  };
  checks[{"APPOINT", "Ctrl-Home, Ctrl-End"}] = [] {
    EXPECT_EQ(SlotLine(Sheet(Then(Typed({}, "TEA"), {key::kCtrlHome})), kNowSlot), Padded("", 17));
    EXPECT_EQ(SlotLine(Sheet(Then(Typed({}, "TEAS"), {key::kLeft, key::kLeft, key::kCtrlEnd})),
                       kNowSlot),
              Padded("TE", 17));
  };
  checks[{"APPOINT", "F5"}] = [] {
    const platform::CellBuffer sheet = Sheet(Typed({key::F(5)}, "CALL BACK"));
    EXPECT_EQ(RemarkRow(sheet, 1), Padded("CALL BACK", 75));
    EXPECT_EQ(CursorRemarkRow(sheet), 1);
  };
  checks[{"APPOINT", "F3"}] = [] {
    RunResult run;
    Sheet(Typed({key::kHome}, "PRINT ME"), &run);
    EXPECT_TRUE(run.printouts.empty());
    Sheet(Then(Typed({key::kHome}, "PRINT ME"), {key::F(3)}), &run);
    ASSERT_EQ(run.printouts.size(), 1u);
    EXPECT_NE(run.printouts[0].find("APPOINTMENTS FOR"), std::string::npos);
    EXPECT_NE(run.printouts[0].find("PRINT ME"), std::string::npos);
    EXPECT_TRUE(run.printouts[0].ends_with("\r\n\f"));
  };
  checks[{"APPOINT", "Ctrl-Enter"}] = [] {
    ProgramHarness harness;
    RunResult run;
    EXPECT_TRUE(SavedAfter(Then(Typed({}, "LUNCH"), {key::kCtrlEnter}), harness));
    EXPECT_TRUE(HasText(harness.Bytes("QUENDARO.DAT"), "LUNCH"));
    // Back on the calendar, which shows the day's new marker.
    run = harness.Run(OnSheet(Then(Typed({}, "TEA"), {key::kCtrlEnter})));
    EXPECT_EQ(CellLine(LastCalendarFrame(run), 10, 1), " 1 APPT AM");
    EXPECT_FALSE(IsDaySheet(run.frames.back()));
    EXPECT_TRUE(ParserReads("\n", key::kCtrlEnter));  // Ctrl-J, as the topic says
  };
  checks[{"APPOINT", "Ctrl-Esc"}] = [] {
    ProgramHarness harness;
    EXPECT_FALSE(SavedAfter(Then(Typed({}, "LUNCH"), {key::kCtrlEsc}), harness));
    EXPECT_FALSE(HasText(harness.Bytes("QUENDARO.DAT"), "LUNCH"));
    RunResult run;
    Sheet(Then(Typed({}, "LUNCH"), {key::kCtrlEsc, key::kTab}), &run);
    EXPECT_EQ(BarDay(LastCalendarFrame(run)), 28);  // the calendar read the Tab
  };

  // The remark, entered with F5: its first row is screen row 3 from column 4.
  const std::vector<int> remark = {key::F(5)};
  checks[{"COMMENTS", "Arrows"}] = [remark] {
    const platform::CellBuffer down = Sheet(Then(remark, {key::kDown, key::kRight, key::kRight}));
    EXPECT_EQ(CursorRemarkRow(down), 2);
    EXPECT_EQ(CursorColumn(down), 3);
    std::vector<int> keys = remark;
    keys.insert(keys.end(), 75, key::kRight);  // off the end of row 1: on to row 2
    const platform::CellBuffer run_on = Sheet(keys);
    EXPECT_EQ(CursorRemarkRow(run_on), 2);
    EXPECT_EQ(CursorColumn(run_on), 1);
    const platform::CellBuffer back = Sheet(Then(keys, {key::kLeft}));  // and back to row 1
    EXPECT_EQ(CursorRemarkRow(back), 1);
    EXPECT_EQ(CursorColumn(back), 75);
  };
  checks[{"COMMENTS", "Enter"}] = [remark] {
    const platform::CellBuffer sheet = Sheet(Then(Typed(remark, "AB"), {key::kEnter}));
    EXPECT_EQ(CursorRemarkRow(sheet), 2);
    EXPECT_EQ(CursorColumn(sheet), 1);
  };
  checks[{"COMMENTS", "Ctrl-Left, -Right"}] = [remark] {
    const std::vector<int> words = Typed(remark, "ONE TWO THREE");
    EXPECT_EQ(CursorColumn(Sheet(Then(words, {key::kCtrlLeft}))), 9);
    EXPECT_EQ(CursorColumn(Sheet(Then(words, {key::kCtrlLeft, key::kCtrlLeft}))), 5);
    EXPECT_EQ(CursorColumn(Sheet(Then(words, {key::kCtrlLeft, key::kCtrlLeft, key::kCtrlRight}))),
              9);
  };
  checks[{"COMMENTS", "Tab, Shift-Tab"}] = [remark] {
    EXPECT_EQ(CursorColumn(Sheet(Then(remark, {key::kTab}))), 11);
    EXPECT_EQ(CursorColumn(Sheet(Then(remark, {key::kTab, key::kTab}))), 21);
    EXPECT_EQ(CursorColumn(Sheet(Then(remark, {key::kTab, key::kTab, key::kShiftTab}))), 11);
  };
  checks[{"COMMENTS", "Home, End"}] = [remark] {
    const std::vector<int> text = Then(Typed(Then(remark, {key::kTab}), "NOTE"), {key::kLeft});
    // The day sheet takes these keys itself: the remark is entered afresh,
    // its text kept.
    for (int go : {key::kHome, key::kEnd}) {
      const platform::CellBuffer sheet = Sheet(Then(text, {go}));
      EXPECT_EQ(CursorRemarkRow(sheet), 1);
      EXPECT_EQ(CursorColumn(sheet), 1);
      EXPECT_EQ(RemarkRow(sheet, 1), Padded("          NOTE", 75));
    }
  };
  checks[{"COMMENTS", "Backspace, Del"}] = [remark] {
    EXPECT_EQ(RemarkRow(Sheet(Then(Typed(remark, "NOTES"), {key::kBackspace})), 1),
              Padded("NOTE", 75));
    EXPECT_EQ(
        RemarkRow(Sheet(Then(Typed(remark, "NOTES"), {key::kLeft, key::kLeft, key::kDel})), 1),
        Padded("NOTS", 75));
  };
  checks[{"COMMENTS", "Ins"}] = [remark] {
    const std::vector<int> gap = Then(Typed(remark, "NTE"), {key::kLeft, key::kLeft});
    EXPECT_EQ(RemarkRow(Sheet(Typed(gap, "O")), 1), Padded("NOE", 75));
    const platform::CellBuffer inserted = Sheet(Typed(Then(gap, {key::kIns}), "O"));
    EXPECT_EQ(RemarkRow(inserted, 1), Padded("NOTE", 75));
    EXPECT_EQ(inserted.cursor.shape, platform::CursorShape::kHalfBlock);
    EXPECT_EQ(Sheet(gap).cursor.shape, platform::CursorShape::kUnderline);
  };
  checks[{"COMMENTS", "Ctrl-End"}] = [remark] {
    std::vector<int> keys = Typed(Then(Typed(remark, "FIRST"), {key::kEnter}), "SECOND");
    keys = Then(keys, {key::kUp, key::kCtrlEnd});  // on row 1, column 7
    const platform::CellBuffer sheet = Sheet(keys);
    EXPECT_EQ(RemarkRow(sheet, 1), Padded("FIRST", 75));
    EXPECT_EQ(RemarkRow(sheet, 2), Padded("", 75));
  };
  checks[{"COMMENTS", "Shift-keypad +"}] = [remark] {
    std::vector<int> keys = Then(Typed(remark, "AB"), {key::kEnter, key::kShiftPadPlus,
                                                       key::kShiftPadPlus});
    EXPECT_EQ(RemarkRow(Sheet(keys), 2), Padded("AB", 75));
    EXPECT_TRUE(ParserReads("\x04", key::kShiftPadPlus));  // Ctrl-D
  };
  checks[{"COMMENTS", "Esc"}] = [remark] {
    const platform::CellBuffer once = Sheet(Then(Typed(remark, "NOTE"), {key::kEsc}));
    EXPECT_EQ(RemarkRow(once, 1), Padded("", 75));
    EXPECT_EQ(CursorRemarkRow(once), 1);
    const platform::CellBuffer twice = Sheet(Then(Typed(remark, "NOTE"), {key::kEsc, key::kEsc}));
    EXPECT_NE(CursorSlot(twice), 0);  // back on the lines
  };
  checks[{"COMMENTS", "F10"}] = [remark] {
    const platform::CellBuffer sheet = Sheet(Then(Typed(remark, "NOTE"), {key::F(10)}));
    EXPECT_EQ(CursorSlot(sheet), kNowSlot);
    EXPECT_EQ(RemarkRow(sheet, 1), Padded("NOTE", 75));
    ProgramHarness harness;
    EXPECT_TRUE(SavedAfter(Then(Typed(remark, "NOTE"), {key::F(10), key::kCtrlEnter}), harness));
    EXPECT_TRUE(HasText(harness.Bytes("QUENDARO.MEM"), "NOTE"));
  };
  checks[{"COMMENTS", "Ctrl-Enter"}] = [remark] {
    ProgramHarness saved;
    EXPECT_TRUE(SavedAfter(Then(Typed(remark, "NOTE"), {key::kCtrlEnter}), saved));
    EXPECT_TRUE(HasText(saved.Bytes("QUENDARO.MEM"), "NOTE"));
    ProgramHarness left;  // and the line's second key: Ctrl-Esc
    EXPECT_FALSE(SavedAfter(Then(Typed(remark, "NOTE"), {key::kCtrlEsc}), left));
    EXPECT_FALSE(HasText(left.Bytes("QUENDARO.MEM"), "NOTE"));
  };
  return checks;
}

TEST(HelpKeys, EveryKeyLineOfEveryTopicDoesWhatItSays) {
  const std::string file = ShippedHelpFile();
  ASSERT_TRUE(file.starts_with("QUENDARO HELP")) << "QUENDARO.HLP not found";
  const std::vector<KeyLine> lines = KeyLines(file);
  ASSERT_FALSE(lines.empty());
  auto checks = Checks();
  std::set<std::pair<std::string, std::string>> used;
  for (const KeyLine& line : lines) {
    SCOPED_TRACE("@" + line.topic + ":" + line.line);
    auto found = checks.find({line.topic, line.keys});
    if (found == checks.end()) {
      ADD_FAILURE() << "no check for this help line";
      continue;
    }
    used.insert(found->first);
    found->second();
  }
  for (const auto& [name, check] : checks) {
    EXPECT_TRUE(used.count(name)) << "@" << name.first << " has no line for " << name.second;
  }
}

TEST(HelpKeys, F1ShowsTheTopicOfThePlace) {
  struct Case {
    std::vector<int> keys;  // to the place, then F1
    const char* title;
  } const cases[] = {
      {{' ', key::F(1)}, "THE CALENDAR"},
      {{' ', key::kEnter, key::F(1)}, "THE DAY SHEET"},
      {{' ', key::kEnter, key::F(5), key::F(1)}, "THE REMARK"},
  };
  for (const Case& c : cases) {
    ProgramHarness harness;
    harness.help_files.files["QUENDARO.HLP"] = ShippedHelpFile();
    const RunResult run = harness.Run(c.keys);
    bool shown = false;
    for (const platform::CellBuffer& frame : run.frames) {
      for (int row = 1; row <= 25; ++row) {
        if (Row(frame, row).find(c.title) != std::string::npos) shown = true;
      }
    }
    EXPECT_TRUE(shown) << c.title;
  }
}

}  // namespace
}  // namespace program_tests
