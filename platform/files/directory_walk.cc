#include "platform/files/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Names are taken from the directory a batch at a time and looked at (one
// fstatat each: nearly all of a walk's time in a large directory) on a few
// threads at once, then given out in the order the directory gave them. A
// batch holds a few hundred kilobytes of names, whatever the directory's
// size.
constexpr std::size_t kBatch = 4096;
// Below this many names a batch is looked at on the calling thread alone.
constexpr std::size_t kWorthThreads = 512;

struct Looked {
  int error = 0;  // of fstatat; 0 when `st` holds the file's status
  struct stat st;
};

unsigned LookingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

void LookAt(int dir_fd, const std::vector<std::string>& names, std::size_t from, std::size_t to,
            std::vector<Looked>* looked) {
  for (std::size_t i = from; i < to; ++i) {
    Looked& l = (*looked)[i];
    l.error = ::fstatat(dir_fd, names[i].c_str(), &l.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  }
}

void LookAtAll(int dir_fd, const std::vector<std::string>& names, std::vector<Looked>* looked) {
  looked->resize(names.size());
  const std::size_t threads =
      names.size() < kWorthThreads ? 1 : std::min<std::size_t>(LookingThreads(), names.size());
  if (threads <= 1) {
    LookAt(dir_fd, names, 0, names.size(), looked);
    return;
  }
  std::vector<std::thread> helpers;
  const std::size_t share = (names.size() + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t from = std::min(names.size(), t * share);
    const std::size_t to = std::min(names.size(), from + share);
    helpers.emplace_back(LookAt, dir_fd, std::cref(names), from, to, looked);
  }
  LookAt(dir_fd, names, 0, std::min(names.size(), share), looked);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

int WalkDirectory(const std::string& directory, std::string_view suffix,
                  const std::function<bool(const DirectoryEntry& entry)>& visit,
                  bool* hidden) {
  if (hidden != nullptr) *hidden = false;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  const int dir_fd = ::dirfd(dir);
  int error = 0;
  bool ended = false;
  std::vector<std::string> names;
  std::vector<Looked> looked;
  DirectoryEntry entry;
  while (!ended && error == 0) {
    names.clear();
    while (names.size() < kBatch) {
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (d == nullptr) {
        error = errno;
        ended = true;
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
      // What the directory already tells is not a regular file needs no look.
      if (d->d_type != DT_UNKNOWN && d->d_type != DT_REG) continue;
      names.emplace_back(name);
    }
    // (A read error of the directory stops the walk, after the names read
    // before it are given.)
    LookAtAll(dir_fd, names, &looked);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Looked& l = looked[i];
      if (l.error == ENOENT) continue;  // removed while we listed
      if (l.error != 0) {
        error = l.error;
        break;
      }
      if (!S_ISREG(l.st.st_mode)) continue;
      entry.name = names[i];
      entry.size = static_cast<std::uint64_t>(l.st.st_size);
      entry.mtime_ns =
          static_cast<std::int64_t>(l.st.st_mtim.tv_sec) * 1000000000 + l.st.st_mtim.tv_nsec;
      entry.inode = static_cast<std::uint64_t>(l.st.st_ino);
      if (!visit(entry)) {
        ended = true;
        break;
      }
    }
  }
  ::closedir(dir);
  return error;
}

}  // namespace platform
