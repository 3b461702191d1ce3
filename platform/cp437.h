#pragma once
// Code page 437, the PC's character set, and how its 256 characters reach a
// terminal and come back from the keyboard.
//
// Every byte has a printable glyph: the PC shows 0x01-0x1F and 0x7F as the
// smiley faces, card suits and arrows, 0x00 and 0xFF as blanks. None of the
// glyphs is a C0 or C1 control or DEL, so no byte of a record, a help text or
// a typed line can ever act on the terminal.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Unicode code point shown for a code-page-437 byte.
char32_t Cp437ToUnicode(std::uint8_t ch);

// The code-page-437 byte of a code point, or nothing when the character does
// not exist in the code page. A space is always 0x20, never 0x00; a no-break
// space is 0xFF. Code points below 0x20 (controls) have no character.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// A 7-bit stand-in for a byte, for terminals that are not in UTF-8: ASCII
// stays, line drawing becomes + - |, accented letters their base letter and
// the rest a visible look-alike. Always 0x20-0x7E.
char Cp437ToAscii(std::uint8_t ch);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// Appends what the terminal is sent for one cell: the glyph in UTF-8, or its
// 7-bit stand-in.
void AppendGlyph(std::string& out, std::uint8_t ch, bool utf8);

}  // namespace platform
