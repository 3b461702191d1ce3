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
#include <optional>
#include <vector>

#include "tools/files/import/import_items.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_save.h"  // PlannedDay

namespace tools {

struct ImportPlan {
  std::vector<PlannedDay> days;  // only the days that change, in date order
  std::vector<ImportReport> reports;
};

// `stored` gives the day as the file set holds it, or nothing when it has
// no record.
ImportPlan PlanImport(const std::vector<ImportItem>& items,
                      const std::function<std::optional<Day>(std::int32_t)>& stored,
                      Clash clash = Clash::kReport);

}  // namespace tools
