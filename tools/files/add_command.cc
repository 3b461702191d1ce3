// add: one line (a run of half hours) or a piece of the remark of one day,
// from the shell, as the day sheet would save it. The writer lock is taken
// before the day is read, so that nothing another program saves in between
// is lost; the day is then planned as an import of one event would plan it
// (the same cuts, the same reports) and saved as one batch under the
// journal.
#include "shell/values.h"
#include "tools/files/commands.h"
#include "tools/files/date_words.h"
#include "tools/files/import/import_plan.h"
#include "tools/files/import/import_reports.h"
#include "tools/files/set/file_set_save.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string Quoted(const std::string& cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

// The half hours of `item` that hold another text than it brings, as the
// lines that refuse them.
std::vector<std::string> Taken(const Day& day, const ImportItem& item) {
  const std::string wanted = Trimmed(item.text.substr(0, storage::kLineLength));
  std::vector<std::string> taken;
  for (int slot = item.slot; slot < item.slot + item.slot_count; ++slot) {
    const std::string held = Trimmed(day.lines[slot - 1]);
    if (!held.empty() && held != wanted) {
      taken.push_back(IsoDate(day.date) + " " + SlotTime(slot) + " holds " + Quoted(held));
    }
  }
  return taken;
}

}  // namespace

int RunAdd(platform::FileServices& files, platform::Clock& clock, const Options& options,
           Output* output) {
  auto say = [&](const std::string& line) { output->err += "quendaro-files: " + line + "\n"; };
  auto fail = [&](const std::string& why) {
    say(why);
    return kExitError;
  };
  const std::optional<DateSpan> date = ReadDate(options.date, quendaro::DAYNUM_TODAY(clock));
  if (!date) return fail(NoDateText(options.date));
  if (date->first != date->last) {
    return fail("add writes into one day, not the month '" + options.date + "'");
  }
  std::vector<ImportReport> reports;
  ImportItem item;
  item.date = date->first;
  item.slot = options.remark ? 0 : options.slot;
  item.slot_count = options.remark ? 1 : options.slot_count;
  std::string text = options.text;
  text.erase(0, text.find_first_not_of(" \t"));
  item.text = ImportText(text, 0, &reports);
  if (item.text.empty()) return fail("the text is not UTF-8; nothing changed");

  // The lock first: the day read below is the one the save replaces.
  DaySaver saver(files, clock, options.directory);
  std::string why;
  if (!saver.Open(/*create=*/true, &why)) {
    say(why);
    return saver.held() ? kExitHeld : kExitError;
  }
  // The day as the day sheet reads it before it saves: through the key,
  // checked against the record it leads to. The rest of the set is not
  // read, so an add costs the same on a set of one day and of every day.
  std::optional<Day> stored;
  if (!saver.Read(item.date, &stored, &why)) return fail(why);

  if (!options.remark && options.clash != Clash::kReplace) {
    const std::vector<std::string> taken = Taken(stored ? *stored : BlankDay(item.date), item);
    if (!taken.empty()) {
      for (const std::string& line : taken) say(line);
      say("nothing added (--replace writes over it)");
      return kExitProblems;
    }
  }
  const ImportPlan plan = PlanImport(
      {item}, [&stored](std::int32_t) { return stored; }, Clash::kReplace);
  reports.insert(reports.end(), plan.reports.begin(), plan.reports.end());
  for (const ImportReport& r : FoldReports(reports)) {
    if (r.kind != Outcome::kOverwritten) say(r.what);
  }
  if (plan.days.empty()) {
    // Nothing changes: the text is there already, or the remark is full.
    const bool there =
        !options.remark || (stored && stored->remark.find(item.text) != std::string::npos);
    if (!there) {
      say("nothing added");
      return kExitProblems;
    }
    output->out += "nothing to add: " + IsoDate(item.date) + " holds " + Quoted(item.text) +
                   " already\n";
    return kExitOk;
  }
  if (!saver.Save(plan.days, &why)) return fail(why);
  const PlannedDay& planned = plan.days.front();
  std::string line = std::string(planned.exists ? "rewrite " : "add ") + IsoDate(item.date) + ":";
  for (std::size_t i = 0; i < planned.changes.size(); ++i) {
    line += (i == 0 ? " " : ", ") + planned.changes[i];
  }
  output->out += line + "\n";
  return kExitOk;
}

}  // namespace tools
