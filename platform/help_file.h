#pragma once
// Finding and reading the help file. The screen engine names the file (an 8.3
// name such as "QUENDARO.HLP") and parses what it reads; this is only the disk
// side: the current directory first, then each directory of PATH, read only.

#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// The real disk: ./name, then dir/name for each entry of $PATH (an empty entry
// is the current directory).
class PathHelpFiles : public HelpFiles {
 public:
  std::optional<std::string> Read(std::string_view name) override;
};

// For tests and headless runs: files by name.
class InMemoryHelpFiles : public HelpFiles {
 public:
  std::optional<std::string> Read(std::string_view name) override;
  std::map<std::string, std::string, std::less<>> files;
};

// True when the name has a directory or drive part ("/", "\\" or ":").
bool HasDirectoryPart(std::string_view name);

}  // namespace platform
