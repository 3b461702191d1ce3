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

void AppendShown(std::string* out, const std::string& cp437) {
  *out += '"';
  *out += Cp437ToUtf8(cp437);
  *out += '"';
}

std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

DayLines LinesOf(const Day& day) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  return lines;
}

// Built in one string: an import writes one for every line it adds.
std::string SpanText(const Span& span) {
  std::string text = SlotTime(span.first_slot);
  text.reserve(text.size() + 9 + span.text.size());
  if (span.slot_count != 1) {
    text += '-';
    text += SlotTime(span.last_slot() + 1);
  }
  text += ' ';
  AppendShown(&text, span.text);
  return text;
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

}  // namespace

// One day at a time: the day as the set holds it, then what the records of
// its date do to it.
class PlanStream::Planner {
 public:
  Planner(const StoredDay& stored, Clash clash, std::vector<SeqReport>* reports)
      : stored_(stored), clash_(clash), reports_(*reports) {}

  // (The days are copied into the room the last one had, so that a day
  // costs no allocation of its 49 texts.)
  void Begin(std::int32_t date) {
    std::optional<Day> found = stored_(date);
    exists_ = found.has_value();
    if (found) {
      original_ = std::move(*found);
    } else {
      original_ = blank_;
      original_.date = date;
    }
    day_ = original_;
    cleared_.clear();
  }

  // Takes away the span (or remark) that one of the set's own UIDs names,
  // once however many items name it.
  void Clear(int first_slot) {
    if (std::find(cleared_.begin(), cleared_.end(), first_slot) != cleared_.end()) return;
    cleared_.push_back(first_slot);
    Day& day = day_;
    if (first_slot == 0) {
      day.remark = quendaro::Fit("", storage::kRemarkLength);
      return;
    }
    const std::string text = Trimmed(day.lines[first_slot - 1]);
    if (text.empty()) return;
    for (int slot = first_slot;
         slot <= storage::kSlotsPerDay && Trimmed(day.lines[slot - 1]) == text; ++slot) {
      day.lines[slot - 1] = quendaro::Fit("", storage::kLineLength);
    }
  }

  void Line(const PlanRecord& item) {
    Day& day = day_;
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

  void Remark(const PlanRecord& item) {
    Day& day = day_;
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

  // The day as the import leaves it, when that differs from what it was.
  bool End(PlannedDay* planned) {
    if (day_.lines == original_.lines && day_.remark == original_.remark) return false;
    day_.am = CountMorning(day_);
    day_.pm = CountAfternoon(day_);
    planned->changes = Changes(original_, day_);
    planned->exists = exists_;
    planned->day = day_;
    return true;
  }

 private:
  void Report(const PlanRecord& item, Outcome kind, std::string what) {
    reports_.push_back({item.seq, {item.line, std::move(what), kind, item.event}});
  }

  const StoredDay& stored_;
  const Clash clash_;
  std::vector<SeqReport>& reports_;
  const Day blank_ = BlankDay(0);
  Day original_ = BlankDay(0);
  Day day_ = BlankDay(0);
  bool exists_ = false;
  std::vector<int> cleared_;  // first slots taken away on this day
};

PlanStream::PlanStream(StoredDay stored, Clash clash)
    : stored_(std::move(stored)), planner_(std::make_unique<Planner>(stored_, clash, &reports_)) {}

PlanStream::~PlanStream() = default;

bool PlanStream::Add(const ImportItem& item, std::string* why) {
  const std::uint64_t seq = seq_++;
  // What the set's own UIDs name goes first on its date, so that every item
  // then finds its half hours as the update leaves them.
  if (item.updates) {
    PlanRecord clear;
    clear.date = item.updates->date;
    clear.kind = kClearRecord;
    clear.slot = item.updates->first_slot;
    clear.seq = seq;
    if (!runs_->Add(std::move(clear), why)) return false;
  }
  PlanRecord record;
  record.date = item.date;
  record.kind = kItemRecord;
  record.slot = item.slot;
  record.slot_count = item.slot_count;
  record.line = item.line;
  record.event = item.event;
  record.seq = seq;
  record.text = item.text;
  return runs_->Add(std::move(record), why);
}

bool PlanStream::Next(PlannedDay* day, std::string* why) {
  while (true) {
    const PlanRecord* head = runs_->Peek(why);
    if (head == nullptr) return false;
    const std::int32_t date = head->date;
    planner_->Begin(date);
    PlanRecord record;
    while ((head = runs_->Peek(why)) != nullptr && head->date == date) {
      runs_->Next(&record, why);
      if (record.kind == kClearRecord) {
        planner_->Clear(record.slot);
      } else if (record.slot == 0) {
        planner_->Remark(record);
      } else {
        planner_->Line(record);
      }
    }
    if (!why->empty()) return false;
    if (planner_->End(day)) return true;
  }
}

void PlanStream::Restart() {
  runs_ = std::make_unique<ItemRuns>();
  reports_.clear();
  seq_ = 0;
}

std::vector<ImportReport> PlanStream::TakeReports() {
  std::stable_sort(reports_.begin(), reports_.end(),
                   [](const SeqReport& a, const SeqReport& b) { return a.seq < b.seq; });
  std::vector<ImportReport> reports;
  reports.reserve(reports_.size());
  for (SeqReport& r : reports_) reports.push_back(std::move(r.report));
  reports_.clear();
  return reports;
}

ImportPlan PlanImport(const std::vector<ImportItem>& items, const StoredDay& stored, Clash clash) {
  ImportPlan plan;
  PlanStream stream(stored, clash);
  std::string why;
  for (const ImportItem& item : items) {
    if (!stream.Add(item, &why)) break;
  }
  PlannedDay day;
  while (why.empty() && stream.Next(&day, &why)) plan.days.push_back(std::move(day));
  plan.reports = stream.TakeReports();
  if (!why.empty()) plan.reports.push_back({0, why, Outcome::kLeftOut});
  return plan;
}

}  // namespace tools
