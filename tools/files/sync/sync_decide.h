#pragma once
// The three-way decision of a sync, for one item: how it stands in the days
// ("here") and in the vdir ("there"), each against what the last sync left
// (the state file), and what is done about it. The answer is the data of
// sync_table::kDecisions and sync_table::kAlike below, one row for each standing that can occur;
// Decide only looks it up.
//
// An item the state knows is, here, the same, changed, blanked, or not here
// at all (the last sync kept it only in the vdir); there, the same, changed
// or deleted. An item the state does not know is new on one side or both.
// Two sides that changed to the same value are no conflict (kAlike). A
// conflict is settled by the preference (--prefer): by default both values
// are kept, so that nothing written on either side is lost; `local` lets
// the days win and `remote` the vdir.

#include <cstddef>
#include <string>

namespace tools {

enum class Here { kAbsent, kSame, kChanged, kBlanked, kNew };
enum class There { kAbsent, kSame, kChanged, kDeleted, kNew };
enum class Prefer { kBoth, kLocal, kRemote };

enum class Action {
  kNothing,
  kWriteThere,   // the vdir gets the value from the days
  kDeleteThere,  // the vdir loses the item
  kWriteHere,    // the days get the value from the vdir
  kBlankHere,    // the days lose the item
  kKeepBoth,     // ours stays and goes to the vdir; theirs goes to the remark
  kForget,       // gone on both sides: the state forgets it
  kRecord,       // the same on both sides already: the state records it
};

struct Decision {
  Action action = Action::kNothing;
  bool conflict = false;  // both sides changed it, differently
};

// One standing and what is done about it under each preference.
struct DecisionRow {
  Here here;
  There there;
  Action both;    // Prefer::kBoth, the default
  Action local;   // Prefer::kLocal
  Action remote;  // Prefer::kRemote
  bool conflict;
};

// The table, by side: the Action names without their prefix.
namespace sync_table {
using enum Action;

// Every standing that can occur, when the two sides hold different values
// (or one of them holds none).
inline constexpr DecisionRow kDecisions[] = {
    // here          there            both          local         remote        conflict
    // The state knows the item.
    {Here::kSame,    There::kSame,    kNothing,     kNothing,     kNothing,     false},
    {Here::kSame,    There::kChanged, kWriteHere,   kWriteHere,   kWriteHere,   false},
    {Here::kSame,    There::kDeleted, kBlankHere,   kBlankHere,   kBlankHere,   false},
    {Here::kChanged, There::kSame,    kWriteThere,  kWriteThere,  kWriteThere,  false},
    {Here::kChanged, There::kChanged, kKeepBoth,    kWriteThere,  kWriteHere,   true},
    // Changed here, deleted there: it comes back (unless the vdir wins).
    {Here::kChanged, There::kDeleted, kWriteThere,  kWriteThere,  kBlankHere,   true},
    {Here::kBlanked, There::kSame,    kDeleteThere, kDeleteThere, kDeleteThere, false},
    // Blanked here, changed there: it comes back (unless the days win).
    {Here::kBlanked, There::kChanged, kWriteHere,   kDeleteThere, kWriteHere,   true},
    {Here::kBlanked, There::kDeleted, kForget,      kForget,      kForget,      false},
    // Kept only in the vdir by the last sync.
    {Here::kAbsent,  There::kSame,    kNothing,     kNothing,     kNothing,     false},
    {Here::kAbsent,  There::kChanged, kWriteHere,   kWriteHere,   kWriteHere,   false},
    {Here::kAbsent,  There::kDeleted, kForget,      kForget,      kForget,      false},
    // The state does not know the item.
    {Here::kNew,     There::kAbsent,  kWriteThere,  kWriteThere,  kWriteThere,  false},
    {Here::kAbsent,  There::kNew,     kWriteHere,   kWriteHere,   kWriteHere,   false},
    {Here::kNew,     There::kNew,     kKeepBoth,    kWriteThere,  kWriteHere,   true},
};

// The standings in which both sides hold a value, when it is the same
// value: never a conflict, whatever the preference.
inline constexpr DecisionRow kAlike[] = {
    {Here::kSame,    There::kSame,    kNothing,     kNothing,     kNothing,     false},
    {Here::kSame,    There::kChanged, kRecord,      kRecord,      kRecord,      false},
    {Here::kChanged, There::kSame,    kRecord,      kRecord,      kRecord,      false},
    {Here::kChanged, There::kChanged, kRecord,      kRecord,      kRecord,      false},
    // A state file lost: the values alike on both sides.
    {Here::kNew,     There::kNew,     kRecord,      kRecord,      kRecord,      false},
};

}  // namespace sync_table

// The row of (here, there) in `rows`, or nothing.
template <std::size_t n>
constexpr const DecisionRow* FindDecisionRow(const DecisionRow (&rows)[n], Here here, There there) {
  for (const DecisionRow& row : rows) {
    if (row.here == here && row.there == there) return &row;
  }
  return nullptr;
}

// `equal`: both sides hold the same value now. A standing in neither table
// cannot occur; should it, nothing is done on either side.
Decision Decide(Here here, There there, bool equal, Prefer prefer);

const char* ActionName(Action action);

}  // namespace tools
