#include "platform/help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// The whole regular file at `path`, read only; nullopt when it is missing,
// unreadable, not a regular file or too big to be a help file.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> contents;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kMaxHelpFileBytes) {
    std::string bytes;
    char buffer[4096];
    bool failed = false;
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > kMaxHelpFileBytes) {  // it grew while we read it
        failed = true;
        break;
      }
    }
    if (!failed) contents = std::move(bytes);
  }
  ::close(fd);
  return contents;
}

}  // namespace

bool HasDirectoryPart(std::string_view name) {
  return name.find_first_of("/\\:") != std::string_view::npos;
}

std::optional<std::string> PathHelpFiles::Read(std::string_view name) {
  if (name.empty() || HasDirectoryPart(name)) return std::nullopt;
  const std::string file(name);
  if (auto contents = ReadSmallFile(file)) return contents;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::string candidate = dir.empty() ? file : std::string(dir) + "/" + file;
    if (auto contents = ReadSmallFile(candidate)) return contents;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::string> InMemoryHelpFiles::Read(std::string_view name) {
  if (name.empty() || HasDirectoryPart(name)) return std::nullopt;
  auto found = files.find(name);
  if (found == files.end() || found->second.size() > kMaxHelpFileBytes) return std::nullopt;
  return found->second;
}

}  // namespace platform
