#include "platform/help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// The whole regular file at `path`, read only; nullopt when it is missing,
// unreadable, not a regular file or too big to be a help file.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The kind is checked afterwards on the open
  // descriptor, so the file checked is the file read.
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

std::vector<std::string> HelpDirectories(const char* path, const std::string& executable,
                                         const char* data_dirs) {
  std::vector<std::string> places;
  auto add = [&](std::string place) {
    if (std::find(places.begin(), places.end(), place) == places.end()) {
      places.push_back(std::move(place));
    }
  };
  // Calls use(entry) for each entry of a colon-separated list, empty ones too.
  auto each_entry = [](std::string_view list, auto&& use) {
    // The list "/a::/b" gives "/a", "" and "/b". When no colon is left, substr(0, npos) is the
    // whole rest, and the loop ends after using it.
    for (;;) {
      std::size_t colon = list.find(':');
      use(list.substr(0, colon));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  };
  add("");
  if (path != nullptr) each_entry(path, [&](std::string_view dir) { add(std::string(dir)); });
  const std::size_t slash = executable.rfind('/');
  if (!executable.empty() && executable[0] == '/' && slash != std::string::npos) {
    // For /opt/q/bin/quendaro the folder is /opt/q/bin, and without its last part /opt/q, so the
    // place is /opt/q/share/quendaro. A binary directly in the root directory has an empty folder
    // and adds no place.
    const std::string folder = executable.substr(0, slash);
    const std::size_t up = folder.rfind('/');
    if (up != std::string::npos) add(folder.substr(0, up) + "/share/quendaro");
  }
  const char* data = data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs
                                                                  : "/usr/local/share:/usr/share";
  each_entry(data, [&](std::string_view dir) {
    // Relative entries are not data directories (the XDG rules say to ignore them).
    if (!dir.empty() && dir[0] == '/') add(std::string(dir) + "/quendaro");
  });
  return places;
}

PathHelpFiles::PathHelpFiles() : PathHelpFiles("/proc/self/exe") {}

PathHelpFiles::PathHelpFiles(const std::string& executable) {
  // The system's link /proc/self/exe already names the binary by its real
  // path: one readlink, where realpath would look at every folder on the way.
  if (executable == "/proc/self/exe") {
    char link[4096];
    const ssize_t n = ::readlink(executable.c_str(), link, sizeof link);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof link && link[0] == '/') {
      executable_.assign(link, static_cast<std::size_t>(n));
      return;
    }
  }
  char* real = ::realpath(executable.c_str(), nullptr);
  if (real != nullptr) {
    executable_ = real;
    std::free(real);
  }
}

std::optional<std::string> PathHelpFiles::Read(std::string_view name) {
  if (name.empty() || HasDirectoryPart(name)) return std::nullopt;
  const std::string file(name);
  for (const std::string& dir :
       HelpDirectories(std::getenv("PATH"), executable_, std::getenv("XDG_DATA_DIRS"))) {
    std::string candidate = dir.empty() ? file : dir + "/" + file;
    if (auto contents = ReadSmallFile(candidate)) return contents;
  }
  return std::nullopt;
}

std::optional<std::string> InMemoryHelpFiles::Read(std::string_view name) {
  if (name.empty() || HasDirectoryPart(name)) return std::nullopt;
  // The map's std::less<> lets find compare with the string_view directly, without building a
  // string.
  auto found = files.find(name);
  if (found == files.end() || found->second.size() > kMaxHelpFileBytes) return std::nullopt;
  return found->second;
}

}  // namespace platform
