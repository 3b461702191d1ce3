// Random damage: whatever the bytes of a file set or of an iCalendar text
// say, reading them ends, and repair makes a sound set of what was read.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tools/files/export_formats.h"
#include "tools/files/import/ics_items.h"
#include "tools/files/set/file_set_mend.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

// Small numbers are what block and slot fields hold; damage of that size
// sends the walks round the files instead of straight out of them.
void Damage(Bytes& bytes, std::mt19937& random) {
  // An earlier hit may have cut the file to nothing, and a span of 0 would make the remainder
  // below a division by zero.
  if (bytes.empty()) return;
  // Half the hits go to the first 700 bytes. In a file of 70000 bytes an even spread would land
  // there only once in a hundred.
  const bool near_start = random() % 2 == 0;
  const std::size_t span = near_start ? std::min<std::size_t>(bytes.size(), 700) : bytes.size();
  const std::size_t at = random() % span;
  switch (random() % 4) {
    case 0:
      bytes[at] = static_cast<std::uint8_t>(random());
      break;
    case 1:
      bytes[at] = static_cast<std::uint8_t>(random() % 24);
      // Clearing the next three bytes makes a little-endian 32-bit number at this place read as 0
      // to 23.
      if (at + 3 < bytes.size()) bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
      break;
    case 2:
      bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      break;
    default:
      // Seven times out of eight this does nothing, so about one hit in 32 cuts the file short,
      // and a round can pass without damage.
      if (random() % 8 == 0) bytes.resize(at);
      break;
  }
}

TEST(RandomDamage, ScanAlwaysEndsAndRepairGivesASoundSet) {
  testing::ScratchDirectory dir;
  testing::PutSample(dir.path());
  const FileSetImage sample = testing::ReadSet(dir.path());
  platform::FixedClock clock(testing::TestMoment());
  // The fixed seed gives the same sequence on each run, so a failing round number can be
  // reproduced. One more or one fewer draw changes all rounds after it.
  std::mt19937 random(2026);
  int found_damage = 0;
  for (int round = 0; round < 1500; ++round) {
    FileSetImage set = sample;
    const int hits = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < hits; ++i) {
      FileImage* file = std::array{&set.data, &set.memo, &set.key}[random() % 3];
      Damage(file->bytes, random);
    }
    const Scan scan = ScanFileSet(set);
    found_damage += !scan.problems.empty();
    const Mended mended = MendFileSet(scan, clock);
    ASSERT_TRUE(mended.proof.problems.empty())
        << "round " << round << ": " << FindingText(mended.proof.problems.front());
    ASSERT_TRUE(mended.proof.notes.empty()) << "round " << round;
    // A set, because several damaged records can end up with the same date: two records for one
    // day must come out as one. Records whose date is out of range are not expected back.
    std::set<std::int32_t> dates;
    for (const SlotFacts& f : scan.slot_facts) {
      if (f.record && f.date_in_range) dates.insert(f.date);
    }
    EXPECT_EQ(mended.proof.records, dates.size()) << "round " << round;
  }
  // Guards the test itself: if fewer than 1001 of the 1500 rounds showed problems, the damage
  // would be too mild to prove much.
  EXPECT_GT(found_damage, 1000);
}

TEST(RandomDamage, IcsReadingAlwaysEnds) {
  testing::ScratchDirectory dir;
  const std::vector<Day> days = testing::PutSample(dir.path());
  const std::string clean = ExportIcs(days, "0123456789abcdef");
  std::mt19937 random(437);
  // Line ends, a folded line, delimiters and whole markers, plus a lone UTF-8 lead byte and a
  // control character.
  static constexpr const char* kPieces[] = {"\r\n",
                                            "\r\n ",
                                            ":",
                                            ";",
                                            "=",
                                            "\"",
                                            ",",
                                            "\\",
                                            "BEGIN:VEVENT",
                                            "END:VEVENT",
                                            "RRULE:FREQ=DAILY",
                                            "\xC3",
                                            "\x01",
                                            "TZID=X"};
  int refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = clean;
    // The bound is drawn anew before each pass: the first always runs, the second seven times in
    // eight, and there are never more than eight.
    for (int i = 0; i < 1 + static_cast<int>(random() % 8); ++i) {
      const std::size_t at = random() % text.size();
      if (random() % 2 == 0) {
        text.insert(at, kPieces[random() % std::size(kPieces)]);
      } else {
        text.erase(at, 1 + random() % 20);
      }
    }
    const ImportInput input = ReadIcsItems(text, "0123456789abcdef");
    refused += !input.errors.empty();
    if (input.errors.empty()) {
      // Items are judged only when the text was accepted; slots 0 and 48 are both allowed.
      for (const ImportItem& item : input.items) {
        ASSERT_GE(item.slot, 0);
        ASSERT_LE(item.slot, 48);
      }
    }
  }
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace tools
