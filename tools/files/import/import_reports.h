#pragma once
// The reports of an import as the user reads them: each told once per
// event and kind (a series that misses the half hour 500 times says so once,
// with the count), and a count of the events per kind for the last line.

#include <string>
#include <vector>

#include "tools/files/import/import_items.h"

namespace tools {

// The reports in the order of their lines, those of one event and kind
// folded into the first: "...; 499 more like it in this event".
std::vector<ImportReport> FoldReports(const std::vector<ImportReport>& reports);

// "nothing left out", or "left out or changed to fit: 2 moved to the half
// hour, 1 alarm dropped" counting the folded reports per kind.
std::string OutcomeCounts(const std::vector<ImportReport>& folded);

// Whether the import left something out or changed it to fit; a clash
// settled as --keep or --replace asked is not a problem.
bool AnyProblem(const std::vector<ImportReport>& folded);

}  // namespace tools
