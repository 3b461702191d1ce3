#pragma once
// The three-way decision of a sync, for one item: how it stands in the days
// and in the vdir, each against what the last sync left (the state file).
//
//   here \ there   same           changed          deleted         new
//   same           -              take theirs      blank the line
//   changed        write file     CONFLICT         CONFLICT
//   blanked        delete file    CONFLICT         forget
//   new            write file                                      CONFLICT
//   (not here)     -              take theirs      forget          take theirs
//
// "not here" is an item the days do not hold: a new one from the vdir, or
// one that the last sync kept only in the vdir. Two sides that changed to
// the same value are no conflict. A conflict is settled by the preference:
//
//   conflict            both (default)              local          remote
//   changed, changed    keep ours, theirs to the    write file     take theirs
//                       remark with a marker
//   changed, deleted    write file (it comes back)  write file     blank the line
//   blanked, changed    take theirs (it comes back) delete file    take theirs
//   new, new            as changed, changed
//
// so that with the default nothing written on either side is lost.

#include <string>

namespace tools {

enum class Here { kAbsent, kSame, kChanged, kBlanked, kNew };
enum class There { kAbsent, kSame, kChanged, kDeleted, kNew };
enum class Prefer { kBoth, kLocal, kRemote };

enum class Action {
  kNothing,
  kWriteFile,   // the vdir gets the value from the days
  kDeleteFile,  // the vdir loses the item
  kTakeTheirs,  // the days get the value from the vdir
  kBlankLine,   // the days lose the item
  kKeepBoth,    // ours stays and goes to the vdir; theirs goes to the remark
  kForget,      // gone on both sides: the state forgets it
  kRecord,      // the same on both sides already: the state records it
};

struct Decision {
  Action action = Action::kNothing;
  bool conflict = false;  // both sides changed it, differently
};

// `equal`: both sides hold the same value now.
Decision Decide(Here here, There there, bool equal, Prefer prefer);

const char* ActionName(Action action);

}  // namespace tools
