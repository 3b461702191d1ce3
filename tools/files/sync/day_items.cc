#include "tools/files/sync/day_items.h"

#include "tools/files/set/day_spans.h"
#include "tools/files/set/text_digest.h"

namespace tools {

std::string TrimmedRight(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::uint64_t ValueDigest(int slot, int count, const std::string& text) {
  return TextDigest((slot == 0 ? std::string("remark") : std::to_string(count)) + ":" + text);
}

bool DigestOfText(std::uint64_t digest, int slot, const std::string& text) {
  for (int count = 1; count <= storage::kSlotsPerDay; ++count) {
    if (ValueDigest(slot, count, text) == digest) return true;
  }
  return false;
}

DayItem MakeItem(std::int32_t date, int slot, int count, std::string text) {
  DayItem item{date, slot, count, std::move(text), 0};
  item.digest = ValueDigest(slot, count, item.text);
  return item;
}

DayItem LandedItem(const VdirEvent& ev) {
  std::string text = ev.text;
  const std::size_t room = ev.first_slot == 0 ? storage::kRemarkLength : storage::kLineLength;
  if (text.size() > room) text.resize(room);
  return MakeItem(ev.date, ev.first_slot, ev.slot_count, TrimmedRight(text));
}

bool MarkerAt(const std::string& remark, std::size_t at) {
  if (remark.compare(at, 5, "[sync") != 0 || (at > 0 && remark[at - 1] != ' ')) return false;
  return at + 5 < remark.size() && (remark[at + 5] == ']' || remark[at + 5] == ' ');
}

RemarkParts PartsOf(const std::string& remark) {
  RemarkParts parts;
  std::size_t at = 0;
  while (at < remark.size() && !MarkerAt(remark, at)) ++at;
  parts.own = TrimmedRight(remark.substr(0, at));
  while (at < remark.size()) {
    std::size_t next = at + 1;
    while (next < remark.size() && !MarkerAt(remark, next)) ++next;
    parts.pieces.push_back(TrimmedRight(remark.substr(at, next - at)));
    at = next;
  }
  return parts;
}

std::uint64_t PieceDigest(const std::string& piece) { return TextDigest("piece:" + piece); }

std::vector<DayItem> ItemsOf(const Day& day, const KnownStarts& starts) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  std::vector<DayItem> items;
  for (Span& span : SpansOf(lines)) {
    int first = span.first_slot;
    for (int s = span.first_slot + 1; s <= span.last_slot(); ++s) {
      // Only between two items both known with this text: one moved by a
      // half hour over its old place is still one item.
      if (starts(day.date, s, span.text) && starts(day.date, first, span.text)) {
        items.push_back(MakeItem(day.date, first, s - first, span.text));
        first = s;
      }
    }
    items.push_back(MakeItem(day.date, first, span.last_slot() + 1 - first, std::move(span.text)));
  }
  std::string remark = PartsOf(TrimmedRight(day.remark)).own;
  if (!remark.empty()) items.push_back(MakeItem(day.date, 0, 0, std::move(remark)));
  return items;
}


}  // namespace tools
