// agenda, search and remind over real small file sets: spans and remarks as
// people read them, the line for scripts and its escaping, the ranges, the
// matching, the reminder window across midnight, the exit statuses, and a
// save that comes between the reads.
#include "tools/files/day_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using ::testing::HasSubstr;
using testing::Line;
using testing::RemarkOf;
using testing::ScratchDirectory;

// The locale's date form is the C locale's in these tests.
class CLocale : public ::testing::Environment {
 public:
  // LC_ALL outranks the other locale variables, and the 1 replaces a value the shell may have set,
  // so the headings come out alike on each machine.
  void SetUp() override { setenv("LC_ALL", "C", 1); }
};
// Registered while the globals are set up, hence before the first test runs; GoogleTest owns the
// object and deletes it.
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new CLocale);

struct Ran {
  // Stays -1 when no command ran, which none of the expected exit statuses equals.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs one command as the shell would, from the parsing of its words to its exit status, with a
// fixed clock in place of the real one. Words that do not parse give kExitError, the parser's
// message and no output. `services` lets a test put its own file services under the command;
// without it the POSIX ones are used.
Ran RunCommand(const std::string& dir, std::vector<std::string> args,
               platform::LocalDateTime now = {2026, 12, 24, 8, 45, 0, 0},
               DayPath path = DayPath::kChoose, platform::FileServices* services = nullptr,
               bool colour = false) {
  // The directory goes in front of the command's own words, so a test's `--` cannot turn -C into
  // plain text.
  args.insert(args.begin(), {"-C", dir});
  Options options;
  Ran run;
  if (!ParseCommandLine(args, &options, &run.err)) {
    run.status = kExitError;
    return run;
  }
  platform::PosixFileServices posix;
  platform::FileServices& files = services ? *services : posix;
  platform::FixedClock clock(now);
  Results results;
  const Printing printing{colour, path};
  switch (options.command) {
    case Command::kAgenda:
      run.status = RunAgenda(files, clock, options, printing, &results, &run.err);
      break;
    case Command::kSearch:
      run.status = RunSearch(files, clock, options, printing, &results, &run.err);
      break;
    case Command::kRemind:
      run.status = RunRemind(files, clock, options, printing, &results, &run.err);
      break;
    default:
      ADD_FAILURE() << "not a day command";
  }
  // These Results have no function to pass text on to, so everything printed is still in text()
  // after Finish.
  results.Finish();
  run.out = results.text();
  return run;
}

// The day number the sample days count from: kEve + 1 is Friday the 25th.
const std::int32_t kEve = quendaro::DAYNUM_OF(12, 24, 2026);

// Thursday 24 December 2026: a meeting over three half hours, the same text
// again after a gap, two different texts side by side, the last half hour,
// a two-row remark; Friday: a line at midnight; Saturday: only a remark.
std::vector<Day> Christmas() {
  Day eve = BlankDay(kEve);
  // Slots count from 1 and the array from 0. Slot 19 starts at 18 / 2 = 9:00 and slot 21 ends at
  // 10:30; slot 22 stays blank, so the same text in slot 23 has to show as a span of its own from
  // 11:00.
  for (int slot : {19, 20, 21}) eve.lines[slot - 1] = Line("Team meeting");
  eve.lines[23 - 1] = Line("Team meeting");
  eve.lines[25 - 1] = Line("Lunch \\ Ann");
  // Stored texts are in code page 437, where 0x82 is é and 0x81 is ü; the tests expect them back
  // as UTF-8.
  eve.lines[26 - 1] = Line("Caf\x82 M\x81ller");
  // The last slot, whose end must read 24:00 and not 00:00.
  eve.lines[48 - 1] = Line("Late call");
  // The 12 characters of the first text and 63 blanks fill a row of 75, so "and a tree" begins the
  // second row.
  eve.remark = RemarkOf(std::string("Buy presents") + std::string(63, ' ') + "and a tree");
  Day christmas = BlankDay(kEve + 1);
  christmas.lines[0] = Line("Midnight mass");
  Day boxing = BlankDay(kEve + 2);
  boxing.remark = RemarkOf("Rest");
  // The fourth day, the 27th, has neither lines nor remark, for the tests of what is shown when
  // there is nothing.
  std::vector<Day> days = {eve, christmas, boxing, BlankDay(kEve + 3)};
  for (Day& day : days) {
    // For the 24th this gives 4 in the morning (slots 19, 20, 21 and 23) and 3 in the afternoon
    // (slots 25, 26 and 48).
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
  }
  return days;
}

// GoogleTest makes a new fixture for each test, so each starts from its own directory with the
// days of Christmas() saved in it.
class DayCommands : public ::testing::Test {
 protected:
  void SetUp() override { testing::SaveDays(dir_.path(), Christmas()); }
  Ran Command(std::vector<std::string> args,
              platform::LocalDateTime now = {2026, 12, 24, 8, 45, 0, 0}) {
    return RunCommand(dir_.path(), std::move(args), now);
  }
  ScratchDirectory dir_;
};

TEST_F(DayCommands, AgendaShowsSpansAndTheRemarkUnderADayHeading) {
  // Four days are asked for, but the blank 27th gets no heading. The 24th shows that equal
  // neighbouring lines join into one span, while a gap or another text starts a new one.
  const Ran run = Command({"agenda", "--days", "4"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            "Thursday 12/24/26 \u00b7 THURSDAY, DEC 24,2026\n"
            "  09:00\u201310:30  Team meeting\n"
            "  11:00\u201311:30  Team meeting\n"
            "  12:00\u201312:30  Lunch \\ Ann\n"
            "  12:30\u201313:00  Caf\u00e9 M\u00fcller\n"
            "  23:30\u201324:00  Late call\n"
            "  Remark: Buy presents\n"
            "          and a tree\n"
            "Friday 12/25/26 \u00b7 FRIDAY, DEC 25,2026\n"
            "  00:00\u201300:30  Midnight mass\n"
            "Saturday 12/26/26 \u00b7 SATURDAY, DEC 26,2026\n"
            "  Remark: Rest\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(DayCommands, AgendaOnATerminalIsInTheDaySheetsColours) {
  // The date is named in full, so the clock can stay at its default value.
  const Ran run =
      RunCommand(dir_.path(), {"agenda", "2026-12-25"}, {}, DayPath::kChoose, nullptr, true);
  // The codes are the terminal's colour sequences: bright white on red for the heading, bright
  // yellow on red for the time and bright white on magenta for the text. Each coloured piece ends
  // with a reset, and the blanks between pieces stay uncoloured.
  EXPECT_EQ(run.out,
            "\x1b[0;97;41mFriday 12/25/26 \u00b7 FRIDAY, DEC 25,2026\x1b[0m\n"
            "  \x1b[0;93;41m00:00\u201300:30\x1b[0m  \x1b[0;97;45mMidnight mass\x1b[0m\n");
  // A remark has its own pair, bright yellow on blue, and its label is left plain.
  EXPECT_THAT(
      RunCommand(dir_.path(), {"agenda", "2026-12-26"}, {}, DayPath::kChoose, nullptr, true).out,
      HasSubstr("  Remark: \x1b[0;93;44mRest\x1b[0m\n"));
}

TEST_F(DayCommands, AgendaSaysSoWhenTheDaysAreEmpty) {
  // One day is named by its heading, a range by its two dates in ISO form.
  EXPECT_EQ(Command({"agenda", "2026-12-27"}).out,
            "Nothing on Sunday 12/27/26 \u00b7 SUNDAY, DEC 27,2026\n");
  EXPECT_EQ(Command({"agenda", "--from", "2030-01-01", "--to", "2030-01-05"}).out,
            "Nothing from 2030-01-01 to 2030-01-05\n");
  // A script gets no sentence about empty days, just no lines, and the status is still 0.
  const Ran quiet = Command({"agenda", "2030-01-01", "--format", "tsv"});
  EXPECT_EQ(quiet.status, kExitOk);
  EXPECT_EQ(quiet.out, "");
}

TEST_F(DayCommands, FormatsForScriptsEscapeTheirTexts) {
  struct Case {
    std::string format;
    std::string first_day;  // the lines of 24 December
  };
  // Each event must stay on one line, so a backslash in a text is doubled and the break between
  // the rows of a remark becomes a backslash and an n. A remark has no times: its start and end
  // are empty, which leaves two empty columns in tsv and a leading blank with "{start} {text}". In
  // the last format \t stands for a tab and {{ for a brace.
  const Case cases[] = {
      {"tsv",
       "2026-12-24\t09:00\t10:30\tline\tTeam meeting\n"
       "2026-12-24\t11:00\t11:30\tline\tTeam meeting\n"
       "2026-12-24\t12:00\t12:30\tline\tLunch \\\\ Ann\n"
       "2026-12-24\t12:30\t13:00\tline\tCaf\u00e9 M\u00fcller\n"
       "2026-12-24\t23:30\t24:00\tline\tLate call\n"
       "2026-12-24\t\t\tremark\tBuy presents\\nand a tree\n"},
      {"{start} {text}",
       "09:00 Team meeting\n11:00 Team meeting\n12:00 Lunch \\\\ Ann\n12:30 Caf\u00e9 M\u00fcller\n"
       "23:30 Late call\n Buy presents\\nand a tree\n"},
      {"{weekday}\\t{kind}:{end} {{x}",
       "THURSDAY\tline:10:30 {x}\nTHURSDAY\tline:11:30 {x}\nTHURSDAY\tline:12:30 {x}\n"
       "THURSDAY\tline:13:00 {x}\nTHURSDAY\tline:24:00 {x}\nTHURSDAY\tremark: {x}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Ran run = Command({"agenda", "--format", c.format});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, c.first_day);
  }
  // A brace left open, an unknown name and an empty format. The empty one has to be refused,
  // because EventFormatOf takes an empty `event_format` to mean output for people.
  for (const std::string bad : {"{date", "{when}", ""}) {
    SCOPED_TRACE(bad);
    const Ran run = Command({"agenda", "--format", bad});
    EXPECT_EQ(run.status, kExitError);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("format"));
  }
}

TEST_F(DayCommands, RangesOfTheAgenda) {
  struct Case {
    std::vector<std::string> args;
    platform::LocalDateTime now;
    int status;
    std::string dates;  // the days shown, by their tsv dates, or a piece of the error
  };
  const platform::LocalDateTime eve{2026, 12, 24, 8, 45, 0, 0};
  const Case cases[] = {
      {{"agenda"}, eve, kExitOk, "2026-12-24"},
      {{"agenda"}, {2026, 12, 25, 0, 0, 0, 0}, kExitOk, "2026-12-25"},
      {{"agenda", "tomorrow"}, eve, kExitOk, "2026-12-25"},
      {{"agenda", "yesterday", "--days", "2"},
       {2026, 12, 25, 9, 0, 0, 0},
       kExitOk,
       "2026-12-24 2026-12-25"},
      {{"agenda", "--days", "3"}, eve, kExitOk, "2026-12-24 2026-12-25 2026-12-26"},
      {{"agenda", "--from", "2026-12-25", "--to", "2026-12-31"},
       eve,
       kExitOk,
       "2026-12-25 2026-12-26"},
      {{"agenda", "--to", "2026-12-25"}, eve, kExitOk, "2026-12-24 2026-12-25"},
      {{"agenda", "2099-12-31", "--days", "5"}, eve, kExitOk, ""},
      {{"agenda", "--from", "2026-12-25", "--to", "2026-12-24"}, eve, kExitError, "lies before"},
      // The one language of dates: days from today, weekdays, months.
      {{"agenda", "+1"}, eve, kExitOk, "2026-12-25"},
      {{"agenda", "-1", "--days", "3"}, {2026, 12, 25, 9, 0, 0, 0}, kExitOk,
       "2026-12-24 2026-12-25 2026-12-26"},
      {{"agenda", "fri"}, eve, kExitOk, "2026-12-25"},
      {{"agenda", "thursday"}, {2026, 12, 17, 9, 0, 0, 0}, kExitOk, "2026-12-24"},
      {{"agenda", "2026-12"}, eve, kExitOk, "2026-12-24 2026-12-25 2026-12-26"},
      {{"agenda", "--from", "2026-12"}, eve, kExitOk, "2026-12-24 2026-12-25 2026-12-26"},
      {{"agenda", "2026-12", "--days", "24"}, eve, kExitOk, "2026-12-24"},
      {{"agenda", "--from", "2026-11", "--to", "2026-12"}, eve, kExitOk,
       "2026-12-24 2026-12-25 2026-12-26"},
      {{"agenda", "--from", "-30", "--to", "+1"}, eve, kExitOk, "2026-12-24 2026-12-25"},
      {{"agenda", "2027-01"}, eve, kExitOk, ""},
      {{"agenda", "2026-02-29"}, eve, kExitError, "no date"},
      {{"agenda", "2027-02-30"}, eve, kExitError, "no date"},
      {{"agenda", "2100-01-01"}, eve, kExitError, "no date"},
      {{"agenda", "--to", "2100-01"}, eve, kExitError, "no date"},
      {{"agenda", "someday"}, eve, kExitError, "see DATES in quendaro-files(1)"},
      {{"agenda", "1800-12-31"}, eve, kExitError, "no date"},
      {{"agenda", "24.12.2026"}, eve, kExitError, "no date"},
      {{"agenda", "--days", "0"}, eve, kExitError, "--days needs"},
      {{"agenda", "--days", "3", "--to", "2026-12-30"}, eve, kExitError, "not both"},
      {{"agenda", "2026-12-24", "--from", "2026-12-24"}, eve, kExitError, "not both"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "{date}"});
    const Ran run = Command(args, c.now);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != kExitOk) {
      EXPECT_THAT(run.err, HasSubstr(c.dates));
      continue;
    }
    std::string dates;
    std::string last;
    for (std::size_t at = 0; at < run.out.size();) {
      const std::size_t end = run.out.find('\n', at);
      const std::string date = run.out.substr(at, end - at);
      if (date != last) dates += (dates.empty() ? "" : " ") + date;
      last = date;
      at = end + 1;
    }
    EXPECT_EQ(dates, c.dates);
  }
}

TEST_F(DayCommands, SearchFindsLinesAndRemarksInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"search", "MEETING"},
       kExitOk,
       "2026-12-24  09:00\u201310:30  Team meeting\n2026-12-24  11:00\u201311:30  Team meeting\n"},
      {{"search", "caf\u00c9 m\u00dcLLER"},
       kExitOk,
       "2026-12-24  12:30\u201313:00  Caf\u00e9 M\u00fcller\n"},
      {{"search", "TREE"}, kExitOk, "2026-12-24  remark       Buy presents / and a tree\n"},
      {{"search", "\\"}, kExitOk, "2026-12-24  12:00\u201312:30  Lunch \\ Ann\n"},
      {{"search", "--regex", "^m.*s$|^r"},
       kExitOk,
       "2026-12-25  00:00\u201300:30  Midnight mass\n2026-12-26  remark       Rest\n"},
      {{"search", "--regex", "m.ller"},
       kExitOk,
       "2026-12-24  12:30\u201313:00  Caf\u00e9 M\u00fcller\n"},
      {{"search", "--regex", "presents.*tree"},
       kExitOk,
       "2026-12-24  remark       Buy presents / and a tree\n"},
      {{"search", "e", "--from", "2026-12-25", "--to", "2026-12-25"},
       kExitOk,
       ""},  // "Midnight mass" has no e
      {{"search", "a", "--from", "2026-12-25", "--to", "2026-12-25"},
       kExitOk,
       "2026-12-25  00:00\u201300:30  Midnight mass\n"},
      {{"search", "a", "--from", "fri", "--to", "+1"},
       kExitOk,
       "2026-12-25  00:00\u201300:30  Midnight mass\n"},
      {{"search", "rest", "--to", "2026-11"}, kExitProblems, ""},
      {{"search", "rest", "--from", "2026-12"}, kExitOk, "2026-12-26  remark       Rest\n"},
      {{"search", "--", "-x"}, kExitProblems, ""},
      {{"search", "meeting  "}, kExitProblems, ""},  // the blanks that pad a line are not text
      {{"search", "\u20ac"}, kExitProblems, ""},     // no stored text holds a euro sign
      {{"search", "nowhere"}, kExitProblems, ""},
      {{"search", "--regex", "("}, kExitError, ""},
      {{"search"}, kExitError, ""},
      {{"search", ""}, kExitError, ""},
      {{"search", "x", "--days", "2"}, kExitError, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Ran run = Command(c.args);
    if (c.out.empty() && c.status == kExitOk) {
      EXPECT_EQ(run.status, kExitProblems) << "'e' is in no line of that day";
      continue;
    }
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.status == kExitError) {
      EXPECT_NE(run.err, "");
    }
  }
}

TEST_F(DayCommands, RemindNamesWhatStartsInTheWindowOnceAcrossMidnight) {
  struct Case {
    platform::LocalDateTime now;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{2026, 12, 24, 8, 45, 0, 0}, {"remind"}, kExitOk, "09:00\u201310:30  Team meeting\n"},
      {{2026, 12, 24, 8, 44, 59, 0}, {"remind"}, kExitProblems, ""},  // 09:00 is 15 min 1 s away
      {{2026, 12, 24, 9, 0, 0, 0}, {"remind"}, kExitProblems, ""},    // named by the run before
      {{2026, 12, 24, 9, 10, 0, 0},
       {"remind", "--minutes", "30"},
       kExitProblems,
       ""},  // a span goes on
      {{2026, 12, 24, 9, 10, 0, 0},
       {"remind", "--minutes", "120"},
       kExitOk,
       "11:00\u201311:30  Team meeting\n"},
      {{2026, 12, 24, 11, 59, 0, 0},
       {"remind", "--minutes", "31"},
       kExitOk,
       "12:00\u201312:30  Lunch \\ Ann\n12:30\u201313:00  Caf\u00e9 M\u00fcller\n"},
      {{2026, 12, 24, 23, 20, 0, 0}, {"remind"}, kExitOk, "23:30\u201324:00  Late call\n"},
      {{2026, 12, 24, 23, 50, 0, 0},
       {"remind"},
       kExitOk,
       "2026-12-25 00:00\u201300:30  Midnight mass\n"},
      {{2026, 12, 24, 23, 50, 0, 0},
       {"remind", "--format", "tsv"},
       kExitOk,
       "2026-12-25\t00:00\t00:30\tline\tMidnight mass\n"},
      {{2026, 12, 23, 9, 0, 0, 0},
       {"remind", "--minutes", "1440", "--remarks-at", "off"},
       kExitOk,
       "2026-12-24 09:00\u201310:30  Team meeting\n"},
      // A remark starts at --remarks-at (08:00), named once as a line is.
      {{2026, 12, 23, 9, 0, 0, 0},
       {"remind", "--minutes", "1440"},
       kExitOk,
       "2026-12-24 remark       Buy presents / and a tree\n"
       "2026-12-24 09:00\u201310:30  Team meeting\n"},
      {{2026, 12, 24, 7, 45, 0, 0},
       {"remind"},
       kExitOk,
       "remark       Buy presents / and a tree\n"},
      {{2026, 12, 24, 7, 44, 59, 0}, {"remind"}, kExitProblems, ""},
      {{2026, 12, 24, 8, 0, 0, 0}, {"remind"}, kExitProblems, ""},  // named by the run before
      {{2026, 12, 24, 7, 45, 0, 0}, {"remind", "--remarks-at", "off"}, kExitProblems, ""},
      {{2026, 12, 26, 6, 30, 0, 0}, {"remind", "--remarks-at", "06:45"}, kExitOk,
       "remark       Rest\n"},
      {{2026, 12, 26, 6, 30, 0, 0},
       {"remind", "--remarks-at", "06:45", "--format", "{date} {kind} {text}"},
       kExitOk,
       "2026-12-26 remark Rest\n"},
      // The remark in time order among the lines, across midnight.
      {{2026, 12, 24, 23, 20, 0, 0},
       {"remind", "--remarks-at", "23:45", "--minutes", "45"},
       kExitOk,
       "23:30\u201324:00  Late call\nremark       Buy presents / and a tree\n"
       "2026-12-25 00:00\u201300:30  Midnight mass\n"},
      // A day without a remark (Christmas) names none.
      {{2026, 12, 25, 7, 50, 0, 0}, {"remind"}, kExitProblems, ""},
      {{2099, 12, 31, 23, 50, 0, 0}, {"remind", "--minutes", "60"}, kExitProblems, ""},
      {{2026, 12, 24, 8, 45, 0, 0}, {"remind", "--minutes", "10081"}, kExitError, ""},
      {{2026, 12, 24, 8, 45, 0, 0}, {"remind", "--from", "today"}, kExitError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now.hour) + ":" + std::to_string(c.now.minute) + " " +
                 c.args.back());
    const Ran run = Command(c.args, c.now);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// The two ways through the files must agree for short ranges and long ones alike. They are
// compared with each other and not with a fixed text, so the sample may change without touching
// this test.
TEST(DayCommandsFiles, LookingUpAndReadingThroughGiveTheSameDays) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  const std::string first = IsoDate(testing::kFirstDay);
  for (const int days : {1, 3, 69, 70, 400}) {
    SCOPED_TRACE(days);
    const std::vector<std::string> args = {"agenda",   first, "--days", std::to_string(days),
                                           "--format", "tsv"};
    const Ran looked_up = RunCommand(dir.path(), args, {}, DayPath::kLookUp);
    const Ran read_through = RunCommand(dir.path(), args, {}, DayPath::kSequential);
    EXPECT_EQ(looked_up.status, kExitOk) << looked_up.err;
    EXPECT_EQ(looked_up.out, read_through.out);
    // Without a path given the command chooses for itself, and its choice must not show in the
    // output.
    EXPECT_EQ(looked_up.out, RunCommand(dir.path(), args).out);
    // Two empty outputs would be equal as well, so this makes sure that there was something to
    // compare.
    EXPECT_NE(looked_up.out, "");
  }
}

TEST(DayCommandsFiles, SearchOnThreadsFindsWhatOneReadingFinds) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"search", "e"}, {"search", "--regex", "^[a-m]"}, {"search", "short"}}) {
    SCOPED_TRACE(args.back());
    const Ran looked_up = RunCommand(dir.path(), args, {}, DayPath::kLookUp);
    const Ran threaded = RunCommand(dir.path(), args, {}, DayPath::kThreaded);
    EXPECT_EQ(looked_up.status, kExitOk) << looked_up.err;
    EXPECT_EQ(threaded.status, kExitOk) << threaded.err;
    EXPECT_EQ(looked_up.out, threaded.out);
    EXPECT_NE(threaded.out, "");
  }
}

TEST(DayCommandsFiles, AKeyThatCannotBeTrustedIsPassedBy) {
  ScratchDirectory dir;
  std::vector<Day> days = Christmas();
  // Only the 25th is saved at first, so that the key read next knows this one day.
  testing::SaveDays(dir.path(), {days[1]});
  const std::string key = dir / kKeyName;
  const std::string old_key = testing::ReadText(key);
  // Adds the 24th and the 26th; writing `old_key` back later leaves the data file ahead of its key
  // by these two days.
  testing::SaveDays(dir.path(), {days[0], days[2]});
  const std::vector<std::string> args = {"agenda", "2026-12-24", "--days", "3", "--format", "tsv"};
  // Taken while the key is still whole, as the measure for the spoilt ones.
  const std::string want = RunCommand(dir.path(), args, {}, DayPath::kLookUp).out;
  EXPECT_THAT(want, HasSubstr("Team meeting"));
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  // Each case replaces or removes the entire key file, so none depends on what the case before it
  // left behind.
  const Case cases[] = {
      // A save cut off before its key entry: the key lacks two days.
      {"behind", [&] { testing::WriteText(key, old_key); }},
      {"missing", [&] { std::filesystem::remove(key); }},
      {"not a key", [&] { testing::WriteText(key, std::string(1024, 'x')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    // Looking up is asked for outright; otherwise the command might choose to read through and
    // never need the key.
    const Ran run = RunCommand(dir.path(), args, {}, DayPath::kLookUp);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, want);
  }
}

TEST(DayCommandsFiles, ReportsAMissingOrDamagedSetWithStatus2) {
  ScratchDirectory dir;
  // The directory is still empty here, which has to be an error and not an agenda without entries.
  Ran run = RunCommand(dir.path(), {"agenda"});
  EXPECT_EQ(run.status, kExitError);
  EXPECT_THAT(run.err, HasSubstr("no file set"));
  testing::PutSample(dir.path());
  // A data file cut short inside its slots.
  const std::string data = dir / kDataName;
  // The file loses its last 400 bytes. Each of the three commands must then name the data file and
  // point to check, with status 2 rather than the 1 that means nothing found.
  std::filesystem::resize_file(data, std::filesystem::file_size(data) - 400);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"search", "day"}, {"remind"}, {"agenda"}}) {
    SCOPED_TRACE(args.front());
    run = RunCommand(dir.path(), args);
    EXPECT_EQ(run.status, kExitError);
    EXPECT_THAT(run.err, HasSubstr("QUENDARO.DAT"));
    EXPECT_THAT(run.err, HasSubstr("check"));
  }
}

// The file services, with a save of the calendar's made once, after a
// number of reads of the data file.
class SaveBetweenReads : public platform::PosixFileServices {
 public:
  SaveBetweenReads(int after, std::function<void()> save) : after_(after), save_(std::move(save)) {}
  platform::IoResult ReadAt(platform::FileHandle handle, std::uint64_t offset, void* buffer,
                            std::size_t size) override {
    // The read is finished before the save runs, so the caller gets the old bytes and meets the
    // new ones at its next read.
    const platform::IoResult result = PosixFileServices::ReadAt(handle, offset, buffer, size);
    // Counts each ReadAt made through this object, whatever the handle. The counter goes on below
    // zero, so the save runs once at most.
    if (--after_ == 0) save_();
    return result;
  }

 private:
  int after_;
  std::function<void()> save_;
};

TEST(DayCommandsFiles, ASaveBetweenTheReadsIsNeverShownHalfDone) {
  // The save rewrites a day's lines and its remark together: a reading that
  // showed one new and the other old would be half a save.
  for (const DayPath path : {DayPath::kLookUp, DayPath::kSequential}) {
    // Puts the save after each of the first twelve reads in turn. When a reading needs fewer than
    // `after` reads, no save happens and the old day is shown whole, which passes too.
    for (int after = 1; after <= 12; ++after) {
      SCOPED_TRACE(std::to_string(after) +
                   (path == DayPath::kLookUp ? " look up" : " read through"));
      ScratchDirectory dir;
      std::vector<Day> days = Christmas();
      testing::SaveDays(dir.path(), days);
      // Two saves: the second takes the blocks the first freed, which held
      // the remark the reading may have found linked.
      Day interim = days[0];
      interim.remark = RemarkOf("Interim");
      // Index 18 is slot 19, the 9:00 line; line and remark change together in the second save, so
      // either one betrays which state was read.
      days[0].lines[18] = Line("Moved meeting");
      days[0].remark = RemarkOf("Moved too");
      // SaveDays is not handed `files`, so its own reads do not move the counter.
      SaveBetweenReads files(after, [&] { testing::SaveDays(dir.path(), {interim, days[0]}); });
      const Ran run = RunCommand(dir.path(), {"agenda", "--format", "tsv"},
                                 {2026, 12, 24, 8, 0, 0, 0}, path, &files);
      EXPECT_EQ(run.status, kExitOk) << run.err;
      const bool new_line = run.out.find("Moved meeting") != std::string::npos;
      const bool new_remark = run.out.find("Moved too") != std::string::npos;
      // Both new or both old is a whole save; one without the other is a mix of two.
      EXPECT_EQ(new_line, new_remark) << run.out;
    }
  }
}

TEST(DayCommandLine, TakesTheDayCommandsOptions) {
  Options options;
  std::string error;
  // Takes the value of an option both as the next word and after an equals sign.
  ASSERT_TRUE(ParseCommandLine({"search", "--regex", "x|y", "--from", "today", "--format=tsv"},
                               &options, &error))
      << error;
  EXPECT_EQ(options.command, Command::kSearch);
  EXPECT_EQ(options.pattern, "x|y");
  EXPECT_TRUE(options.regex);
  EXPECT_EQ(options.from, "today");
  EXPECT_EQ(options.event_format, "tsv");
  ASSERT_TRUE(ParseCommandLine({"remind", "--minutes", "90"}, &options, &error)) << error;
  EXPECT_EQ(options.minutes, 90);
  // The options of the day commands belong to them, export's --format to export.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"export", "--days", "2"},
                                             {"check", "--regex"},
                                             {"export", "--format", "tsv"},
                                             {"agenda", "-o", "x"},
                                             {"remind", "now"},
                                             {"agenda", "--minutes", "5"},
                                             {"remind", "--regex"}}) {
    // Reads the second word for the trace, so each row needs at least two.
    SCOPED_TRACE(args.front() + " " + args[1]);
    EXPECT_FALSE(ParseCommandLine(args, &options, &error));
    EXPECT_NE(error, "");
  }
}

}  // namespace
}  // namespace tools
