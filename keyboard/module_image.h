#pragma once
// The image of KEYBOARD.BIN as it is bound into the program, 1,555 bytes
// (words little-endian):
//
//   OFFSET  SIZE    FIELD
//   0x000   3       signature "BIO"
//   0x003   4       far address of the program's service gate: zeros, never used
//   0x007   2       length of the module, 0x0613
//   0x009   1       number of entries, 41
//   0x00A   41x17   entry table, one record per service:
//                     +0  13  name, zero-padded
//                     +13  2  offset of the entry's code
//                     +15  1  kind: 0 procedure, 1 function
//                     +16  1  number of parameters: 0
//   0x2C3   1       result cell: the byte a numeric function hands back
//   0x2C4   8       date buffer: the text BIOS_DATE hands back
//   0x2CC   4       far address F000:E05B, the firmware's restart entry
//   0x2D0   5       version text "1.00B"
//   0x2D5   830     code area: zero bytes. The services are run by Module
//                   from the entry table; the code offsets mark where each
//                   entry's code begins.
//
// The result cell and the date buffer are the module's only state: Module
// writes them in its image, and the call gate fetches results from there.

#include <array>
#include <cstdint>
#include <string_view>

namespace keyboard {

inline constexpr std::size_t kImageSize = 0x0613;
inline constexpr std::size_t kEntryTable = 0x00A;
inline constexpr std::size_t kEntrySize = 17;
inline constexpr std::size_t kNameSize = 13;
inline constexpr std::size_t kResultCell = 0x2C3;
inline constexpr std::size_t kDateBuffer = 0x2C4;
inline constexpr std::size_t kDateSize = 8;
inline constexpr std::size_t kRestartAddress = 0x2CC;
inline constexpr std::size_t kVersionText = 0x2D0;
inline constexpr std::string_view kModuleVersion = "1.00B";
inline constexpr std::size_t kCodeArea = 0x2D5;

static_assert(kImageSize == 1555);
static_assert(kEntryTable + 41 * kEntrySize == kResultCell);
static_assert(kVersionText + kModuleVersion.size() == kCodeArea);

using ModuleImage = std::array<std::uint8_t, kImageSize>;

// The image as it stands before any service has run.
ModuleImage BuildModuleImage();

}  // namespace keyboard
