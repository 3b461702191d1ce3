#pragma once
// Finding and reading the help file. The screen engine names the file (an 8.3
// name such as "QUENDARO.HLP") and parses what it reads; this is only the disk
// side, read only: the current directory first, then each directory of PATH,
// then the data folder of the installation the binary belongs to, then the
// quendaro folder of each data directory of $XDG_DATA_DIRS.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A help file is small; anything bigger is not one of ours.
inline constexpr std::size_t kMaxHelpFileBytes = 64 * 1024;

class HelpFiles {
 public:
  virtual ~HelpFiles() = default;
  // The whole contents of the file `name`, from the first place that has it.
  // nullopt when the name has a directory part, when no place has a readable
  // regular file of that name, or when it is longer than kMaxHelpFileBytes.
  virtual std::optional<std::string> Read(std::string_view name) = 0;
};

// The real disk, in the order of HelpDirectories for the running binary.
class PathHelpFiles : public HelpFiles {
 public:
  // The binary is found from /proc/self/exe, so that a symbolic link to it
  // leads to its real installation.
  PathHelpFiles();
  // For tests: the binary at `executable` (links are followed).
  explicit PathHelpFiles(const std::string& executable);
  std::optional<std::string> Read(std::string_view name) override;

 private:
  std::string executable_;  // its real path; empty when it cannot be found
};

// Where a help file is looked for, in order ("" is the current directory):
//   the current directory;
//   each entry of `path` (PATH; an empty entry is the current directory);
//   share/quendaro beside the folder of `executable` (a real path), which is
//   PREFIX/share/quendaro for the installed PREFIX/bin/quendaro;
//   DIR/quendaro for each absolute entry DIR of `data_dirs` (XDG_DATA_DIRS;
//   /usr/local/share:/usr/share when it is unset or empty).
// A place already listed is not listed again.
std::vector<std::string> HelpDirectories(const char* path, const std::string& executable,
                                         const char* data_dirs);

// For tests and headless runs: files by name.
class InMemoryHelpFiles : public HelpFiles {
 public:
  std::optional<std::string> Read(std::string_view name) override;
  std::map<std::string, std::string, std::less<>> files;
};

// True when the name has a directory or drive part ("/", "\\" or ":").
bool HasDirectoryPart(std::string_view name);

}  // namespace platform
