#pragma once
// What an import will change: the items placed into the days they belong
// to, on top of what those days hold already. An item whose UID is one of
// this set's first takes away the line (or remark) it names, so that an
// edited event replaces what it was; an item whose text a half hour holds
// already leaves it as it is. A half hour that holds another text is a
// clash, settled by the Clash choice. A remark takes a new piece after a
// blank; texts are cut to the room there is. Everything that does not fit
// is reported with its line.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tools/files/import/import_items.h"
#include "tools/files/import/item_runs.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_save.h"  // PlannedDay

namespace tools {

struct ImportPlan {
  std::vector<PlannedDay> days;  // only the days that change, in date order
  std::vector<ImportReport> reports;
};

// `stored` gives the day as the file set holds it, or nothing when it has
// no record.
using StoredDay = std::function<std::optional<Day>(std::int32_t)>;

// The plan made as the items come, in any number: the items are gathered in
// date order (item_runs.h, on the disk past a few MiB) and each changed day
// given out in turn, so that one day is planned at a time and nothing grows
// with the input but the reports.
class PlanStream {
 public:
  PlanStream(StoredDay stored, Clash clash);
  ~PlanStream();
  // Items in the input's order; false with `why` when they cannot be kept.
  bool Add(const ImportItem& item, std::string* why);
  // After the last Add: the next day that changes, in date order; false at
  // the end, or with `why` set when the items cannot be read back. `stored`
  // is asked for each date just before it is planned, once.
  bool Next(PlannedDay* day, std::string* why);
  // After the end: what did not fit, in the items' order.
  std::vector<ImportReport> TakeReports();
  // Drops every item added so far (the reader reads them again).
  void Restart();

 private:
  class Planner;
  struct SeqReport {
    std::uint64_t seq;
    ImportReport report;
  };
  StoredDay stored_;
  std::unique_ptr<ItemRuns> runs_ = std::make_unique<ItemRuns>();
  std::vector<SeqReport> reports_;
  std::unique_ptr<Planner> planner_;
  std::uint64_t seq_ = 0;
};

// The whole plan at once, for a few items.
ImportPlan PlanImport(const std::vector<ImportItem>& items, const StoredDay& stored,
                      Clash clash = Clash::kReport);

}  // namespace tools
