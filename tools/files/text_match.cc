#include "tools/files/text_match.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/cp437.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

// Lower case of the letters A-Z and the Latin-1 capitals; nothing else.
char32_t LowerLatin(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  return c;
}

std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = static_cast<std::uint8_t>(b);
    const char32_t lower = LowerLatin(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    if (const std::optional<std::uint8_t> back = platform::UnicodeToCp437(lower)) table[b] = *back;
  }
  return table;
}

const std::array<std::uint8_t, 256>& FoldTable() {
  static const std::array<std::uint8_t, 256> table = MakeFoldTable();
  return table;
}

// The text in UTF-8 with its letters folded, for the regular expression.
std::string FoldedUtf8(std::string_view cp437) {
  std::string folded(cp437);
  for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  return Cp437ToUtf8(folded);
}

}  // namespace

std::uint8_t FoldCase(std::uint8_t ch) { return FoldTable()[ch]; }

std::unique_ptr<TextMatch> TextMatch::Make(const std::string& pattern, bool regex,
                                           std::string* error) {
  const std::optional<std::u32string> decoded = DecodeUtf8(pattern);
  if (!decoded) {
    *error = "the text to find is not UTF-8";
    return nullptr;
  }
  std::unique_ptr<TextMatch> match(new TextMatch);
  if (regex) {
    // The text is folded before it is matched, so the pattern's capitals are
    // too (REG_ICASE covers A-Z only outside a UTF-8 locale).
    std::string folded;
    for (const char32_t c : *decoded) platform::AppendUtf8(folded, LowerLatin(c));
    match->utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const locale_t before = match->utf8_ ? uselocale(match->utf8_) : static_cast<locale_t>(0);
    const int status =
        regcomp(&match->compiled_, folded.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB);
    if (before) uselocale(before);
    if (status != 0) {
      char text[256];
      regerror(status, &match->compiled_, text, sizeof text);
      *error = "bad regular expression '" + pattern + "': " + text;
      return nullptr;
    }
    match->regex_ = true;
    return match;
  }
  const Cp437Text stored = Utf8ToCp437(*decoded);
  match->impossible_ = !stored.missing.empty();
  match->folded_ = stored.text;
  for (char& c : match->folded_) c = static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  if (!match->folded_.empty()) {
    for (int b = 0; b < 256; ++b) {
      if (FoldCase(static_cast<std::uint8_t>(b)) == static_cast<std::uint8_t>(match->folded_[0])) {
        match->starts_.push_back(static_cast<char>(b));
      }
    }
  }
  return match;
}

TextMatch::~TextMatch() {
  if (regex_) regfree(&compiled_);
  if (utf8_) freelocale(utf8_);
}

bool TextMatch::In(std::string_view cp437) const {
  if (regex_) {
    const locale_t before = utf8_ ? uselocale(utf8_) : static_cast<locale_t>(0);
    const bool found = regexec(&compiled_, FoldedUtf8(cp437).c_str(), 0, nullptr, 0) == 0;
    if (before) uselocale(before);
    return found;
  }
  if (impossible_) return false;
  if (folded_.empty()) return true;
  const std::array<std::uint8_t, 256>& fold = FoldTable();
  const auto same = [&fold](char a, char b) {
    return fold[static_cast<std::uint8_t>(a)] == static_cast<std::uint8_t>(b);
  };
  return std::search(cp437.begin(), cp437.end(), folded_.begin(), folded_.end(), same) !=
         cp437.end();
}

std::uint64_t TextMatch::InLines(const DayLines& lines) const {
  constexpr int kCount = storage::kSlotsPerDay;
  std::uint64_t marked = 0;
  const auto trimmed = [](std::string_view line) {
    const std::size_t end = line.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
  };
  const std::size_t length = lines[0].size();
  bool contiguous = length > 0;
  for (int i = 1; i < kCount && contiguous; ++i) {
    contiguous = lines[i].size() == length && lines[i].data() == lines[0].data() + i * length;
  }
  if (regex_ || impossible_ || folded_.empty() || !contiguous) {
    for (int i = 0; i < kCount; ++i) {
      const std::string_view line = trimmed(lines[i]);
      if (!line.empty() && In(line)) marked |= std::uint64_t{1} << i;
    }
    return marked;
  }
  // Where the pattern's first character stands (in either case), and only
  // there, the line is compared: most lines are passed over by memchr.
  const char* all = lines[0].data();
  const std::size_t size = length * kCount;
  for (const char start : starts_) {
    std::size_t at = 0;
    while (at < size) {
      const void* hit = std::memchr(all + at, start, size - at);
      if (hit == nullptr) break;
      const std::size_t position = static_cast<const char*>(hit) - all;
      const std::size_t line = position / length;
      // In looks through the whole line: the rest of it needs no look.
      if (In(trimmed(lines[line]))) marked |= std::uint64_t{1} << line;
      at = (line + 1) * length;
    }
  }
  return marked;
}

}  // namespace tools
