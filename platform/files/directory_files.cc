#include "platform/files/directory_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files/input_file.h"
#include "platform/write_all.h"

namespace platform {

namespace {

constexpr char kTemporaryPrefix[] = ".quendaro-new-";

std::string PathOf(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// A signal can interrupt a call and leave EINTR, so the call is made again. `call` must therefore
// be repeatable; errno on return comes from its last run.
template <typename Call>
int Retrying(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
DirectoryEntry EntryOf(const std::string& name, const struct stat& st) {
  return {name, static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::uint64_t>(st.st_ino)};
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int ListDirectory(const std::string& directory, std::string_view suffix,
                  std::vector<DirectoryEntry>* entries) {
  entries->clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  const int dir_fd = ::dirfd(dir);
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      error = errno;
      break;
    }
    const std::string name = d->d_name;
    if (name.empty() || name[0] == '.' || !EndsWith(name, suffix)) continue;
    struct stat st;
    // Looked up relative to the open directory, so the answer still fits the listing if the
    // directory is renamed meanwhile. A link is described as itself and then fails the S_ISREG
    // test.
    if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while we listed
      error = errno;
      break;
    }
    if (S_ISREG(st.st_mode)) entries->push_back(EntryOf(name, st));
  }
  ::closedir(dir);
  // readdir promises no order. After an error, the entries gathered so far are sorted too and left
  // with the caller.
  std::sort(entries->begin(), entries->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return error;
}

int CheckDirectory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a directory is accepted here.
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int StatFile(const std::string& directory, const std::string& name, DirectoryEntry* entry) {
  struct stat st;
  // lstat describes a link itself, the same view ListDirectory takes, so entries from both can be
  // compared.
  if (::lstat(PathOf(directory, name).c_str(), &st) != 0) return errno;
  *entry = EntryOf(name, st);
  return 0;
}

int ReadSmallFile(const std::string& path, std::size_t limit, std::string* content) {
  content->clear();
  // Never through a link, and never waiting on a FIFO: only a regular file
  // is read.
  InputFile in;
  if (const int error = in.Open(path); error != 0) return error;
  char buffer[16384];
  for (;;) {
    int error = 0;
    const long got = in.Read(buffer, sizeof buffer, &error);
    if (got < 0) return error;
    if (got == 0) return 0;
    if (content->size() + static_cast<std::size_t>(got) > limit) return EFBIG;
    content->append(buffer, static_cast<std::size_t>(got));
  }
}

namespace {

// Writes `content` to the file `name` of the open directory `directory_fd`,
// forced to disk when `sync`; 0 or the errno.
int WriteFileAt(int directory_fd, const std::string& name, std::string_view content, bool sync) {
  const int fd = Retrying([&] {
    return ::openat(directory_fd, name.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  });
  if (fd < 0) return errno;
  int error = WriteAll(fd, content) ? 0 : errno;
  if (error == 0 && sync && Retrying([&] { return ::fsync(fd); }) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Above this many files one flush of the whole file system is cheaper than
// a flush per file.
constexpr std::size_t kFilesPerFlush = 32;

}  // namespace

int ReplaceInDirectory(const std::string& directory, const std::string& name,
                       std::string_view content) {
  std::string failed;
  return ReplaceManyInDirectory(directory, {{name, content}}, &failed);
}

int ReplaceManyInDirectory(const std::string& directory, const std::vector<NamedContent>& files,
                           std::string* failed) {
  // Every name is taken relative to the directory, opened once, rather than
  // walked from the root for each open and each rename.
  const int directory_fd =
      Retrying([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (directory_fd < 0) {
    failed->clear();
    return errno;
  }
  // The temporary name of files[i] is `prefix` and its name.
  const std::string prefix = kTemporaryPrefix + std::to_string(::getpid()) + "-";
  std::string temporary;
  const bool one_flush = files.size() > kFilesPerFlush;
  std::size_t written = 0;
  int error = 0;
  for (; written < files.size() && error == 0; ++written) {
    temporary.assign(prefix).append(files[written].name);
    error = WriteFileAt(directory_fd, temporary, files[written].content, !one_flush);
    if (error != 0) *failed = files[written].name;
  }
  if (error == 0 && one_flush && ::syncfs(directory_fd) != 0) {
    error = errno;
    failed->clear();
  }
  std::size_t renamed = 0;
  for (; error == 0 && renamed < files.size(); ++renamed) {
    const NamedContent& f = files[renamed];
    temporary.assign(prefix).append(f.name);
    if (::renameat(directory_fd, temporary.c_str(), directory_fd, f.name.c_str()) != 0) {
      error = errno;
      *failed = f.name;
      break;
    }
  }
  for (std::size_t i = renamed; i < written; ++i) {
    temporary.assign(prefix).append(files[i].name);
    ::unlinkat(directory_fd, temporary.c_str(), 0);
  }
  ::close(directory_fd);
  return error;
}

int RemoveFromDirectory(const std::string& directory, const std::string& name) {
  if (::unlink(PathOf(directory, name).c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

int RemoveLeftovers(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  // The array's size includes the terminating null, which a file name does not contain at that
  // place.
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.compare(0, prefix, kTemporaryPrefix) != 0) continue;
    // The name carries the writer's process id: a writer still at work
    // keeps its files.
    const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    // Signal 0 only asks whether the process exists, and EPERM means it does but belongs to
    // another user. The test for a positive number matters because kill treats 0 and negative ids
    // as process groups.
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    if (::unlinkat(::dirfd(dir), d->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int RemoveOutputLeftovers(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const std::string prefix = name + ".";
  while (const dirent* d = ::readdir(dir)) {
    const std::string entry = d->d_name;
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) continue;
    if (::unlinkat(::dirfd(dir), d->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int SyncDirectory(const std::string& directory) {
  const int fd =
      Retrying([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  // fsync on a directory's descriptor forces its entries to disk, which an fsync of the files
  // alone need not do.
  const int error = Retrying([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace platform
