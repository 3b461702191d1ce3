/*
 * Picks one topic out of a help file's text and returns its lines ready to draw. The first line
 * must be the signature; after it a single pass skips to the wanted marker, gathers lines until
 * the next marker or the line limit, and drops blank ones at both ends. Marker and request go
 * through the same key function, so they compare alike.
 */
#include "screen/help_text.h"

#include <cctype>

namespace screen {

namespace {

constexpr int kTabStop = 8;
constexpr std::size_t kTopicLength = 8;

std::string TopicKey(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  std::string key(name.substr(0, kTopicLength));
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

// One line as it shows: tabs expanded, control characters blanked, cut to width.
std::string ShownLine(std::string_view raw, int max_width) {
  std::string line;
  for (char c : raw) {
    if (static_cast<int>(line.size()) >= max_width) break;
    if (c == '\t') {
      // Fills up to the next stop: after 3 characters 5 blanks, after 8 a full 8.
      line.append(kTabStop - line.size() % kTabStop, ' ');
    } else {
      line += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    }
  }
  // A tab can overshoot: with width 10, 8 characters and a tab make 16.
  if (static_cast<int>(line.size()) > max_width) line.resize(max_width);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

HelpLookup FindHelpTopic(const std::optional<std::string>& contents, std::string_view topic,
                         int max_width, int max_lines) {
  HelpLookup result;
  if (!contents || contents->find('\0') != std::string::npos) return result;
  std::string_view rest(*contents);
  auto next_line = [&rest]() {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack an LF; taking all of the rest then lets the loop below end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  std::string_view first = next_line();
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  if (first != kHelpFileSignature) return result;

  result.outcome = HelpLookup::Outcome::kNoTopic;
  const std::string wanted = TopicKey(topic);
  bool inside = false;
  while (!rest.empty()) {
    const std::string_view raw = next_line();
    if (!raw.empty() && raw.front() == '@') {
      if (inside) break;
      // A blank request must not match a bare "@" marker.
      inside = TopicKey(raw.substr(1)) == wanted && !wanted.empty();
      continue;
    }
    if (!inside) continue;
    if (static_cast<int>(result.lines.size()) >= max_lines) break;
    std::string line = ShownLine(raw, max_width);
    // Skipped before being stored, so leading blank lines do not count towards max_lines.
    if (result.lines.empty() && line.empty()) continue;
    result.lines.push_back(std::move(line));
  }
  while (!result.lines.empty() && result.lines.back().empty()) result.lines.pop_back();
  if (!result.lines.empty()) result.outcome = HelpLookup::Outcome::kFound;
  return result;
}

}  // namespace screen
