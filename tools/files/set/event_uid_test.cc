#include "tools/files/set/event_uid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include "platform/files/file_services_posix.h"
#include "shell/values.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using testing::ReadText;
using testing::ScratchDirectory;
using testing::WriteText;

TEST(EventUidTest, NamesTheDateAndHalfHourAndReadsBack) {
  const std::string id = "3f2a9c0d5e7b1146";
  const std::int32_t christmas = quendaro::DAYNUM_OF(12, 24, 2030);
  EXPECT_EQ(LineUid(id, christmas, 20), "20301224T0930-3f2a9c0d5e7b1146@quendaro");
  EXPECT_EQ(LineUid(id, christmas, 1), "20301224T0000-3f2a9c0d5e7b1146@quendaro");
  EXPECT_EQ(LineUid(id, christmas, 48), "20301224T2330-3f2a9c0d5e7b1146@quendaro");
  EXPECT_EQ(RemarkUid(id, christmas), "20301224-remark-3f2a9c0d5e7b1146@quendaro");
  for (int slot = 1; slot <= 48; ++slot) {
    EXPECT_EQ(ParseOwnUid(id, LineUid(id, christmas, slot)), (OwnEvent{christmas, slot}));
  }
  EXPECT_EQ(ParseOwnUid(id, RemarkUid(id, christmas)), (OwnEvent{christmas, 0}));
  EXPECT_EQ(ParseOwnUid(id, LineUid(id, quendaro::kFirstDaynum, 1)),
            (OwnEvent{quendaro::kFirstDaynum, 1}));
  EXPECT_EQ(ParseOwnUid(id, LineUid(id, quendaro::kLastDaynum, 48)),
            (OwnEvent{quendaro::kLastDaynum, 48}));
}

TEST(EventUidTest, TheDateTableAgreesWithTheCalendarOnEveryDay) {
  char text[9];
  for (std::int32_t date = quendaro::kFirstDaynum; date <= quendaro::kLastDaynum; ++date) {
    char want[16];
    std::snprintf(want, sizeof want, "%04d%02d%02d", static_cast<int>(quendaro::YEAR_OF(date)),
                  static_cast<int>(quendaro::MONTH_OF(date)),
                  static_cast<int>(quendaro::DAY_OF(date)));
    BasicDateInto(date, text);
    ASSERT_STREQ(text, want) << "day number " << date;
  }
  BasicDateInto(quendaro::kLastDaynum + 1, text);
  EXPECT_STREQ(text, "21000101");
}

TEST(EventUidTest, RefusesWhatIsNotOneOfThisSetsUids) {
  const std::string id = "3f2a9c0d5e7b1146";
  const char* const foreign[] = {
      "20301224T0930-0000000000000000@quendaro",  // another set
      "20301224T0930-3f2a9c0d5e7b1146@example.org",
      "20301224-19@quendaro",                      // the old form, without an identity
      "20301224T0945-3f2a9c0d5e7b1146@quendaro",  // not on the half hour
      "20301224T2400-3f2a9c0d5e7b1146@quendaro",
      "20300431T0930-3f2a9c0d5e7b1146@quendaro",  // no such date
      "17991231T0930-3f2a9c0d5e7b1146@quendaro",  // before the calendar
      "21000101T0000-3f2a9c0d5e7b1146@quendaro",  // after it
      "20301224-notes-3f2a9c0d5e7b1146@quendaro",
      "2030122xT0930-3f2a9c0d5e7b1146@quendaro",
      "-3f2a9c0d5e7b1146@quendaro",
      "",
  };
  for (const char* uid : foreign) EXPECT_EQ(ParseOwnUid(id, uid), std::nullopt) << uid;
}

TEST(EventUidTest, TheIdentityIsMadeOnceAndKept) {
  ScratchDirectory one, two;
  platform::PosixFileServices files;
  EXPECT_TRUE(ReadSetIdentity(files, one.path(), /*may_create=*/false).from_path);
  const SetIdentity first = ReadSetIdentity(files, one.path(), /*may_create=*/true);
  ASSERT_TRUE(first.problem.empty()) << first.problem;
  EXPECT_FALSE(first.from_path);
  EXPECT_EQ(first.digits.size(), 16u);
  EXPECT_EQ(ReadText(one / kSetIdentityName), first.digits + "\n");
  EXPECT_EQ(ReadSetIdentity(files, one.path(), true).digits, first.digits);
  EXPECT_EQ(ReadSetIdentity(files, one.path(), false).digits, first.digits);
  // Another set gets another identity.
  EXPECT_NE(ReadSetIdentity(files, two.path(), true).digits, first.digits);
}

TEST(EventUidTest, ABadIdentityFileIsReportedAndLeftAlone) {
  const char* const bad[] = {"", "3f2a9c0d5e7b1146", "3F2A9C0D5E7B1146\n", "3f2a9c0d5e7b114\n",
                             "3f2a9c0d5e7b1146\nmore\n", "zzzzzzzzzzzzzzzz\n"};
  for (const char* text : bad) {
    ScratchDirectory dir;
    WriteText(dir / kSetIdentityName, text);
    platform::PosixFileServices files;
    const SetIdentity identity = ReadSetIdentity(files, dir.path(), true);
    EXPECT_FALSE(identity.problem.empty()) << text;
    EXPECT_TRUE(identity.digits.empty()) << text;
    EXPECT_EQ(ReadText(dir / kSetIdentityName), text);
  }
}

TEST(EventUidTest, ADirectoryThatTakesNoFileUsesTheDigestOfItsPath) {
  // No one, root included, can make a file in /proc/1.
  platform::PosixFileServices files;
  const SetIdentity first = ReadSetIdentity(files, "/proc/1", true);
  const SetIdentity again = ReadSetIdentity(files, "/proc/1", true);
  EXPECT_TRUE(first.from_path);
  EXPECT_TRUE(first.problem.empty()) << first.problem;
  EXPECT_EQ(first.digits, again.digits);
  EXPECT_EQ(first.digits.size(), 16u);
  EXPECT_NE(first.digits, ReadSetIdentity(files, "/proc/self", true).digits);
}

}  // namespace
}  // namespace tools
