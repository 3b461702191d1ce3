#include "tools/files/sync/sync_decide.h"

namespace tools {

namespace {

// How many rows a table has for one standing. Counted by value, not by
// comparing row addresses, which a sanitizing build does not allow in a
// constant expression.
template <std::size_t n>
constexpr int RowsFor(const DecisionRow (&rows)[n], Here here, There there) {
  int count = 0;
  for (const DecisionRow& row : rows) count += row.here == here && row.there == there;
  return count;
}

// Each standing has one row: a second would never be read.
template <std::size_t n>
constexpr bool EachStandingOnce(const DecisionRow (&rows)[n]) {
  for (const DecisionRow& row : rows) {
    if (RowsFor(rows, row.here, row.there) != 1) return false;
  }
  return true;
}
static_assert(EachStandingOnce(sync_table::kDecisions));
static_assert(EachStandingOnce(sync_table::kAlike));
// Whatever is alike is a standing that can occur.
static_assert([] {
  for (const DecisionRow& row : sync_table::kAlike) {
    if (RowsFor(sync_table::kDecisions, row.here, row.there) != 1) return false;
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
