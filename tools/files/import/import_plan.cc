#include "tools/files/import/import_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "shell/values.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

std::string Shown(const std::string& cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// A day as the import leaves it; what it held before is asked of `stored`
// again at the end, so that each day is held once.
struct Working {
  PlannedDay planned;
};

DayLines LinesOf(const Day& day) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  return lines;
}

std::string SpanText(const Span& span) {
  const std::string when = span.slot_count == 1
                               ? SlotTime(span.first_slot)
                               : SlotTime(span.first_slot) + "-" + SlotTime(span.last_slot() + 1);
  return when + " " + Shown(span.text);
}

// What an import changed in a day, as the spans a reader sees.
std::vector<std::string> Changes(const Day& before, const Day& after) {
  std::vector<std::string> changes;
  const std::vector<Span> old_spans = SpansOf(LinesOf(before));
  const std::vector<Span> new_spans = SpansOf(LinesOf(after));
  for (const Span& span : new_spans) {
    if (std::find(old_spans.begin(), old_spans.end(), span) != old_spans.end()) continue;
    std::string change = SpanText(span);
    for (int slot = span.first_slot; slot <= span.last_slot(); ++slot) {
      const std::string was = Trimmed(before.lines[slot - 1]);
      if (!was.empty() && was != span.text) {
        change += " (was " + Shown(was) + ")";
        break;
      }
    }
    changes.push_back(change);
  }
  for (const Span& span : old_spans) {
    bool gone = true;
    for (int slot = span.first_slot; slot <= span.last_slot(); ++slot) {
      gone = gone && IsBlank(after.lines[slot - 1]);
    }
    if (gone) changes.push_back(SpanText(span) + " removed");
  }
  if (after.remark != before.remark) {
    const std::string old_remark = Trimmed(before.remark);
    const std::string new_remark = Trimmed(after.remark);
    if (new_remark.empty()) {
      changes.push_back("remark removed");
    } else if (!old_remark.empty() && new_remark.rfind(old_remark + " ", 0) == 0) {
      changes.push_back("remark " + Shown(new_remark.substr(old_remark.size() + 1)));
    } else {
      changes.push_back("remark " + Shown(new_remark));
    }
  }
  return changes;
}

class ImportPlanner {
 public:
  ImportPlanner(const std::function<std::optional<Day>(std::int32_t)>& stored, Clash clash,
                std::vector<ImportReport>* reports)
      : stored_(stored), clash_(clash), reports_(*reports) {}

  Working& DayOf(std::int32_t date) {
    auto [at, fresh] = days_.try_emplace(date);
    Working& w = at->second;
    if (fresh) {
      std::optional<Day> found = stored_(date);
      w.planned.exists = found.has_value();
      w.planned.day = found ? std::move(*found) : BlankDay(date);
    }
    return w;
  }

  // Takes away the span (or remark) that one of the set's own UIDs names.
  void Clear(const OwnEvent& own) {
    Day& day = DayOf(own.date).planned.day;
    if (own.first_slot == 0) {
      day.remark = quendaro::Fit("", storage::kRemarkLength);
      return;
    }
    const std::string text = Trimmed(day.lines[own.first_slot - 1]);
    if (text.empty()) return;
    for (int slot = own.first_slot;
         slot <= storage::kSlotsPerDay && Trimmed(day.lines[slot - 1]) == text; ++slot) {
      day.lines[slot - 1] = quendaro::Fit("", storage::kLineLength);
    }
  }

  void Line(const ImportItem& item) {
    Day& day = DayOf(item.date).planned.day;
    std::string text = item.text;
    if (text.size() > storage::kLineLength) {
      Report(item, Outcome::kTextCut,
             Shown(text) + " is cut to " + std::to_string(storage::kLineLength) +
                 " characters: " + Shown(text.substr(0, storage::kLineLength)));
      text.resize(storage::kLineLength);
    }
    const std::string wanted = Trimmed(text);
    text = quendaro::Fit(text, storage::kLineLength);
    const int end = std::min(item.slot + std::max(item.slot_count, 1), storage::kSlotsPerDay + 1);
    for (int slot = item.slot; slot < end; ++slot) {
      std::string& line = day.lines[slot - 1];
      const std::string held = Trimmed(line);
      if (held == wanted) continue;
      if (held.empty()) {
        line = text;
        continue;
      }
      const std::string where = IsoDate(item.date) + " " + SlotTime(slot) + " holds " + Shown(held);
      switch (clash_) {
        case Clash::kReport:
          Report(item, Outcome::kClash,
                 where + "; " + Shown(wanted) +
                     " is left out there (--replace takes the new text, --keep the old)");
          break;
        case Clash::kKeep:
          Report(item, Outcome::kKept, where + "; it is kept");
          break;
        case Clash::kReplace:
          Report(item, Outcome::kOverwritten, where + "; it becomes " + Shown(wanted));
          line = text;
          break;
      }
    }
  }

  void Remark(const ImportItem& item) {
    Day& day = DayOf(item.date).planned.day;
    const std::string remark = Trimmed(day.remark);
    if (remark.find(item.text) != std::string::npos) return;
    const std::string gap = remark.empty() ? "" : " ";
    const std::size_t used = remark.size() + gap.size();
    const std::size_t room = used < storage::kRemarkLength ? storage::kRemarkLength - used : 0;
    std::string piece = item.text;
    if (piece.size() > room) {
      Report(item, Outcome::kTextCut,
             "the remark of " + IsoDate(item.date) + " has room for " + std::to_string(room) +
                 " more characters; the rest, " + Shown(piece.substr(room)) + ", is left out");
      piece.resize(room);
    }
    if (Trimmed(piece).empty()) return;
    day.remark = quendaro::Fit(remark + gap + piece, storage::kRemarkLength);
  }

  std::vector<PlannedDay> Days() {
    std::vector<PlannedDay> changed;
    changed.reserve(days_.size());  // a day is large: no second copy of the array while it grows
    for (auto at = days_.begin(); at != days_.end(); at = days_.erase(at)) {
      Working& w = at->second;
      Day& day = w.planned.day;
      // A day the set did not hold was blank; only a stored one is read again.
      const std::optional<Day> found =
          w.planned.exists ? stored_(at->first) : std::optional<Day>();
      const Day& original = found ? *found : Blank(at->first);
      if (day.lines == original.lines && day.remark == original.remark) continue;
      day.am = CountMorning(day);
      day.pm = CountAfternoon(day);
      w.planned.changes = Changes(original, day);
      changed.push_back(std::move(w.planned));
    }
    return changed;
  }

 private:
  void Report(const ImportItem& item, Outcome kind, std::string what) {
    reports_.push_back({item.line, std::move(what), kind, item.event});
  }

  const Day& Blank(std::int32_t date) {
    blank_.date = date;
    return blank_;
  }

  const std::function<std::optional<Day>(std::int32_t)>& stored_;
  const Clash clash_;
  Day blank_ = BlankDay(0);
  std::vector<ImportReport>& reports_;
  std::map<std::int32_t, Working> days_;
};

}  // namespace

ImportPlan PlanImport(const std::vector<ImportItem>& items,
                      const std::function<std::optional<Day>(std::int32_t)>& stored, Clash clash) {
  ImportPlan plan;
  ImportPlanner planner(stored, clash, &plan.reports);
  // What the set's own UIDs name goes first, so that every item then finds
  // its half hours as the update leaves them.
  std::set<std::tuple<std::int32_t, int>> cleared;
  for (const ImportItem& item : items) {
    if (!item.updates) continue;
    if (cleared.emplace(item.updates->date, item.updates->first_slot).second) {
      planner.Clear(*item.updates);
    }
  }
  for (const ImportItem& item : items) {
    if (item.slot == 0) {
      planner.Remark(item);
    } else {
      planner.Line(item);
    }
  }
  plan.days = planner.Days();
  return plan;
}

}  // namespace tools
