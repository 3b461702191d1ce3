// Damaged and foreign files under the whole program: each one ends the run
// with the halt report that names the file and carries its code, and the
// program writes nothing to the data and memo files it refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/byte_coding.h"
#include "tests/program_harness.h"
#include "tests/reliability_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using reliability::kDataName;
using reliability::kKeyName;
using reliability::kMemoName;

constexpr std::int32_t kToday = 82538;  // 21 December 2026, the harness's clock

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  storage::PutU32(bytes.data() + at, value);
}

struct Damage {
  const char* name;
  const char* file;  // the file changed
  std::function<void(Bytes&)> apply;
  int code;           // the code of the report; 0: any
  const char* named;  // the file the report names, when not the one changed
};

const Damage kDamages[] = {
    {"data file signature", kDataName, [](Bytes& b) { b[0] ^= 0xFF; }, 36, nullptr},
    {"data header cut short", kDataName, [](Bytes& b) { b.resize(40); }, 36, nullptr},
    {"data slot length of another declaration", kDataName, [](Bytes& b) { b[19] = 0x3A; }, 47,
     nullptr},
    {"data file of another system (locked)", kDataName, [](Bytes& b) { b[2] |= 0x01; }, 47,
     nullptr},
    {"data memo length", kDataName, [](Bytes& b) { b[67] = 0x70; }, 47, kMemoName},
    {"slot count beyond the file", kDataName, [](Bytes& b) { PutU32(b, 5, 1000); }, 36, nullptr},
    {"memo file signature", kMemoName, [](Bytes& b) { b[1] = 0; }, 60, nullptr},
    {"memo header cut short", kMemoName, [](Bytes& b) { b.resize(3); }, 60, nullptr},
    {"remark chain beyond the memo file", kMemoName, [](Bytes& b) { PutU32(b, 6, 9999); }, 0,
     nullptr},  // block 1: today's first block
    {"key entry length", kKeyName, [](Bytes& b) { b[31] = 9; }, 38, nullptr},
    {"key root beyond the blocks", kKeyName, [](Bytes& b) { PutU32(b, 0, 99); }, 38, nullptr},
    {"key header cut short", kKeyName, [](Bytes& b) { b.resize(100); }, 38, nullptr},
};

class HostileFiles : public ::testing::Test {
 protected:
  // Three days, today's first, each with a remark of two memo blocks.
  void SetUp() override {
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), harness_.directory());
    ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
    std::mt19937 random(9);
    for (std::int32_t date : {kToday, kToday + 1, kToday - 40}) {
      reliability::Day day = reliability::RandomDay(date, random);
      for (int i = 0; i < 300; ++i) day[storage::kRecordLength + i] = 'r';
      ASSERT_EQ(reliability::SaveDay(file, day), 0);
    }
  }

  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(harness_.PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  program_tests::ProgramHarness harness_;
};

TEST_F(HostileFiles, EachDamageEndsWithItsReportAndNoWrite) {
  const auto sound = reliability::ReadFileSet(harness_.directory());
  ASSERT_EQ(storage::GetU32(sound.at(kDataName).data() + 265 + 1), 1u)
      << "today's remark starts in block 1";
  using namespace screen::key;
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    for (const auto& [name, bytes] : sound) Write(name, bytes);
    Bytes damaged = sound.at(damage.file);
    damage.apply(damaged);
    Write(damage.file, damaged);
    const auto before = reliability::ReadFileSet(harness_.directory());

    // Past the opening screen, today's day sheet, a line saved, out.
    program_tests::RunResult run = harness_.Run({' ', kEnter, 'X', kCtrlEnter, kCtrlEsc});
    EXPECT_EQ(run.exit_status, 255) << run.standard_error;
    const char* named = damage.named ? damage.named : damage.file;
    EXPECT_NE(run.standard_error.find(harness_.PathOf(named)), std::string::npos)
        << run.standard_error;
    if (damage.code != 0) {
      EXPECT_NE(run.standard_error.find("ERROR CODE:" + std::to_string(damage.code) + " "),
                std::string::npos)
          << run.standard_error;
    }
    const auto after = reliability::ReadFileSet(harness_.directory());
    for (const char* name : {kDataName, kMemoName}) {
      EXPECT_EQ(after.count(name) ? after.at(name) : Bytes{},
                before.count(name) ? before.at(name) : Bytes{})
          << name << " was written";
    }
    EXPECT_EQ(after.count(reliability::kSortName), 0u);
  }
}

}  // namespace
