/*
 * Checks the built image byte by byte against literal offsets and values. The numbers are written
 * out here and not taken from the constants or kServices, so a change to the table or the layout
 * shows up as a failure instead of changing both sides at once.
 */
#include "keyboard/module_image.h"

#include <gtest/gtest.h>

#include <string>

namespace keyboard {
namespace {

// The explicit count keeps zero bytes in the string, so padding and empty areas can be compared
// too.
std::string Bytes(const ModuleImage& image, std::size_t at, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(image.data() + at), count);
}
// Low byte first: 0x13 followed by 0x06 reads as 0x0613.
int WordAt(const ModuleImage& image, std::size_t at) { return image[at] | image[at + 1] << 8; }

TEST(ModuleImage, HeaderResultCellsRestartAddressAndVersion) {
  const ModuleImage image = BuildModuleImage();
  EXPECT_EQ(image.size(), 1555u);
  EXPECT_EQ(Bytes(image, 0, 3), "BIO");
  EXPECT_EQ(Bytes(image, 3, 4), std::string(4, '\0'));
  EXPECT_EQ(WordAt(image, 7), 0x0613);
  EXPECT_EQ(image[9], 41);
  EXPECT_EQ(image[0x2C3], 0);
  EXPECT_EQ(Bytes(image, 0x2C4, 8), std::string(8, '\0'));
  EXPECT_EQ(WordAt(image, 0x2CC), 0xE05B);  // offset, then segment
  EXPECT_EQ(WordAt(image, 0x2CE), 0xF000);
  EXPECT_EQ(Bytes(image, 0x2D0, 5), "1.00B");
  // From 0x2D5 (725) to the end at 1555 there are 830 bytes, all zero.
  EXPECT_EQ(Bytes(image, 0x2D5, 1555 - 0x2D5), std::string(1555 - 0x2D5, '\0'));
}

// The entry table as the module's documentation lists it.
struct ExpectedEntry {
  const char* name;
  int code;
  int kind;  // 0 procedure, 1 function
};
// Rows stand in service order, which is not the order of the code offsets: SHIFT_CHK at 0x424
// comes before CTRL_CHK at 0x40E.
constexpr ExpectedEntry kExpected[41] = {
    {"POPHELP", 0x2D5, 0},      {"BOOT_WARM", 0x2F0, 0},    {"BOOT_COLD", 0x302, 0},
    {"NUM_ON", 0x314, 0},       {"NUM_OFF", 0x31F, 0},      {"NUM_CHK", 0x32A, 1},
    {"NUMKEY_CHK", 0x340, 1},   {"CAP_ON", 0x356, 0},       {"CAP_OFF", 0x361, 0},
    {"CAP_CHK", 0x36C, 1},      {"CAPKEY_CHK", 0x382, 1},   {"SCROLL_ON", 0x398, 0},
    {"SCROLL_OFF", 0x3A3, 0},   {"SCROLL_CHK", 0x3AE, 1},   {"SCROLLKEYCHK", 0x3C4, 1},
    {"SHIFT_CHK", 0x424, 1},    {"L_SHIFT_CHK", 0x43A, 1},  {"R_SHIFT_CHK", 0x450, 1},
    {"CTRL_CHK", 0x40E, 1},     {"L_CTRL_CHK", 0x4A8, 1},   {"R_CTRL_CHK", 0x492, 1},
    {"ALT_CHK", 0x3F8, 1},      {"L_ALT_CHK", 0x4BE, 1},    {"R_ALT_CHK", 0x47C, 1},
    {"PRTSC", 0x500, 0},        {"PRTSC_FF", 0x508, 0},     {"PRTSC_ON", 0x4D4, 0},
    {"PRTSC_OFF", 0x4DF, 0},    {"PRTSC_CHK", 0x4EA, 1},    {"KEYCLEAR", 0x51A, 0},
    {"KEYFAST_ON", 0x3DA, 0},   {"KEYFAST_OFF", 0x3E9, 0},  {"ENHANCED_CHK", 0x466, 1},
    {"LOCKS_OFF", 0x52B, 0},    {"VIDEO_COLOR", 0x546, 0},  {"VIDEO_MONO", 0x551, 0},
    {"VIDEO_CHK", 0x55C, 1},    {"MACHINE_CHK", 0x571, 1},  {"BIOS_DATE", 0x58B, 1},
    {"KEYPEEK", 0x5F2, 1},      {"MOD_VERSION", 0x5E8, 1},
};

TEST(ModuleImage, EveryEntryRecordHasItsNameCodeOffsetKindAndNoParameters) {
  const ModuleImage image = BuildModuleImage();
  for (int i = 0; i < 41; ++i) {
    // Records start at byte 10, after the header, and the last one starts at 10 + 17 * 40 = 690.
    const std::size_t at = 10 + 17 * static_cast<std::size_t>(i);
    const ExpectedEntry& e = kExpected[i];
    SCOPED_TRACE(e.name);
    std::string name(e.name);
    name.resize(13, '\0');  // zero-padded to 13 bytes
    // Comparing all 13 bytes also catches stray characters after a short name.
    EXPECT_EQ(Bytes(image, at, 13), name);
    EXPECT_EQ(WordAt(image, at + 13), e.code);
    EXPECT_EQ(image[at + 15], e.kind);
    EXPECT_EQ(image[at + 16], 0);
  }
  // 10 + 697 = 707 = 0x2C3, so the result cell follows the table with no gap.
  EXPECT_EQ(10 + 17 * 41, 0x2C3);
}

}  // namespace
}  // namespace keyboard
