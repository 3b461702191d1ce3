#pragma once
// Text for standard error and for messages on the terminal outside the
// renderer, made harmless: a file name, a directory or any other text that
// came from outside can never act on the user's terminal (set its title, move
// the cursor, switch its character set).
//
// Every byte of such a text passes through VisibleText. Printable UTF-8 stays
// as it is; each byte of a control character (C0 0x00-0x1F, DEL 0x7F, the C1
// controls U+0080-U+009F, ESC among the C0) and each byte that is not part of
// a well-formed UTF-8 character (a stray continuation byte, an overlong or cut
// sequence, a surrogate, a raw C1 byte of an 8-bit character set) is written
// as \x followed by two lower-case hex digits:
//
//   "cal\x1b]0;PWNED\x07"  (the bytes 1B and 07)  ->  cal\x1b]0;PWNED\x07  (text)
//   "caf\xc3\xa9"          (é, well formed)       ->  café
//   "\xc2\x9b"             (U+009B, the C1 CSI)   ->  \xc2\x9b
//
// The escapes are printable ASCII, so a text made visible twice stays the same.
// A backslash stays a backslash: "\x1b" typed into a name reads the same as an
// escaped ESC, which is harmless.

#include <string>
#include <string_view>

namespace platform {

std::string VisibleText(std::string_view text);

// The same for a text of lines: its line feeds stay line feeds, every other
// byte goes through VisibleText.
std::string VisibleLines(std::string_view text);

}  // namespace platform
