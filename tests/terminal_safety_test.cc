// Terminal safety: a day whose lines and remark hold every byte value 0x00-
// 0xFF, shown by the whole program on the day sheet and the calendar and
// turned into terminal bytes by the real renderer. What reaches the terminal
// holds only the renderer's own sequences and the glyphs of code page 437:
// no C0 control, no DEL, no C1 control (raw or in UTF-8), no broken UTF-8,
// and in 7-bit mode nothing above 0x7E.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/file_services_posix.h"
#include "platform/terminal/terminal_renderer.h"
#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "tests/program_harness.h"
#include "tests/reliability_support.h"

namespace terminal_safety {
namespace {

namespace key = screen::key;

// The sequences the renderer sends, and nothing else: cursor position (CSI
// row;col H), cursor forward (CSI n C), clear (CSI 2 J), colours (CSI n;...m),
// cursor shown or hidden (CSI ?25 h/l), cursor shape (CSI 1 q, CSI 3 q, and
// the Linux console's CSI ?4 c, CSI ?2 c).
bool KnownSequence(const std::string& params, char final_byte) {
  const bool numbers = params.find_first_not_of("0123456789;") == std::string::npos;
  switch (final_byte) {
    case 'H':
    case 'm': return numbers;
    case 'C': return params.find_first_not_of("0123456789") == std::string::npos;
    case 'J': return params == "2";
    case 'h':
    case 'l': return params == "?25";
    case 'q': return params == "1 " || params == "3 ";
    case 'c': return params == "?4" || params == "?2";
    default: return false;
  }
}

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are not one well-formed sequence (cut short, a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t DecodeUtf8(const std::string& bytes, std::size_t at, char32_t* code_point) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return length;
}

// Everything in `bytes` that is not a sequence of the renderer or a glyph of
// code page 437 (in 7-bit mode: a printable ASCII character).
std::vector<std::string> StrayBytes(const std::string& bytes, bool utf8) {
  static const std::set<char32_t> glyphs = [] {
    std::set<char32_t> set;
    for (int ch = 0; ch < 256; ++ch) {
      set.insert(platform::Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
    }
    return set;
  }();
  std::vector<std::string> stray;
  auto report = [&](std::size_t at, const std::string& what) {
    if (stray.size() < 5) stray.push_back("byte " + std::to_string(at) + ": " + what);
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      std::size_t end = at + 1;
      if (end >= bytes.size() || bytes[end] != '[') {
        report(at, "ESC that starts no CSI");
        ++at;
        continue;
      }
      ++end;
      std::string params;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) params += bytes[end++];
      if (end >= bytes.size() || !KnownSequence(params, bytes[end])) {
        report(at,
               "unknown sequence CSI " + params + (end < bytes.size() ? bytes.substr(end, 1) : ""));
        at = end;
        continue;
      }
      at = end + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      report(at, "control " + std::to_string(byte));
      ++at;
      continue;
    }
    if (!utf8) {
      if (byte > 0x7E) report(at, "8-bit byte " + std::to_string(byte) + " in 7-bit mode");
      ++at;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(bytes, at, &cp);
    if (length == 0) {
      report(at, "not UTF-8: " + std::to_string(byte));
      ++at;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) {
      report(at, "C1 control " + std::to_string(cp));
    } else if (!glyphs.contains(cp)) {
      report(at, "U+" + std::to_string(cp) + " is no glyph of code page 437");
    }
    at += length;
  }
  return stray;
}

TEST(TerminalSafety, TheByteCheckFindsWhatIsNotTheRenderers) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    bool stray;
  } const cases[] = {
      {"colours, a move and glyphs", "\x1b[0;37;40m\x1b[3;5HA\xe2\x96\x88\x1b[2C\xc3\xa9", true,
       false},
      {"clear, cursor shape and hiding", "\x1b[2J\x1b[1 q\x1b[?25h\x1b[?25l\x1b[H", true, false},
      {"7-bit text", "\x1b[0;1mAb+|-", false, false},
      {"a bell", "A\x07", true, true},
      {"a title sequence", "\x1b]0;x\x1b\\", true, true},
      {"a lone ESC at the end", "A\x1b", true, true},
      {"an unknown CSI", "\x1b[6n", true, true},
      {"DEL", "\x7f", true, true},
      {"C1 NEL in UTF-8", "\xc2\x85", true, true},
      {"a raw C1 CSI", "\x9bm", true, true},
      {"UTF-8 cut short", "\xe2\x96", true, true},
      {"an overlong NUL", "\xc0\x80", true, true},
      {"no code page 437 glyph", "\xe2\x82\xac", true, true},  // the euro sign
      {"8 bits in 7-bit mode", "\xc3\xa9", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!StrayBytes(c.bytes, c.utf8).empty(), c.stray) << c.name;
  }
}

// Monday 21 December 2026, the harness's today; its sheet opens on slot 23.
constexpr std::int32_t kToday = 82538;

// Line k, character j holds byte (17 k + j) mod 256: all 256 values across
// the 816 characters. The remark holds 1 ... 255, then 0 and on.
std::string LineBytes(int slot) {
  std::string line;
  for (int j = 0; j < storage::kLineLength; ++j) {
    line += static_cast<char>(((slot - 1) * storage::kLineLength + j) % 256);
  }
  return line;
}

std::string RemarkBytes() {
  std::string remark;
  for (int i = 0; i < storage::kRemarkLength; ++i) remark += static_cast<char>((i + 1) % 256);
  return remark;
}

TEST(TerminalSafety, EveryByteOfADayReachesTheTerminalAsAGlyph) {
  program_tests::ProgramHarness harness;
  {
    platform::PosixFileServices files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files, fatal, harness.clock, harness.directory());
    file.Create();
    ASSERT_EQ(file.ErrorCode(), 0);
    file.Clear();
    file.APP.DATE = kToday;
    for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
      file.APP.APPOINTMENT[slot - 1] = LineBytes(slot);
    }
    file.APP.AM = 24;
    file.APP.PM = 24;
    file.COMMENTS = RemarkBytes();
    file.Add();
    ASSERT_EQ(file.ErrorCode(), 0);
  }
  // The calendar with the day's markers, the day sheet, the cursor through a
  // line and the remark, the help message over it, back to the calendar.
  const program_tests::RunResult run =
      harness.Run({'x', key::kEnter, key::kRight, key::kRight, key::kPgUp, key::F(5), key::kRight,
                   key::kDown, key::kEnd, key::F(1), 'z', key::F(10), key::kEnd, key::kCtrlEsc});
  ASSERT_EQ(run.exit_status, 0);
  ASSERT_EQ(run.keys_left, 0u);

  // The sheet showed the day as stored, control bytes and all: slot 1 holds
  // 0x00-0x10, the remark box the whole remark; and every byte value
  // appeared in its cells.
  const platform::CellBuffer* sheet = nullptr;
  for (const platform::CellBuffer& frame : run.frames) {
    if (frame.RowText(25).starts_with("F1 help F5 Remark ")) {
      sheet = &frame;
      break;
    }
  }
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->RowText(9).substr(10, 17), LineBytes(1));
  std::string remark;
  for (int row = 3; row <= 7; ++row) remark += sheet->RowText(row).substr(3, 75);
  EXPECT_EQ(remark, RemarkBytes());
  // The calendar's markers of the day, before and after the sheet.
  EXPECT_EQ(program_tests::CellLine(run.frames.at(1), 10, 1), "24 AM APPT");
  EXPECT_EQ(program_tests::CellLine(program_tests::LastCalendarFrame(run), 10, 1), "24 APPT AM");
  std::set<int> shown;
  for (const platform::CellBuffer& frame : run.frames) {
    if (!frame.RowText(25).starts_with("F1 help F5 Remark ")) continue;
    for (int row = 3; row <= 24; ++row) {
      for (int col = 2; col <= 79; ++col) shown.insert(frame.at(row, col).ch);
    }
  }
  EXPECT_EQ(shown.size(), 256u);

  struct Mode {
    const char* name;
    platform::RenderOptions options;
  } const modes[] = {
      {"UTF-8, colours", {.utf8 = true, .colour = true}},
      {"UTF-8, monochrome", {.utf8 = true, .colour = false}},
      {"7-bit, colours", {.utf8 = false, .colour = true}},
      {"7-bit, monochrome, Linux console", {.utf8 = false, .colour = false, .linux_console = true}},
  };
  for (const Mode& mode : modes) {
    // Frame after frame, as the terminal gets them (only what changed), and
    // each frame painted whole.
    platform::TerminalRenderer renderer(mode.options);
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
      for (const std::string& bytes :
           {renderer.Frame(run.frames[i]),
            platform::TerminalRenderer(mode.options).Frame(run.frames[i])}) {
        const std::vector<std::string> stray = StrayBytes(bytes, mode.options.utf8);
        EXPECT_TRUE(stray.empty()) << mode.name << ", frame " << i << ": " << stray.front();
      }
    }
  }
}

}  // namespace
}  // namespace terminal_safety
