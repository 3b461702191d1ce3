#include "tools/files/set/repair_leftovers.h"

#include "platform/files/path_kind.h"
#include "tools/files/set/file_set_image.h"

namespace tools {

std::vector<std::string> RemoveRepairLeftovers(platform::FileServices& files,
                                               const std::string& directory) {
  std::vector<std::string> taken;
  for (const char* name : {kDataName, kMemoName, kKeyName}) {
    const std::string path = PathIn(files, directory, name) + kRepairSuffix;
    switch (platform::KindOfPath(path)) {
      case platform::PathKind::kMissing:
        break;
      case platform::PathKind::kRegular:
        (void)files.Delete(path);
        break;
      default:
        taken.push_back(path);
        break;
    }
  }
  return taken;
}

}  // namespace tools
