#pragma once
// A save of the calendar cut off by a kill or a power cut leaves its journal
// beside the set; the calendar undoes it at its next start. The commands do
// the same before they read the set, so that they never see half a save. A
// save under way in another program is waited for (some seconds), never
// taken for one cut off.

#include <string>

#include "platform/files/file_services.h"

namespace tools {

struct CutOffSave {
  std::string why;    // empty when the set is whole and may be read
  bool held = false;  // another program's save went on past the wait, or holds a
                      // journal only it can undo: the set is busy (kExitHeld)
};

// Undoes a cut-off save in `directory`, if there is one. `why` says what
// keeps it from being undone here (the files cannot be written, another
// program holds them, a disk error).
CutOffSave UndoCutOffSave(platform::FileServices& files, const std::string& directory);

}  // namespace tools
