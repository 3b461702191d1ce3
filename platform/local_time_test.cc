#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/zone_override.h"

namespace platform {
namespace {

// Runs the conversions with this machine's zone set to Europe/Berlin.
class LocalTimeInBerlin : public ::testing::Test {
 protected:
  void SetUp() override { zone_.emplace("Europe/Berlin"); }
  void TearDown() override { zone_.reset(); }

 private:
  std::optional<ZoneOverride> zone_;
};

TEST_F(LocalTimeInBerlin, TurnsUtcAndNamedZonesIntoLocalTime) {
  struct Case {
    const char* zone;  // nullptr: UTC
    LocalDateTime given;
    LocalDateTime local;
  };
  const Case cases[] = {
      {nullptr, {2025, 3, 4, 9, 0, 0, 0}, {2025, 3, 4, 10, 0, 0, 0}},    // CET
      {nullptr, {2025, 7, 1, 23, 30, 0, 0}, {2025, 7, 2, 1, 30, 0, 0}},  // CEST, next day
      {"America/New_York", {2025, 7, 1, 9, 15, 0, 0}, {2025, 7, 1, 15, 15, 0, 0}},
      {"Asia/Tokyo", {2025, 1, 1, 8, 0, 0, 0}, {2025, 1, 1, 0, 0, 0, 0}},
      {"Europe/Berlin", {1990, 6, 1, 12, 0, 0, 0}, {1990, 6, 1, 12, 0, 0, 0}},
  };
  // In July New York is at UTC-4 and Berlin at UTC+2, so 09:15 there is 13:15 UTC and 15:15 here.
  // In January Tokyo is at UTC+9 and Berlin at UTC+1, so 08:00 becomes 00:00.
  for (const Case& c : cases) {
    const std::optional<LocalDateTime> local =
        c.zone ? LocalFromZone(c.zone, c.given) : LocalFromUtc(c.given);
    ASSERT_TRUE(local) << (c.zone ? c.zone : "UTC");
    EXPECT_EQ(*local, c.local) << (c.zone ? c.zone : "UTC");
  }
  // The override is gone again: local time is Berlin's.
  EXPECT_EQ(*LocalFromUtc({2025, 3, 4, 9, 0, 0, 0}), (LocalDateTime{2025, 3, 4, 10, 0, 0, 0}));
}

TEST_F(LocalTimeInBerlin, KnowsOnlyZonesOfTheDatabase) {
  // The first name passes the character check and fails because the database has no such file. The
  // other four are refused by their text alone: empty, "..", a leading slash, a space.
  for (const char* zone :
       {"Mars/Olympus", "", "../../etc/passwd", "/etc/localtime", "Europe/Ber lin"}) {
    EXPECT_FALSE(LocalFromZone(zone, {2025, 1, 1, 0, 0, 0, 0})) << zone;
  }
}

}  // namespace
}  // namespace platform
