#include "tools/files/sync/sync_decide.h"

namespace tools {

namespace {

Decision Conflict(Action both, Action local, Action remote, Prefer prefer) {
  switch (prefer) {
    case Prefer::kLocal: return {local, true};
    case Prefer::kRemote: return {remote, true};
    case Prefer::kBoth: break;
  }
  return {both, true};
}

}  // namespace

Decision Decide(Here here, There there, bool equal, Prefer prefer) {
  const bool there_has_it = there == There::kSame || there == There::kChanged ||
                            there == There::kNew;
  const bool here_has_it = here == Here::kSame || here == Here::kChanged || here == Here::kNew;
  if (here_has_it && there_has_it && equal) {
    return {here == Here::kSame && there == There::kSame ? Action::kNothing : Action::kRecord};
  }
  switch (here) {
    case Here::kAbsent:
      if (there == There::kChanged || there == There::kNew) return {Action::kTakeTheirs};
      if (there == There::kDeleted) return {Action::kForget};
      return {Action::kNothing};
    case Here::kSame:
      if (there == There::kChanged || there == There::kNew) return {Action::kTakeTheirs};
      if (there == There::kDeleted || there == There::kAbsent) return {Action::kBlankLine};
      return {Action::kNothing};
    case Here::kChanged:
    case Here::kNew:
      if (there == There::kChanged || there == There::kNew) {
        return Conflict(Action::kKeepBoth, Action::kWriteFile, Action::kTakeTheirs, prefer);
      }
      if (there == There::kDeleted && here == Here::kChanged) {
        return Conflict(Action::kWriteFile, Action::kWriteFile, Action::kBlankLine, prefer);
      }
      return {Action::kWriteFile};
    case Here::kBlanked:
      if (there == There::kChanged || there == There::kNew) {
        return Conflict(Action::kTakeTheirs, Action::kDeleteFile, Action::kTakeTheirs, prefer);
      }
      if (there == There::kSame) return {Action::kDeleteFile};
      return {Action::kForget};
  }
  return {Action::kNothing};
}

const char* ActionName(Action action) {
  switch (action) {
    case Action::kNothing: return "nothing";
    case Action::kWriteFile: return "write file";
    case Action::kDeleteFile: return "delete file";
    case Action::kTakeTheirs: return "take theirs";
    case Action::kBlankLine: return "blank line";
    case Action::kKeepBoth: return "keep both";
    case Action::kForget: return "forget";
    case Action::kRecord: return "record";
  }
  return "?";
}

}  // namespace tools
