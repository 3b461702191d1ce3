#include "tools/files/import_plan.h"

#include <map>

#include "shell/values.h"
#include "tools/files/export_formats.h"
#include "tools/files/text_code.h"

namespace tools {

namespace {

std::string Shown(const std::string& cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

// Stored lines and remarks are padded with blanks, so texts are compared in this form; an
// all-blank one becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

struct Working {
  PlannedDay planned;
  bool changed = false;
};

void PlaceLine(const ImportItem& item, Working& w, std::vector<ImportReport>* reports) {
  std::string text = item.text;
  if (text.size() > storage::kLineLength) {
    reports->push_back(
        {item.line, Shown(text) + " is cut to " + std::to_string(storage::kLineLength) +
                        " characters: " + Shown(text.substr(0, storage::kLineLength))});
    text.resize(storage::kLineLength);
  }
  text = quendaro::Fit(text, storage::kLineLength);
  std::string& line = w.planned.day.lines[item.slot - 1];
  if (line == text) return;
  const std::string when = IsoDate(item.date) + " " + SlotTime(item.slot);
  if (!IsBlank(line)) {
    reports->push_back({item.line, when + " already holds " + Shown(Trimmed(line)) + "; " +
                                       Shown(Trimmed(text)) + " is left out"});
    return;
  }
  line = text;
  w.changed = true;
  w.planned.changes.push_back(SlotTime(item.slot) + " " + Shown(Trimmed(text)));
}

void PlaceRemark(const ImportItem& item, Working& w, std::vector<ImportReport>* reports) {
  const std::string remark = Trimmed(w.planned.day.remark);
  if (remark.find(item.text) != std::string::npos) return;
  const std::string gap = remark.empty() ? "" : " ";
  const std::size_t used = remark.size() + gap.size();
  const std::size_t room = used < storage::kRemarkLength ? storage::kRemarkLength - used : 0;
  std::string piece = item.text;
  if (piece.size() > room) {
    reports->push_back({item.line, "the remark of " + IsoDate(item.date) + " has room for " +
                                       std::to_string(room) + " more characters; the rest, " +
                                       Shown(piece.substr(room)) + ", is left out"});
    piece.resize(room);
  }
  if (Trimmed(piece).empty()) return;
  w.planned.day.remark = quendaro::Fit(remark + gap + piece, storage::kRemarkLength);
  w.changed = true;
  w.planned.changes.push_back("remark " + Shown(Trimmed(piece)));
}

}  // namespace

ImportPlan PlanImport(const std::vector<ImportItem>& items,
                      const std::function<std::optional<Day>(std::int32_t)>& stored) {
  ImportPlan plan;
  std::map<std::int32_t, Working> days;
  for (const ImportItem& item : items) {
    auto [at, fresh] = days.try_emplace(item.date);
    Working& w = at->second;
    if (fresh) {
      const std::optional<Day> found = stored(item.date);
      w.planned.exists = found.has_value();
      w.planned.day = found ? *found : BlankDay(item.date);
    }
    if (item.slot == 0) {
      PlaceRemark(item, w, &plan.reports);
    } else {
      PlaceLine(item, w, &plan.reports);
    }
  }
  for (auto& [date, w] : days) {
    if (!w.changed) continue;
    w.planned.day.am = CountMorning(w.planned.day);
    w.planned.day.pm = CountAfternoon(w.planned.day);
    plan.days.push_back(std::move(w.planned));
  }
  return plan;
}

}  // namespace tools
