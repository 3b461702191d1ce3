#pragma once
// The items of a JSON export of this program (an array of days, each with
// "date" in ISO form, "lines" of up to 48 texts and "remark"), so that a
// JSON export can be brought back. Counters in the input are not used: the
// import recomputes them. The reader accepts only well-formed JSON, nested
// at most a few levels.

#include <string_view>

#include "tools/files/import/import_items.h"

namespace tools {

ImportInput ReadJsonItems(std::string_view text);

}  // namespace tools
