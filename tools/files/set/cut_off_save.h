#pragma once
// A save of the calendar cut off by a kill or a power cut leaves its journal
// beside the set; the calendar undoes it at its next start. The commands do
// the same before they read the set, so that they never see half a save.

#include <string>

#include "platform/files/file_services.h"

namespace tools {

// Undoes a cut-off save in `directory`, if there is one. Returns what keeps
// it from being undone here (the files cannot be written, another copy of the
// calendar holds them, a disk error), empty when the set is whole.
std::string UndoCutOffSave(platform::FileServices& files, const std::string& directory);

}  // namespace tools
