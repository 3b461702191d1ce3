#include "tools/files/text_match.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "tools/files/byte_regex.h"
#include "tools/files/set/day_reading.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

std::string_view Trimmed(std::string_view line) {
  const std::size_t end = line.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// The longest stored text, a remark.
constexpr std::size_t kLongestText = 512;

}  // namespace

std::unique_ptr<TextMatch> TextMatch::Make(const std::string& pattern, bool regex,
                                           std::string* error) {
  const std::optional<std::u32string> decoded = DecodeUtf8(pattern);
  if (!decoded) {
    *error = "the text to find is not UTF-8";
    return nullptr;
  }
  std::unique_ptr<TextMatch> match(new TextMatch);
  if (regex) {
    std::string why;
    const std::optional<std::string> bytes = FoldedByteRegex(*decoded, &why);
    if (bytes) {
      RE2::Options options;
      options.set_encoding(RE2::Options::EncodingLatin1);
      options.set_never_capture(true);
      options.set_log_errors(false);
      options.set_max_mem(std::int64_t{64} << 20);
      match->compiled_ = std::make_unique<RE2>(*bytes, options);
      if (!match->compiled_->ok()) why = match->compiled_->error();
    }
    if (!bytes || !match->compiled_->ok()) {
      *error = "bad regular expression '" + pattern + "': " + why;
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

TextMatch::~TextMatch() = default;

bool TextMatch::InFolded(std::string_view folded) const {
  if (regex_) return RE2::PartialMatch(folded, *compiled_);
  return folded.find(folded_) != std::string_view::npos;
}

bool TextMatch::In(std::string_view cp437) const {
  if (!regex_) {
    if (impossible_) return false;
    if (folded_.empty()) return true;
    if (cp437.size() < folded_.size()) return false;
  }
  const std::array<std::uint8_t, 256>& fold = FoldTable();
  char small[kLongestText];
  std::string large;
  char* folded = small;
  if (cp437.size() > sizeof small) {
    large.resize(cp437.size());
    folded = large.data();
  }
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    folded[i] = static_cast<char>(fold[static_cast<std::uint8_t>(cp437[i])]);
  }
  return InFolded(std::string_view(folded, cp437.size()));
}

std::uint64_t TextMatch::InLines(const DayLines& lines) const {
  constexpr int kCount = storage::kSlotsPerDay;
  std::uint64_t marked = 0;
  const std::size_t length = lines[0].size();
  bool contiguous = length > 0;
  for (int i = 1; i < kCount && contiguous; ++i) {
    contiguous = lines[i].size() == length && lines[i].data() == lines[0].data() + i * length;
  }
  // A line that goes on its neighbour's span is its span's, already matched.
  const auto goes_on = [&lines](int i, std::string_view line) {
    return i > 0 && Trimmed(lines[i - 1]) == line;
  };
  if (regex_ || impossible_ || folded_.empty() || !contiguous) {
    std::string_view before;  // the text of the line before, empty when blank
    for (int i = 0; i < kCount; ++i) {
      if (BlankLine(lines[i])) {
        before = {};
        continue;
      }
      const std::string_view line = Trimmed(lines[i]);
      if (line != before && In(line)) marked |= std::uint64_t{1} << i;
      before = line;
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
      int line = static_cast<int>(position / length);
      const std::string_view text = Trimmed(lines[line]);
      // In looks through the whole line: the rest of it needs no look. The
      // span's first line is the one marked.
      if (In(text)) {
        while (goes_on(line, text)) --line;
        marked |= std::uint64_t{1} << line;
      }
      at = (position / length + 1) * length;
    }
  }
  return marked;
}

}  // namespace tools
