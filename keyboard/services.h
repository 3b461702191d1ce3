#pragma once
// The 41 services of KEYBOARD.BIN, in the module's own order, as one table:
// each row gives the entry's name, the offset of its code within the module
// image, its kind, and what it does to the machine (an operation on a byte of
// the PC's memory, or one of the larger services). No service takes parameters.
//
// Machine locations (segment:offset):
//   0040:0017  keyboard flags     bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
//                                 4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert
//   0040:0018  keys held down     bit 0 left Ctrl, 1 left Alt, 4 Scroll, 5 Num, 6 Caps
//   0040:0096  enhanced keyboard  bit 2 right Ctrl, 3 right Alt, 4 101/102-key keyboard
//   0040:0049  video mode         3 colour text, 2 black-and-white text
//   0040:0072  reset flag word    0x1234 restart without memory test
//   0050:0000  print-screen status  bit 0: off, or a print-screen is running
//   F000:FFFE  model byte;  F000:FFF5-FFFC  release date "mm/dd/yy"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace keyboard {

enum class Kind : std::uint8_t { kProcedure = 0, kFunction = 1 };

enum class Op : std::uint8_t {
  kSetBits,      // byte |= bits
  kClearBits,    // byte &= ~bits
  kTestBits,     // function: 1 when any of the bits is set, else 0
  kStoreByte,    // byte := value
  kReadByte,     // function: the byte, 0-255
  kPopHelp,      // F1 the only key waiting
  kRestart,      // reset flag word := value, jump to the firmware's restart entry
  kPrintScreen,  // BIOS print-screen, then the trailer bytes to the first printer
  kKeyClear,     // read and drop every waiting key
  kTypematic,    // set-typematic-rate command, then the rate byte `value`
  kLocksOff,     // keyboard interface reset, every lock and shift state off
  kBiosDate,     // function: the firmware's release date, 8 characters
  kKeyPeek,      // function: keystrokes waiting, 0-15
  kVersion,      // function: the module's version text
};

struct ServiceEntry {
  std::string_view name;
  std::uint16_t code_offset;
  Kind kind;
  Op op;
  std::uint16_t segment = 0;  // the byte operated on (the byte operations)
  std::uint16_t offset = 0;
  std::uint16_t value = 0;    // bits, byte, reset flag word or typematic rate
  std::string_view trailer;   // kPrintScreen: bytes sent after the screen
};

inline constexpr std::uint16_t kBiosData = 0x0040;
inline constexpr std::uint16_t kPrintScreenSegment = 0x0050;
inline constexpr std::uint16_t kFirmware = 0xF000;
inline constexpr std::uint16_t kRestartEntry = 0xE05B;  // F000:E05B, the power-on entry
inline constexpr std::uint8_t kSetTypematicRate = 0xF3;   // keyboard command, the rate follows
inline constexpr std::uint16_t kFlags = 0x0017;
inline constexpr std::uint16_t kKeysDown = 0x0018;
inline constexpr std::uint16_t kEnhanced = 0x0096;
inline constexpr std::uint16_t kBufferHead = 0x001A;   // word: offset of the next key
inline constexpr std::uint16_t kBufferTail = 0x001C;   // word: offset of the next free slot
inline constexpr std::uint16_t kBufferStart = 0x001E;  // 16 keystroke words
inline constexpr std::uint16_t kBufferEnd = 0x003E;    // one past the buffer
inline constexpr std::uint16_t kVideoMode = 0x0049;
inline constexpr std::uint16_t kResetFlag = 0x0072;
inline constexpr std::uint16_t kModelByte = 0xFFFE;
inline constexpr std::uint16_t kReleaseDate = 0xFFF5;

// The services in the module's order; Service values index kServices.
enum class Service : std::uint8_t {
  kPopHelp, kBootWarm, kBootCold, kNumOn, kNumOff, kNumChk, kNumKeyChk, kCapOn, kCapOff,
  kCapChk, kCapKeyChk, kScrollOn, kScrollOff, kScrollChk, kScrollKeyChk, kShiftChk,
  kLShiftChk, kRShiftChk, kCtrlChk, kLCtrlChk, kRCtrlChk, kAltChk, kLAltChk, kRAltChk, kPrtsc,
  kPrtscFf, kPrtscOn, kPrtscOff, kPrtscChk, kKeyClear, kKeyFastOn, kKeyFastOff, kEnhancedChk,
  kLocksOff, kVideoColor, kVideoMono, kVideoChk, kMachineChk, kBiosDate, kKeyPeek,
  kModVersion,
};

namespace internal {
constexpr ServiceEntry Bits(std::string_view name, std::uint16_t code, Kind kind, Op op,
                            std::uint16_t segment, std::uint16_t offset, std::uint16_t bits) {
  return {name, code, kind, op, segment, offset, bits, {}};
}
constexpr ServiceEntry Special(std::string_view name, std::uint16_t code, Kind kind, Op op,
                               std::uint16_t value = 0, std::string_view trailer = {}) {
  return {name, code, kind, op, 0, 0, value, trailer};
}
}  // namespace internal

inline constexpr int kServiceCount = 41;

inline constexpr std::array<ServiceEntry, kServiceCount> kServices = [] {
  using internal::Bits;
  using internal::Special;
  constexpr Kind P = Kind::kProcedure;
  constexpr Kind F = Kind::kFunction;
  return std::array<ServiceEntry, kServiceCount>{{
      Special("POPHELP", 0x2D5, P, Op::kPopHelp),
      Special("BOOT_WARM", 0x2F0, P, Op::kRestart, 0x1234),
      Special("BOOT_COLD", 0x302, P, Op::kRestart, 0x0000),
      Bits("NUM_ON", 0x314, P, Op::kSetBits, kBiosData, kFlags, 0x20),
      Bits("NUM_OFF", 0x31F, P, Op::kClearBits, kBiosData, kFlags, 0x20),
      Bits("NUM_CHK", 0x32A, F, Op::kTestBits, kBiosData, kFlags, 0x20),
      Bits("NUMKEY_CHK", 0x340, F, Op::kTestBits, kBiosData, kKeysDown, 0x20),
      Bits("CAP_ON", 0x356, P, Op::kSetBits, kBiosData, kFlags, 0x40),
      Bits("CAP_OFF", 0x361, P, Op::kClearBits, kBiosData, kFlags, 0x40),
      Bits("CAP_CHK", 0x36C, F, Op::kTestBits, kBiosData, kFlags, 0x40),
      Bits("CAPKEY_CHK", 0x382, F, Op::kTestBits, kBiosData, kKeysDown, 0x40),
      Bits("SCROLL_ON", 0x398, P, Op::kSetBits, kBiosData, kFlags, 0x10),
      Bits("SCROLL_OFF", 0x3A3, P, Op::kClearBits, kBiosData, kFlags, 0x10),
      Bits("SCROLL_CHK", 0x3AE, F, Op::kTestBits, kBiosData, kFlags, 0x10),
      Bits("SCROLLKEYCHK", 0x3C4, F, Op::kTestBits, kBiosData, kKeysDown, 0x10),
      Bits("SHIFT_CHK", 0x424, F, Op::kTestBits, kBiosData, kFlags, 0x03),
      Bits("L_SHIFT_CHK", 0x43A, F, Op::kTestBits, kBiosData, kFlags, 0x02),
      Bits("R_SHIFT_CHK", 0x450, F, Op::kTestBits, kBiosData, kFlags, 0x01),
      Bits("CTRL_CHK", 0x40E, F, Op::kTestBits, kBiosData, kFlags, 0x04),
      Bits("L_CTRL_CHK", 0x4A8, F, Op::kTestBits, kBiosData, kKeysDown, 0x01),
      Bits("R_CTRL_CHK", 0x492, F, Op::kTestBits, kBiosData, kEnhanced, 0x04),
      Bits("ALT_CHK", 0x3F8, F, Op::kTestBits, kBiosData, kFlags, 0x08),
      Bits("L_ALT_CHK", 0x4BE, F, Op::kTestBits, kBiosData, kKeysDown, 0x02),
      Bits("R_ALT_CHK", 0x47C, F, Op::kTestBits, kBiosData, kEnhanced, 0x08),
      Special("PRTSC", 0x500, P, Op::kPrintScreen, 0, "\r"),
      Special("PRTSC_FF", 0x508, P, Op::kPrintScreen, 0, "\r\n\f"),
      Bits("PRTSC_ON", 0x4D4, P, Op::kStoreByte, kPrintScreenSegment, 0, 0x00),
      Bits("PRTSC_OFF", 0x4DF, P, Op::kSetBits, kPrintScreenSegment, 0, 0x01),
      Bits("PRTSC_CHK", 0x4EA, F, Op::kTestBits, kPrintScreenSegment, 0, 0x01),
      Special("KEYCLEAR", 0x51A, P, Op::kKeyClear),
      Special("KEYFAST_ON", 0x3DA, P, Op::kTypematic, 0x00),
      Special("KEYFAST_OFF", 0x3E9, P, Op::kTypematic, 0x2C),
      Bits("ENHANCED_CHK", 0x466, F, Op::kTestBits, kBiosData, kEnhanced, 0x10),
      Special("LOCKS_OFF", 0x52B, P, Op::kLocksOff),
      Bits("VIDEO_COLOR", 0x546, P, Op::kStoreByte, kBiosData, kVideoMode, 3),
      Bits("VIDEO_MONO", 0x551, P, Op::kStoreByte, kBiosData, kVideoMode, 2),
      Bits("VIDEO_CHK", 0x55C, F, Op::kReadByte, kBiosData, kVideoMode, 0),
      Bits("MACHINE_CHK", 0x571, F, Op::kReadByte, kFirmware, kModelByte, 0),
      Special("BIOS_DATE", 0x58B, F, Op::kBiosDate),
      Special("KEYPEEK", 0x5F2, F, Op::kKeyPeek),
      Special("MOD_VERSION", 0x5E8, F, Op::kVersion),
  }};
}();

constexpr const ServiceEntry& EntryOf(Service service) {
  return kServices[static_cast<std::size_t>(service)];
}

// The service of that name (upper case, as in the table), if there is one.
constexpr std::optional<Service> FindService(std::string_view name) {
  for (int i = 0; i < kServiceCount; ++i) {
    if (kServices[i].name == name) return static_cast<Service>(i);
  }
  return std::nullopt;
}

}  // namespace keyboard
