#pragma once
// Texts between code page 437, in which the file set keeps them, and UTF-8,
// in which today's calendars exchange them.

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Each byte as its code page 437 character in UTF-8 (0x00 as a space).
std::string Cp437ToUtf8(std::string_view cp437);

// The code points of a UTF-8 text; nothing when it is not valid UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);

// A UTF-8 text in code page 437: line breaks and tabs become spaces, and
// every character the code page lacks becomes '?', listed in `missing`.
struct Cp437Text {
  std::string text;
  std::string missing;  // the characters replaced, in UTF-8, each once
};
Cp437Text Utf8ToCp437(std::u32string_view text);

}  // namespace tools
