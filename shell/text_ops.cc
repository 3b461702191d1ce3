/*
 * Trims, centres and cuts text into new strings, where a blank is the space character alone;
 * centring takes its width from Fit, while slicing cuts and pads by itself.
 */
#include <algorithm>

#include "shell/values.h"

namespace quendaro {

std::string TRIM_RIGHT(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string CENTRED(std::string_view text, int width) {
  if (width < 0) width = static_cast<int>(std::min<std::size_t>(text.size(), kMaxJoin));
  width = std::min(width, kMaxJoin);
  std::string padded = Fit(text, width);
  const std::size_t first = padded.find_first_not_of(' ');
  // With all blanks there is no first word, and substr at npos would throw.
  if (first == std::string::npos) return padded;
  const std::string words = TRIM_RIGHT(std::string_view(padded).substr(first));
  // The + 1 puts an odd blank in front: 9 characters in 10 give (10 - 9 + 1) / 2 = 1.
  const int lead = (width - static_cast<int>(words.size()) + 1) / 2;
  return Fit(std::string(static_cast<std::size_t>(lead), ' ') + words, width);
}

std::string SLICE(std::string_view text, int start, int length) {
  const bool length_stated = length != kNoLength;
  // Must precede the next test: kNoLength is the lowest int and would become 0 there.
  if (!length_stated) length = 1;
  if (length < 1) length = 0;
  if (start == 0 || text.empty()) return {};
  const long size = static_cast<long>(text.size());
  long from;  // 0-based
  if (start > 0) {
    if (start > size) return {};
    from = start - 1;
  } else {
    from = std::max(0L, size + start);  // -1 is the last character
  }
  std::string slice(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length)));
  const auto wanted = static_cast<std::size_t>(length);
  if (length_stated && length <= kMaxJoin && slice.size() < wanted) slice.resize(wanted, ' ');
  return slice;
}

}  // namespace quendaro
