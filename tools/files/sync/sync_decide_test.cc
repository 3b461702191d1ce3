#include "tools/files/sync/sync_decide.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(SyncDecide, EveryStandingOfBothSides) {
  struct Case {
    Here here;
    There there;
    bool equal;
    Action both, local, remote;  // the action under each preference
    bool conflict;
  };
  constexpr Action W = Action::kWriteThere, D = Action::kDeleteThere, T = Action::kWriteHere,
                   B = Action::kBlankHere, K = Action::kKeepBoth, F = Action::kForget,
                   R = Action::kRecord, N = Action::kNothing;
  const Case cases[] = {
      {Here::kSame, There::kSame, true, N, N, N, false},
      {Here::kSame, There::kChanged, false, T, T, T, false},
      {Here::kSame, There::kDeleted, false, B, B, B, false},
      {Here::kChanged, There::kSame, false, W, W, W, false},
      {Here::kChanged, There::kChanged, false, K, W, T, true},
      {Here::kChanged, There::kChanged, true, R, R, R, false},  // changed alike: no conflict
      {Here::kChanged, There::kDeleted, false, W, W, B, true},
      {Here::kBlanked, There::kSame, false, D, D, D, false},
      {Here::kBlanked, There::kChanged, false, T, D, T, true},
      {Here::kBlanked, There::kDeleted, false, F, F, F, false},
      {Here::kNew, There::kAbsent, false, W, W, W, false},
      {Here::kNew, There::kNew, false, K, W, T, true},
      {Here::kNew, There::kNew, true, R, R, R, false},  // a state file lost: values alike
      {Here::kAbsent, There::kNew, false, T, T, T, false},
      {Here::kAbsent, There::kChanged, false, T, T, T, false},  // kept in the vdir only
      {Here::kAbsent, There::kSame, false, N, N, N, false},
      {Here::kAbsent, There::kDeleted, false, F, F, F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.here) << "/" << static_cast<int>(c.there)
                                    << (c.equal ? " equal" : ""));
    const std::pair<Prefer, Action> preferences[] = {
        {Prefer::kBoth, c.both}, {Prefer::kLocal, c.local}, {Prefer::kRemote, c.remote}};
    for (const auto& [prefer, action] : preferences) {
      const Decision d = Decide(c.here, c.there, c.equal, prefer);
      EXPECT_EQ(ActionName(d.action), std::string(ActionName(action)));
      EXPECT_EQ(d.conflict, c.conflict);
    }
  }
}

}  // namespace
}  // namespace tools
