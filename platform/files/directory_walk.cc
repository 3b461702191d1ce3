#include "platform/files/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

int WalkDirectory(const std::string& directory, std::string_view suffix,
                  const std::function<bool(const DirectoryEntry& entry)>& visit,
                  bool* hidden) {
  if (hidden != nullptr) *hidden = false;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  const int dir_fd = ::dirfd(dir);
  int error = 0;
  DirectoryEntry entry;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = d->d_name;
    if (hidden != nullptr && !name.empty() && name[0] == '.' && name != "." && name != "..") {
      *hidden = true;
    }
    if (name.empty() || name[0] == '.' || name.size() < suffix.size() ||
        name.substr(name.size() - suffix.size()) != suffix) {
      continue;
    }
    struct stat st;
    if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while we listed
      error = errno;
      break;
    }
    if (!S_ISREG(st.st_mode)) continue;
    entry.name.assign(name);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
    if (!visit(entry)) break;
  }
  ::closedir(dir);
  return error;
}

}  // namespace platform
