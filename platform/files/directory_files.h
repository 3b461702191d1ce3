#pragma once
// A directory of small files that other programs share with us (a vdir: one
// calendar item per file): listing it with each file's size, modification
// time and inode, and changing one file at a time so that a reader never
// sees a half-written file and a power loss leaves the old or the new one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirectoryEntry {
  std::string name;  // the file's name within the directory
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
  std::uint64_t inode = 0;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// The regular files of `directory` whose names end in `suffix` and do not
// start with a dot, in name order. Returns 0 or the errno of the failure.
int ListDirectory(const std::string& directory, std::string_view suffix,
                  std::vector<DirectoryEntry>* entries);

// 0 when `path` is a directory, else the errno (ENOTDIR for another file).
int CheckDirectory(const std::string& path);

// The size, modification time and inode of one file; 0 or the errno.
int StatFile(const std::string& directory, const std::string& name, DirectoryEntry* entry);

// Reads a whole regular file of at most `limit` bytes; EFBIG when it is
// larger. A symbolic link (ELOOP), a FIFO or device (EINVAL) or a directory
// (EISDIR) is refused without waiting on it.
int ReadSmallFile(const std::string& path, std::size_t limit, std::string* content);

// Gives `name` in `directory` the contents `content`: written to a hidden
// temporary name beside it, forced to disk, then renamed over the old file
// in one step. The directory entry is not forced here: SyncDirectory does
// that once for a batch of changes. Returns 0 or the errno.
int ReplaceInDirectory(const std::string& directory, const std::string& name,
                       std::string_view content);

// ReplaceInDirectory for many files at once: every file is written to its
// temporary name first, then all are forced to disk (one flush of the file
// system for a large batch, one fsync per file for a small one), and only
// then renamed. Returns 0 or the errno; `failed` names the file it failed
// on, and is empty when the directory itself failed (opened or flushed).
struct NamedContent {
  std::string name;
  std::string_view content;
};
int ReplaceManyInDirectory(const std::string& directory, const std::vector<NamedContent>& files,
                           std::string* failed);

// Removes `name` from `directory`; a file already gone is no error.
int RemoveFromDirectory(const std::string& directory, const std::string& name);

// Removes what a replacement cut short left behind (the hidden temporary
// names of ReplaceInDirectory) whose writer is no longer running. Returns
// how many were removed.
int RemoveLeftovers(const std::string& directory);

// Removes the temporary files that an OutputFile for `directory`/`name` left
// when its writer was cut short (`name`.XXXXXX). Only for a file whose
// writers take a lock first, held by the caller: nothing tells a live
// writer's temporary file apart. Returns how many were removed.
int RemoveOutputLeftovers(const std::string& directory, const std::string& name);

// Forces the directory's entries (renames, removals) to disk.
int SyncDirectory(const std::string& directory);

}  // namespace platform
