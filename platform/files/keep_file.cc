/*
 * Gives a file a second name by hard-linking it to a temporary name beside the target, then
 * handing that name to ReplaceFile to take the target's place. When the link is refused for one of
 * four errno values, CopyFile fills the temporary name instead. If the copy or the replacement
 * fails, the temporary name is unlinked before the error is returned.
 */
#include "platform/files/keep_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/file_replace.h"

namespace platform {

namespace {

// A copy of a regular file under `to`, forced to disk: read and written a
// piece at a time.
int CopyFile(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, so the regular-file test
  // below can turn it away.
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat status {};
  if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(in);
    return EINVAL;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         status.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  std::vector<char> buffer(std::size_t{1} << 16);
  int error = 0;
  while (error == 0) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    // write() may take fewer bytes than offered, so the rest is offered again from `done`.
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) error = errno;
      if (put > 0) done += put;
    }
  }
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  ::close(in);
  return error;
}

}  // namespace

int KeepAs(const std::string& from, const std::string& to) {
  const std::string link_name = to + ".link";
  (void)::unlink(link_name.c_str());
  if (::link(from.c_str(), link_name.c_str()) != 0) {
    const int error = errno;
    // These errors mean that no link can be made here, though a copy may still work; others, such
    // as ENOENT, go straight back.
    if (error != EPERM && error != ENOTSUP && error != EXDEV && error != EMLINK) return error;
    const int copied = CopyFile(from, link_name);
    if (copied != 0) {
      (void)::unlink(link_name.c_str());
      return copied;
    }
  }
  const DosError moved = ReplaceFile(link_name, to);
  if (!moved.ok()) {
    (void)::unlink(link_name.c_str());
    return EIO;
  }
  return 0;
}

}  // namespace platform
