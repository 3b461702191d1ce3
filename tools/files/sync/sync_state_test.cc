#include "tools/files/sync/sync_state.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

SyncState Sample() {
  SyncState state;
  state.vdir = "/home/me/cal\twith tab%";
  state.entries.push_back({"20301224T0900-0123456789abcdef@quendaro", 84002, 19, true,
                           0x0123456789abcdefull, "20301224T0900.ics", 252,
                           1798148062455255600, 10953812, 0xfedcba9876543210ull});
  state.entries.push_back({"phone\tuid\n%", 84002, 0, false, 0, "", 0, 0, 0, 0});
  return state;
}

TEST(SyncState, ComesBackAsItWasWritten) {
  const SyncState state = Sample();
  SyncState back;
  std::string problem;
  ASSERT_TRUE(ParseSyncState(FormatSyncState(state), &back, &problem)) << problem;
  EXPECT_EQ(back, state);
  ASSERT_TRUE(ParseSyncState(FormatSyncState({"/v", {}, 0, 0, ""}), &back, &problem)) << problem;
  EXPECT_TRUE(back.entries.empty());
}

TEST(SyncState, DamageIsNamedWithItsLine) {
  const std::string whole = FormatSyncState(Sample());
  const std::size_t third = whole.find('\n', whole.find('\n') + 1) + 1;  // first item line
  const std::string item = whole.substr(third, whole.find('\n', third) - third);
  auto with_item = [&](const std::string& line) {
    return whole.substr(0, third) + line + whole.substr(third + item.size());
  };
  auto counted = [](std::string text, int items) {
    return text.replace(text.rfind("end "), std::string::npos, "end " + std::to_string(items) + "\n");
  };
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"", "it does not end with a whole line (cut short?)"},
      {whole.substr(0, whole.size() - 4), "it does not end with a whole line (cut short?)"},
      {"quendaro sync state 3\nvdir /v\nend 0\n",
       "line 1: it does not begin with 'quendaro sync state 2'"},
      {"quendaro sync state 1\nend 0\n", "line 2: it does not name the vdir"},
      {whole.substr(0, whole.rfind("end")) + "end 3\n",
       "line 5: 'end 2' expected (the file is cut short or has lost lines)"},
      {whole.substr(0, whole.rfind("end")),
       "line 4: 'end 1' expected (the file is cut short or has lost lines)"},
      {with_item(item + "\tmore"), "line 3: the item has 11 fields, not 10"},
      {with_item("\t" + item.substr(item.find('\t') + 1)), "line 3: the item has no UID"},
      {with_item(item.substr(0, item.find('\t')) + "\t0" + item.substr(item.find("\t19"))),
       "line 3: the item has no day number"},
      {with_item(item.substr(0, item.find("\t19")) + "\t49" + item.substr(item.find("\t1\t"))),
       "line 3: the item has no slot 0-48"},
      {with_item(item.substr(0, item.find("20301224T0900.ics")) + "../x.ics" +
                 item.substr(item.find("\t252"))),
       "line 3: the item has a file name that cannot be in the vdir"},
      {with_item(item.substr(0, item.find("\t252")) + "\t-1" + item.substr(item.find("\t1798"))),
       "line 3: the item has no file size, time and inode"},
      {with_item(item.substr(0, item.size() - 1) + "g"), "line 3: the item has no remote digest"},
      {counted(with_item(item + "\n" + item), 3), "line 4: the UID is on an earlier line too"},
      // Whichever fault comes first is the one named.
      {counted(with_item(item + "\n" + item + "\nbroken"), 4),
       "line 4: the UID is on an earlier line too"},
      {counted(with_item(item + "\nbroken\n" + item), 4), "line 4: the item has 1 fields, not 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SyncState state;
    std::string problem;
    EXPECT_FALSE(ParseSyncState(c.text, &state, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(SyncState, LinesJoinToTheWholeText) {
  const SyncState state = Sample();
  std::vector<std::string> lines;
  ASSERT_TRUE(FormatSyncStateLines(state, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }));
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // one line each, with its line feed
    joined += line;
  }
  EXPECT_EQ(joined, FormatSyncState(state));
  EXPECT_EQ(lines.size(), 5u);
  int given = 0;
  EXPECT_FALSE(FormatSyncStateLines(state, [&given](std::string_view) { return ++given < 2; }));
  EXPECT_EQ(given, 2);
}

}  // namespace
}  // namespace tools
