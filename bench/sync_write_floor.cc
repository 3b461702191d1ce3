// The floor under a sync's writing of a vdir: what the disk takes to be
// given the same files, each safely, and nothing else. For bench/sync_scale.sh
// (figures in bench/README.md).
//
//   sync_write_floor SOURCE_DIR TARGET_DIR [BATCH]
//
// The .ics files of SOURCE_DIR (a vdir a sync wrote) are written again, with
// their very bytes and names, into the empty TARGET_DIR on the same terms
// as the sync writes them: BATCH files at a time (16,384 by default), each
// to a temporary name of its own, then one syncfs for the batch, then the
// batch's renames; one fsync of the directory at the end. The bytes of a
// batch are read from SOURCE_DIR before its clock starts, so only the
// writing is timed. Prints the files, their bytes and the seconds of the
// writing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "sync_write_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::vector<std::string> IcsNames(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) Fail(directory);
  std::vector<std::string> names;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".ics") == 0) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) Fail(path);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

void WriteWhole(int directory_fd, const std::string& name, const std::string& bytes) {
  const int fd =
      ::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail(name);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) Fail(name);
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) Fail(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: sync_write_floor SOURCE_DIR TARGET_DIR [BATCH]\n");
    return 2;
  }
  const std::string source = argv[1];
  const std::string target = argv[2];
  const std::size_t batch = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 16384;
  if (batch == 0) {
    std::fprintf(stderr, "sync_write_floor: the batch must hold at least one file\n");
    return 2;
  }
  const std::vector<std::string> names = IcsNames(source);
  const int target_fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (target_fd < 0) Fail(target);

  using Clock = std::chrono::steady_clock;
  Clock::duration writing{};
  std::uint64_t bytes_written = 0;
  std::vector<std::string> contents;
  for (std::size_t from = 0; from < names.size(); from += batch) {
    const std::size_t to = std::min(names.size(), from + batch);
    contents.clear();
    for (std::size_t i = from; i < to; ++i) contents.push_back(ReadWhole(source + "/" + names[i]));
    const Clock::time_point start = Clock::now();
    for (std::size_t i = from; i < to; ++i) {
      WriteWhole(target_fd, ".floor-new-" + names[i], contents[i - from]);
      bytes_written += contents[i - from].size();
    }
    if (::syncfs(target_fd) != 0) Fail(target);
    for (std::size_t i = from; i < to; ++i) {
      if (::renameat(target_fd, (".floor-new-" + names[i]).c_str(), target_fd,
                     names[i].c_str()) != 0) {
        Fail(names[i]);
      }
    }
    writing += Clock::now() - start;
  }
  const Clock::time_point start = Clock::now();
  if (::fsync(target_fd) != 0) Fail(target);
  writing += Clock::now() - start;
  ::close(target_fd);
  std::printf("%zu files, %llu bytes, %.3f s writing\n", names.size(),
              static_cast<unsigned long long>(bytes_written),
              std::chrono::duration<double>(writing).count());
  return 0;
}
