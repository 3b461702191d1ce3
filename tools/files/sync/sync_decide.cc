#include "tools/files/sync/sync_decide.h"

namespace tools {

namespace {

// Each standing has one row: a second would never be read.
template <std::size_t n>
constexpr bool EachStandingOnce(const DecisionRow (&rows)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    if (FindDecisionRow(rows, rows[i].here, rows[i].there) != &rows[i]) return false;
  }
  return true;
}
static_assert(EachStandingOnce(sync_table::kDecisions));
static_assert(EachStandingOnce(sync_table::kAlike));
// Whatever is alike is a standing that can occur.
static_assert([] {
  for (const DecisionRow& row : sync_table::kAlike) {
    if (FindDecisionRow(sync_table::kDecisions, row.here, row.there) == nullptr) return false;
  }
  return true;
}());

}  // namespace

Decision Decide(Here here, There there, bool equal, Prefer prefer) {
  const DecisionRow* row = equal ? FindDecisionRow(sync_table::kAlike, here, there) : nullptr;
  if (row == nullptr) row = FindDecisionRow(sync_table::kDecisions, here, there);
  if (row == nullptr) return {Action::kNothing};
  switch (prefer) {
    case Prefer::kLocal: return {row->local, row->conflict};
    case Prefer::kRemote: return {row->remote, row->conflict};
    case Prefer::kBoth: break;
  }
  return {row->both, row->conflict};
}

const char* ActionName(Action action) {
  switch (action) {
    case Action::kNothing: return "nothing";
    case Action::kWriteThere: return "write there";
    case Action::kDeleteThere: return "delete there";
    case Action::kWriteHere: return "write here";
    case Action::kBlankHere: return "blank here";
    case Action::kKeepBoth: return "keep both";
    case Action::kForget: return "forget";
    case Action::kRecord: return "record";
  }
  return "?";
}

}  // namespace tools
