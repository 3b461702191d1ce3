#include "tools/files/import/import_reports.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tools {

namespace {

struct KindName {
  Outcome kind;
  const char* name;
};
// In the order the last line lists them.
constexpr KindName kKindNames[] = {
    {Outcome::kLeftOut, "left out"},
    {Outcome::kOutOfRange, "outside 1801-2099"},
    {Outcome::kClash, "kept the set's text in a clash"},
    {Outcome::kMoved, "moved to the half hour"},
    {Outcome::kFirstDayOnly, "first day only"},
    {Outcome::kRecurrenceCut, "recurrence cut"},
    {Outcome::kTextCut, "text cut"},
    {Outcome::kReplaced, "characters replaced"},
    {Outcome::kAlarmDropped, "alarm dropped"},
    {Outcome::kZoneUnknown, "zone taken as local"},
    {Outcome::kNotKept, "properties not kept"},
    {Outcome::kKept, "kept by --keep"},
    {Outcome::kOverwritten, "replaced by --replace"},
};

}  // namespace

std::vector<ImportReport> FoldReports(const std::vector<ImportReport>& reports) {
  std::vector<ImportReport> folded;
  std::vector<int> repeats;
  std::map<std::pair<int, Outcome>, std::size_t> first;
  for (const ImportReport& r : reports) {
    if (r.event >= 0) {
      const auto [at, fresh] = first.try_emplace({r.event, r.kind}, folded.size());
      if (!fresh) {
        ++repeats[at->second];
        continue;
      }
    }
    folded.push_back(r);
    repeats.push_back(0);
  }
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (repeats[i] > 0) {
      folded[i].what += "; " + std::to_string(repeats[i]) + " more like it in this event";
    }
  }
  std::stable_sort(folded.begin(), folded.end(),
                   [](const ImportReport& a, const ImportReport& b) { return a.line < b.line; });
  return folded;
}

std::string OutcomeCounts(const std::vector<ImportReport>& folded) {
  if (folded.empty()) return "nothing left out";
  std::map<Outcome, int> counts;
  for (const ImportReport& r : folded) ++counts[r.kind];
  std::string text;
  for (const KindName& k : kKindNames) {
    const auto at = counts.find(k.kind);
    if (at == counts.end()) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(at->second) + " " + k.name;
  }
  return "left out or changed to fit: " + text;
}

bool AnyProblem(const std::vector<ImportReport>& folded) {
  for (const ImportReport& r : folded) {
    if (r.kind != Outcome::kKept && r.kind != Outcome::kOverwritten) return true;
  }
  return false;
}

}  // namespace tools
