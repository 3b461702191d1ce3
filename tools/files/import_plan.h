#pragma once
// What an import will change: the items placed into the days they belong
// to, on top of what those days hold already. A half hour that holds another
// text keeps it; a remark takes a new piece after a blank; texts are cut to
// the room there is. Everything that does not fit is reported with its line.

#include <functional>
#include <optional>
#include <vector>

#include "tools/files/day.h"
#include "tools/files/import_items.h"

namespace tools {

struct PlannedDay {
  Day day;                           // as it will be saved, counters recomputed
  bool exists = false;               // the day has a record: a rewrite, else an addition
  std::vector<std::string> changes;  // "07:30 \"Dentist\"", in UTF-8
};

struct ImportPlan {
  std::vector<PlannedDay> days;  // only the days that change, in date order
  std::vector<ImportReport> reports;
};

// `stored` gives the day as the file set holds it, or nothing when it has
// no record.
ImportPlan PlanImport(const std::vector<ImportItem>& items,
                      const std::function<std::optional<Day>(std::int32_t)>& stored);

}  // namespace tools
