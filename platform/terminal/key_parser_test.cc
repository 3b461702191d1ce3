/*
 * Tests KeyParser from the outside, feeding it bytes with invented arrival times and comparing
 * what Take returns. Cases() pairs byte strings with the key codes expected, and Decode runs one
 * pair through a new parser, either as one read or one byte per read. A second test builds its
 * cases from the tables of key_sequences.h and goes through Decode too. The other tests call Add,
 * Timeout and Take themselves, since they check what Decode's list of ints cannot show: deadlines,
 * the paste state, the paste limit, reply kinds, and random input carried from round to round.
 */
#include "platform/terminal/key_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_sequences.h"

namespace platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace keys;

// Decode returns plain ints, so a refusal needs a number of its own. Being negative, it cannot be
// mistaken for a typed character, which is 32 to 255.
constexpr int kRefused = -2;  // stands for a KeyInput of kind kRefused

// One row of input and expected output. The last two fields have defaults, so a row names them
// only when the result depends on the console or on the tty's erase character.
struct Case {
  // Printed when the row fails, so it should tell the row apart from its neighbours.
  const char* what;
  // A std::string rather than a C string, because Ctrl-Space is a NUL byte, which would end a C
  // string before it began.
  std::string bytes;
  // Expected codes in order of arrival. An empty list is a real expectation: the bytes must be
  // dropped without producing a key.
  std::vector<int> keys;
  KeyParser::Options options{};
  // Goes along with each Add of the row, so one state holds for all its bytes.
  int console_modifiers = 0;
};

// Decodes the bytes, then lets the deadline pass. With split, every byte
// arrives in a read of its own, 1 ms apart.
std::vector<int> Decode(const Case& c, bool split) {
  KeyParser parser(c.options);
  // With split, ESC [ A arrives at 1000, 1001 and 1002, which leaves now at 1003 and puts the
  // Timeout below at 6003.
  std::int64_t now = 1000;
  if (split) {
    // The count-and-character constructor keeps a NUL byte as a string of length 1.
    for (char b : c.bytes) parser.Add(std::string(1, b), now++, c.console_modifiers);
  } else {
    parser.Add(c.bytes, now, c.console_modifiers);
  }
  // 5000 ms is longer than both the 50 ms escape timeout and the 1000 ms paste timeout, so
  // whatever is still open gets decided here. It is the only Timeout call, so a long row such as
  // the 2000-byte string is not cut in the middle when split.
  parser.Timeout(now + 5000);
  std::vector<int> keys;
  for (const KeyInput& in : parser.Take()) {
    // The terminal's replies match neither test and add nothing to the list;
    // ReportsTheStartUpReplies compares those by kind and value.
    if (in.kind == KeyInput::Kind::kKey) keys.push_back(in.value);
    if (in.kind == KeyInput::Kind::kRefused) keys.push_back(kRefused);
  }
  return keys;
}

const KeyParser::Options kConsole{.linux_console = true};
const KeyParser::Options kEraseIsBs{.erase_is_backspace = true};
// Modifier bits as Add takes them, Ctrl 4 and Shift 1. The parameter inside a sequence is one
// higher, so the same keys appear as 5 and 2 in the rows below.
constexpr int kCtrlState = kCtrl;
constexpr int kShiftState = kShift;

// A \x escape swallows every hex digit that follows it. The [ here and the O in Ss3 end it, but
// ESC followed directly by a digit or by a letter from a to f needs a split literal.
std::string Csi(const std::string& s) { return "\x1b[" + s; }
std::string Ss3(const std::string& s) { return "\x1bO" + s; }

// The rows are built on the first call and live until the program ends, so the reference stays
// valid. Modifier rows follow one sum, parameter minus 1: CSI 1;5H gives 4, which is kCtrl, hence
// kCtrlHome. CSI 1;6H gives 5, Ctrl with Shift, for which KeyCodeOf has no code, so its row
// expects nothing. In CSI 13;69u, 68 is 64 for Caps Lock plus 4, and the lock bit must be ignored
// to leave kCtrlEnter.
const std::vector<Case>& Cases() {
  // Text rows expect code page 437 values, not Unicode. The bytes C3 A9 decode to U+00E9, which is
  // 233, and code page 437 has that character at 0x82; CSI 233u must give the same. In the invalid
  // row, C3 is dropped when ( arrives in place of a continuation byte, ( itself is kept, FF and 80
  // cannot start a character, and E2 82 is still incomplete at the deadline. Many rows on dropped
  // sequences end in x, which shows that the parser is back in its ground state and loses nothing
  // after the sequence.
  static const std::vector<Case> cases = {
      // Plain bytes.
      {"characters", "aZ 1~", {'a', 'Z', ' ', '1', '~'}},
      {"Enter", "\r", {kEnter}},
      {"Backspace is DEL", "\x7f", {kBackspace}},
      {"Tab", "\t", {kTab}},
      {"BS is Ctrl-Backspace", "\x08", {kCtrlBackspace}},
      {"BS is Backspace when the tty erases with it", "\x08", {kBackspace}, kEraseIsBs},
      {"Ctrl-letters", "\x01\x0e\x1a", {kCtrlLetter + 'A', kCtrlLetter + 'N', kCtrlLetter + 'Z'}},
      {"Ctrl-Space is NUL", std::string(1, '\0'), {kCtrlSpace}},
      {"Ctrl-backslash", "\x1c", {kCtrlBackslash}},
      {"Ctrl-] Ctrl-^ Ctrl-_ have no code", "\x1d\x1e\x1f", {}},
      // Fallback chords, in every form a terminal sends them.
      {"Ctrl-J is Ctrl-Enter", "\n", {kCtrlEnter}},
      {"Ctrl-Q is Ctrl-Esc", "\x11", {kCtrlEsc}},
      {"Ctrl-D is Shift-keypad +", "\x04", {kShiftPadPlus}},
      {"Ctrl-B is keypad *", "\x02", {kPadStar}},
      {"kitty Ctrl-J", Csi("106;5u"), {kCtrlEnter}},
      {"modifyOtherKeys Ctrl-J", Csi("27;5;106~"), {kCtrlEnter}},
      {"kitty Ctrl-Q", Csi("113;5u"), {kCtrlEsc}},
      {"modifyOtherKeys Ctrl-Q", Csi("27;5;113~"), {kCtrlEsc}},
      {"kitty Ctrl-D, Ctrl-B", Csi("100;5u") + Csi("98;5u"), {kShiftPadPlus, kPadStar}},
      // Esc.
      {"lone Esc after the timeout", "\x1b", {kEsc}},
      {"two quick Escs", "\x1b\x1b", {kEsc, kEsc}},
      {"kitty Esc", Csi("27u"), {kEsc}},
      {"Esc folded with Enter", "\x1b\r", {kEsc, kEnter}},
      {"Esc folded with a cursor key", "\x1b\x1b[A", {kEsc, kUp}},
      // Cursor and editing keys, legacy forms.
      {"arrows CSI", Csi("A") + Csi("B") + Csi("C") + Csi("D"), {kUp, kDown, kRight, kLeft}},
      {"arrows SS3", Ss3("A") + Ss3("B") + Ss3("C") + Ss3("D"), {kUp, kDown, kRight, kLeft}},
      {"Home End, four forms each",
       Csi("H") + Ss3("H") + Csi("1~") + Csi("7~") + Csi("F") + Ss3("F") + Csi("4~") + Csi("8~"),
       {kHome, kHome, kHome, kHome, kEnd, kEnd, kEnd, kEnd}},
      {"PgUp PgDn Ins Del",
       Csi("5~") + Csi("6~") + Csi("2~") + Csi("3~"),
       {kPgUp, kPgDn, kIns, kDel}},
      {"Shift-Tab", Csi("Z"), {kShiftTab}},
      // Modified keys, xterm.
      {"Ctrl-Home Ctrl-End", Csi("1;5H") + Csi("1;5F"), {kCtrlHome, kCtrlEnd}},
      {"Ctrl-PgUp Ctrl-PgDn", Csi("5;5~") + Csi("6;5~"), {kCtrlPgUp, kCtrlPgDn}},
      {"Ctrl-Left Ctrl-Right", Csi("1;5D") + Csi("1;5C"), {kCtrlLeft, kCtrlRight}},
      {"Shift leaves cursor keys alone", Csi("1;2A") + Csi("5;2~"), {kUp, kPgUp}},
      {"no code for Ctrl-Up, Alt-Home, Ctrl-Shift-Home",
       Csi("1;5A") + Csi("1;3H") + Csi("1;6H"),
       {}},
      {"rxvt Ctrl keys",
       Csi("5^") + Csi("7^") + Ss3("d") + Ss3("c"),
       {kCtrlPgUp, kCtrlHome, kCtrlLeft, kCtrlRight}},
      // Function keys.
      {"F1-F4 SS3", Ss3("P") + Ss3("Q") + Ss3("R") + Ss3("S"), {kF1, kF1 + 1, kF1 + 2, kF1 + 3}},
      {"F1-F4 kitty CSI",
       Csi("P") + Csi("Q") + Csi("R") + Csi("S"),
       {kF1, kF1 + 1, kF1 + 2, kF1 + 3}},
      {"F1-F5 rxvt",
       Csi("11~") + Csi("12~") + Csi("13~") + Csi("14~") + Csi("15~"),
       {kF1, kF1 + 1, kF1 + 2, kF1 + 3, kF1 + 4}},
      {"F5-F12",
       Csi("15~") + Csi("17~") + Csi("18~") + Csi("19~") + Csi("20~") + Csi("21~") + Csi("23~") +
           Csi("24~"),
       {kF1 + 4, kF1 + 5, kF1 + 6, kF1 + 7, kF1 + 8, kF1 + 9, kF1 + 10, kF1 + 11}},
      {"Shift Ctrl Alt F1", Csi("1;2P") + Csi("1;5P") + Csi("1;3P"), {kShiftF1, kCtrlF1, kAltF1}},
      {"Shift Ctrl Alt F5 and F12",
       Csi("15;2~") + Csi("15;5~") + Csi("24;3~"),
       {kShiftF1 + 4, kCtrlF1 + 4, kAltF1 + 11}},
      {"SS3 with a modifier", Ss3("2R") + Ss3("1;5P"), {kShiftF1 + 2, kCtrlF1}},
      {"console F1-F5",
       Csi("[A") + Csi("[B") + Csi("[C") + Csi("[D") + Csi("[E"),
       {kF1, kF1 + 1, kF1 + 2, kF1 + 3, kF1 + 4}},
      {"console Shift-F3 and Shift-F10",
       Csi("25~") + Csi("34~"),
       {kShiftF1 + 2, kShiftF1 + 9},
       kConsole},
      {"elsewhere CSI 25~ is unknown", Csi("25~"), {}},
      // The keypad.
      {"application keypad * + - Enter",
       Ss3("j") + Ss3("k") + Ss3("m") + Ss3("M"),
       {kPadStar, kPadPlus, kPadMinus, kEnter}},
      {"application keypad digits", Ss3("p") + Ss3("y") + Ss3("n"), {'0', '9', '.'}},
      {"keypad Ctrl-Enter and Shift +/-",
       Ss3("5M") + Ss3("2k") + Ss3("2m"),
       {kCtrlEnter, kShiftPadPlus, kShiftPadMinus}},
      {"console keypad * - +",
       Ss3("R") + Ss3("S") + Ss3("l"),
       {kPadStar, kPadMinus, kPadPlus},
       kConsole},
      {"kitty keypad",
       Csi("57411u") + Csi("57412u") + Csi("57413u") + Csi("57414u"),
       {kPadStar, kPadMinus, kPadPlus, kEnter}},
      {"kitty Shift-keypad and Ctrl-keypad Enter",
       Csi("57412;2u") + Csi("57413;2u") + Csi("57414;5u"),
       {kShiftPadMinus, kShiftPadPlus, kCtrlEnter}},
      // modifyOtherKeys and kitty for the keys a PC tells apart.
      {"Ctrl-Enter", Csi("27;5;13~") + Csi("13;5u"), {kCtrlEnter, kCtrlEnter}},
      {"Shift-Enter", Csi("27;2;13~") + Csi("13;2u"), {kShiftEnter, kShiftEnter}},
      {"Ctrl-Esc", Csi("27;5;27~") + Csi("27;5u"), {kCtrlEsc, kCtrlEsc}},
      {"Shift-Esc", Csi("27;2;27~") + Csi("27;2u"), {kShiftEsc, kShiftEsc}},
      {"Shift-Backspace", Csi("27;2;127~") + Csi("127;2u"), {kShiftBackspace, kShiftBackspace}},
      {"Ctrl-Backspace", Csi("27;5;127~") + Csi("127;5u"), {kCtrlBackspace, kCtrlBackspace}},
      {"Shift-Tab other forms", Csi("9;2u") + Csi("27;2;9~"), {kShiftTab, kShiftTab}},
      {"Shift-Space", Csi("27;2;32~") + Csi("32;2u"), {kShiftSpace, kShiftSpace}},
      {"Ctrl-Space", Csi("27;5;32~") + Csi("32;5u"), {kCtrlSpace, kCtrlSpace}},
      {"Ctrl-backslash", Csi("27;5;92~") + Csi("92;5u"), {kCtrlBackslash, kCtrlBackslash}},
      {"Ctrl-N", Csi("27;5;110~") + Csi("110;5u"), {kCtrlLetter + 'N', kCtrlLetter + 'N'}},
      // The suspend key arrives as one code whichever way the terminal sends it.
      {"Ctrl-Z", "\x1a" + Csi("27;5;122~") + Csi("122;5u"),
       {kCtrlLetter + 'Z', kCtrlLetter + 'Z', kCtrlLetter + 'Z'}},
      {"Ctrl-H told apart", Csi("104;5u"), {kCtrlLetter + 'H'}},
      {"Alt-P, alone and before a key",
       "\x1bP" + std::string("\x1bPx"),
       {kAltLetter + 'P', kAltLetter + 'P', 'x'}},
      {"ESC X and ESC _ start no string", "\x1bX\x1b_", {kAltLetter + 'X', kEsc, '_'}},
      {"Alt-N",
       Csi("27;3;110~") + Csi("110;3u") + "\x1bn",
       {kAltLetter + 'N', kAltLetter + 'N', kAltLetter + 'N'}},
      {"Shift-letter comes back as the letter", Csi("27;2;65~") + Csi("27;2;97~"), {'A', 'A'}},
      {"shifted symbol", Csi("27;2;33~"), {'!'}},
      {"kitty Enter Tab Backspace",
       Csi("13u") + Csi("9u") + Csi("127u"),
       {kEnter, kTab, kBackspace}},
      {"Caps Lock and Num Lock change nothing",
       Csi("13;69u") + Csi("110;133u"),
       {kCtrlEnter, kCtrlLetter + 'N'}},
      {"Super is not a PC key", Csi("110;9u"), {}},
      {"Ctrl-PrtSc", Csi("57361;5u") + Csi("57361u"), {kCtrlPrtSc}},
      {"kitty modifier keys are ignored", Csi("57441u") + Csi("57452;2u"), {}},
      {"tmux's internal keypad numbers are ignored", Csi("1106349;5u"), {}},
      // The Linux console's modifier state.
      {"console Ctrl-Home", Csi("1~"), {kCtrlHome}, kConsole, kCtrlState},
      {"console Ctrl-PgUp Ctrl-PgDn",
       Csi("5~") + Csi("6~"),
       {kCtrlPgUp, kCtrlPgDn},
       kConsole,
       kCtrlState},
      {"console Ctrl-Left Ctrl-Right Ctrl-End",
       Csi("D") + Csi("C") + Csi("4~"),
       {kCtrlLeft, kCtrlRight, kCtrlEnd},
       kConsole,
       kCtrlState},
      {"console Shift-Tab", "\t", {kShiftTab}, kConsole, kShiftState},
      {"console Ctrl-Enter and Shift-Enter", "\r", {kCtrlEnter}, kConsole, kCtrlState},
      {"console Shift-Enter", "\r", {kShiftEnter}, kConsole, kShiftState},
      {"console Shift-F1 is CSI 23~ with Shift", Csi("23~"), {kShiftF1}, kConsole, kShiftState},
      {"console Shift-keypad +", Ss3("l"), {kShiftPadPlus}, kConsole, kShiftState},
      {"console state leaves letters alone", "A", {'A'}, kConsole, kShiftState},
      {"explicit modifiers win over the console state",
       Csi("1;5H"),
       {kCtrlHome},
       kConsole,
       kShiftState},
      // UTF-8 text.
      {"characters of code page 437",
       "\xc3\xa9\xc3\xbc\xc2\xa3\xc2\xbd\xe2\x95\x94",
       {0x82, 0x81, 0x9C, 0xAB, 0xC9}},
      {"no-break space", "\xc2\xa0", {0xFF}},
      {"a character not in code page 437 is refused", "\xe2\x82\xac", {kRefused}},
      {"a PC glyph below 0x20 cannot be typed", "\xe2\x98\xba", {kRefused}},
      {"kitty text", Csi("233u"), {0x82}},
      {"xterm's 8-bit Alt-Esc (U+009B) is dropped", "\xc2\x9b", {}},
      {"invalid UTF-8 is dropped", "\xc3(\xff\x80\xe2\x82", {'('}},
      {"overlong UTF-8 is dropped", "\xc0\xaf\xe0\x80\xaf", {}},
      // Replies, unknown and cut-short sequences.
      {"unknown CSI", Csi("99z") + "x", {'x'}},
      {"unknown SS3", Ss3("z") + "x", {'x'}},
      {"unknown private CSI", Csi("=5h") + "x", {'x'}},
      {"OSC to BEL and to ST", "\x1b]11;rgb:0/0/0\x07\x1b]0;t\x1b\\x", {'x'}},
      {"XTVERSION reply", "\x1bP>|XTerm(379)\x1b\\x", {'x'}},
      {"DECRQM reply", Csi("?2004;2$y") + "x", {'x'}},
      {"CSI cut short by a control", Csi("1;5") + "\r", {kEnter}},
      {"CSI cut short by a new sequence", Csi("1;") + Csi("A"), {kUp}},
      {"CSI cut short by the timeout", Csi("1;5"), {}},
      {"Alt-[ alone is dropped", "\x1b[", {}},
      {"an overlong CSI is dropped whole", Csi(std::string(200, '1') + "~") + "x", {'x'}},
      {"an overlong string is dropped whole", "\x1bP1" + std::string(2000, 'q') + "\x1b\\x", {'x'}},
      // Bracketed paste.
      {"paste is text only",
       Csi("200~") + "ab\r\x1b[A\x03\xc3\xa9" + Csi("201~") + "\r",
       {'a', 'b', 0x82, kEnter}},
      {"colour codes in a paste are dropped", Csi("200~") + "a\x1b[31mb" + Csi("201~"), {'a', 'b'}},
      {"Esc in a paste is not a key", Csi("200~") + "\x1b" + Csi("201~") + "x", {'x'}},
  };
  return cases;
}

TEST(KeyParser, DecodesEverySequenceWholeAndByteByByte) {
  for (const Case& c : Cases()) {
    // EXPECT rather than ASSERT, so one failing row does not hide those after it.
    EXPECT_THAT(Decode(c, false), ElementsAreArray(c.keys)) << c.what;
    // Split, CSI 1;5H comes in six reads, so the open sequence must survive from one Add to the
    // next. The result has to be the same, because a terminal's output can be cut at any byte.
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << c.what << " (split reads)";
  }
}

// The expected code comes from KeyCodeOf, so a new row in one of these tables is tested without a
// change here. The row must name a combination that has a code, since the optional is dereferenced
// unchecked: kPrtSc without modifiers, for example, has none.
TEST(KeyParser, EveryTableSequenceGivesOneKey) {
  for (const FixedSequence& s : kFixedSequences) {
    Case c{"fixed", std::string(s.bytes), {*KeyCodeOf(s.name, s.modifiers)}};
    // Leaves out the leading ESC, so the failure message does not send a control sequence to the
    // terminal showing it.
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << s.bytes.substr(1);
  }
  for (const FixedSequence& s : kLinuxConsoleSequences) {
    // These rows need the console option: without it SS3 R and S are F3 and F4, and SS3 l is a
    // comma.
    Case c{"console", std::string(s.bytes), {*KeyCodeOf(s.name, s.modifiers)}, kConsole};
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << s.bytes.substr(1);
  }
  for (const NumberedKey& k : kTildeKeys) {
    // The row for number 5 becomes ESC [ 5 ~ and must give kPgUp.
    Case c{"tilde", Csi(std::to_string(k.number) + "~"), {*KeyCodeOf(k.name, 0)}};
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << k.number;
  }
  for (const FinalKey& k : kSs3FinalKeys) {
    // Runs with default options, so R and S stand for F3 and F4 here.
    Case c{"ss3", Ss3(std::string(1, k.final_byte)), {*KeyCodeOf(k.name, 0)}};
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << k.final_byte;
  }
  for (const FinalKey& k : kCsiFinalKeys) {
    Case c{"csi", Csi(std::string(1, k.final_byte)), {*KeyCodeOf(k.name, 0)}};
    EXPECT_THAT(Decode(c, true), ElementsAreArray(c.keys)) << k.final_byte;
  }
}

TEST(KeyParser, LoneEscWaitsForTheDeadline) {
  KeyParser parser;
  parser.Add("\x1b", 100);
  // The deadline counts from the arrival of the byte: 100 + 50 = 150.
  ASSERT_EQ(parser.Deadline(), 100 + KeyParser::kEscapeTimeoutMs);
  // At 149 the ESC must stay open, or it could not join the bytes that come next.
  parser.Timeout(100 + KeyParser::kEscapeTimeoutMs - 1);
  EXPECT_TRUE(parser.Take().empty());
  // A byte before the deadline makes it a sequence.
  parser.Add("[B", 120);
  EXPECT_THAT(parser.Take(), ElementsAre(KeyInput{KeyInput::Kind::kKey, kDown}));
  // With the sequence complete nothing is open, so a caller has no timeout to wait for.
  EXPECT_EQ(parser.Deadline(), std::nullopt);

  parser.Add("\x1b", 200);
  // Exactly 50 ms after the byte counts as passed; the limit itself is included.
  parser.Timeout(200 + KeyParser::kEscapeTimeoutMs);
  EXPECT_THAT(parser.Take(), ElementsAre(KeyInput{KeyInput::Kind::kKey, kEsc}));
}

TEST(KeyParser, PasteWithoutEndMarkerEndsAfterSilence) {
  KeyParser parser;
  parser.Add("\x1b[200~ab", 0);
  EXPECT_TRUE(parser.in_paste());
  // Inside a paste the longer silence applies, 1000 ms instead of 50.
  ASSERT_EQ(parser.Deadline(), KeyParser::kPasteTimeoutMs);
  parser.Timeout(KeyParser::kPasteTimeoutMs);
  EXPECT_FALSE(parser.in_paste());
  // A control inside a paste produces no key, so getting kEnter from this byte proves that the
  // paste has ended.
  parser.Add("\r", 2000);
  EXPECT_THAT(parser.Take(),
              ElementsAre(KeyInput{KeyInput::Kind::kKey, 'a'}, KeyInput{KeyInput::Kind::kKey, 'b'},
                          KeyInput{KeyInput::Kind::kKey, kEnter}));
}

TEST(KeyParser, LongPasteIsCut) {
  KeyParser parser;
  // Ten characters go over the limit. The end marker must still be recognised after them, or y
  // would be dropped as part of the paste.
  parser.Add("\x1b[200~" + std::string(KeyParser::kMaxPasteCharacters + 10, 'x') + "\x1b[201~y", 0);
  auto in = parser.Take();
  // 4096 pasted characters plus y make 4097. ASSERT stops the test here on a wrong size, because
  // back() on an empty vector is undefined.
  ASSERT_EQ(in.size(), static_cast<std::size_t>(KeyParser::kMaxPasteCharacters) + 1);
  EXPECT_EQ(in.back().value, 'y');
}

TEST(KeyParser, ReportsTheStartUpReplies) {
  KeyParser parser;
  // Six replies go in and four come out: the terminal's name string and the mode report ending in
  // $y are consumed without a KeyInput.
  parser.Add(
      "\x1b[?1u\x1b[>4;2m\x1bP>|kitty(0.26.5)\x1b\\\x1bP1$r2 q\x1b\\\x1b[?2004;2$y\x1b[?62;c", 0);
  // KeyInput's defaulted equality compares kind and value together. For the device attributes the
  // value is the first parameter, 62.
  EXPECT_THAT(parser.Take(), ElementsAre(KeyInput{KeyInput::Kind::kKittyFlags, 1},
                                         KeyInput{KeyInput::Kind::kModifyOtherKeys, 2},
                                         KeyInput{KeyInput::Kind::kCursorStyle, 2},
                                         KeyInput{KeyInput::Kind::kDeviceAttributes, 62}));
}

TEST(KeyParser, GarbageNeverBecomesAControlOrAStrayKey) {
  // Random bytes may decode to anything, but never to a code outside the
  // key-code ranges, and the parser never keeps an unbounded sequence open.
  std::uint32_t seed = 12345;
  // One parser serves all rounds, so a state left behind by one round's bytes, such as an open
  // paste, meets the bytes of the next.
  KeyParser parser;
  std::int64_t now = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 16; ++i) {
      // Unsigned arithmetic wraps at 2^32, and the seed is fixed, so each run feeds the same bytes
      // and a failure can be repeated.
      seed = seed * 1103515245 + 12345;
      // Takes bits 16 to 23, because the low bits of such a generator repeat after a short period.
      bytes += static_cast<char>((seed >> 16) & 0xFF);
    }
    parser.Add(bytes, now);
    // 100 ms is past the escape deadline but short of the paste deadline, so a cut sequence is
    // settled each round while a paste may run on.
    now += 100;
    parser.Timeout(now);
    for (const KeyInput& in : parser.Take()) {
      // The value of a refusal or a reply is not a key code, so the ranges below do not apply to
      // it.
      if (in.kind != KeyInput::Kind::kKey) continue;
      int k = in.value;
      // The letter ranges start just above '@', which is at 'A', and end at 'Z'. Each function-key
      // block holds 12 codes, so its last is the base plus 11. A new key code outside these ranges
      // has to be added here.
      bool valid = (k >= 32 && k <= 255) || (k >= kEsc && k <= kCtrlSpace) ||
                   (k > kCtrlLetter + '@' && k <= kCtrlLetter + 'Z') || k == kCtrlBackslash ||
                   (k > kAltLetter + '@' && k <= kAltLetter + 'Z') || (k >= kF1 && k < kF1 + 12) ||
                   (k >= kShiftF1 && k < kShiftF1 + 12) || (k >= kCtrlF1 && k < kCtrlF1 + 12) ||
                   (k >= kAltF1 && k < kAltF1 + 12);
      EXPECT_TRUE(valid) << k;
    }
  }
}

}  // namespace
}  // namespace platform
