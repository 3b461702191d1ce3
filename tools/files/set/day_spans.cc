#include "tools/files/set/day_spans.h"

namespace tools {

namespace {

std::string_view TrimmedRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::vector<Span> SpansOf(const DayLines& lines) {
  std::vector<Span> spans;
  for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
    const std::string_view text = TrimmedRight(lines[slot - 1]);
    if (text.empty()) continue;
    if (!spans.empty() && spans.back().last_slot() == slot - 1 && spans.back().text == text) {
      ++spans.back().slot_count;
    } else {
      spans.push_back(Span{slot, 1, std::string(text)});
    }
  }
  return spans;
}

}  // namespace tools
