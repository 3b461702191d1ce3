#include "tools/files/set/text_code.h"

#include <cstdint>

#include "platform/cp437.h"

namespace tools {

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    // The printable ASCII characters are the same in both.
    if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      platform::AppendUtf8(out, platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  return out;
}

std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<std::uint8_t>(utf8[i]);
    int length;
    char32_t cp;
    char32_t least;
    if (b0 < 0x80) {
      out += b0;
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      length = 2, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, cp = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, cp = b0 & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > utf8.size()) return std::nullopt;
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<std::uint8_t>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out += cp;
    i += length;
  }
  return out;
}

Cp437Text Utf8ToCp437(std::u32string_view text) {
  Cp437Text result;
  std::u32string seen;
  for (char32_t cp : text) {
    if (cp == '\n' || cp == '\r' || cp == '\t') {
      result.text += ' ';
      continue;
    }
    const std::optional<std::uint8_t> byte = platform::UnicodeToCp437(cp);
    if (byte) {
      result.text += static_cast<char>(*byte);
      continue;
    }
    result.text += '?';
    if (seen.find(cp) == std::u32string::npos) {
      seen += cp;
      platform::AppendUtf8(result.missing, cp);
    }
  }
  return result;
}

}  // namespace tools
