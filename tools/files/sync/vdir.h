#pragma once
// The vdir a file set syncs with, as a directory of files: the one place
// that lists, reads, names, writes and removes them and forces them to
// disk, so that the sync's planner (sync_plan.h) decides and touches no
// disk. Each file holds one item (vdir_item.h).

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/directory_files.h"
#include "tools/files/sync/sync_state.h"
#include "tools/files/sync/vdir_item.h"

namespace tools {

// What a file of the vdir that was read holds.
struct RemoteItem {
  bool understood = false;  // one event
  VdirEvent event;          // when understood
  std::string problem;      // when not understood: why
};

// One file of the vdir as the sync sees it.
struct RemoteFile {
  platform::DirectoryEntry entry;
  bool read = false;         // false: unchanged since the last sync, so not read
  std::uint64_t digest = 0;  // of its bytes, when read
  // When read (held apart, as most files of a re-sync are not).
  std::unique_ptr<RemoteItem> item;
  bool understood() const { return item != nullptr && item->understood; }
};

// The file name an item of UID `uid` gets when no other file has it: the
// characters a file system and a CalDAV server take without question, the
// rest as '_', and ".ics".
std::string VdirFileName(const std::string& uid);

class Vdir {
 public:
  // `path` is the vdir's full path, without a trailing slash.
  explicit Vdir(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // The days over which series read from now on are expanded.
  void set_window(const SeriesWindow& window) { window_ = window; }

  // The vdir's .ics files into `files`, each read only when it is not the
  // file the last sync left (same name, size, modification time and inode);
  // how many were read. With `why` set when the vdir cannot be listed.
  // `files` must stay as it is while Name gives out names.
  int List(const SyncState& last, std::vector<RemoteFile>* files, std::string* why);

  // A file name for the new item `uid`, in use neither by a file listed nor
  // by a name given out before.
  std::string Name(const std::string& uid);

  // The bytes of the file `name` as it is now (bounded as the listing
  // reads them); false when there is no such file or it cannot be read.
  bool Bytes(const std::string& name, std::string* content) const;

  // Writes the files of `batch` (each to a temporary name, forced to disk,
  // renamed into place); false with `why` at the first that fails.
  bool Write(const std::vector<platform::NamedContent>& batch, std::string* why);
  // Removes the file `name` (one already gone is no error); false with `why`.
  bool Remove(const std::string& name, std::string* why);
  // Forces the directory's entries to disk; false with `why`.
  bool Flush(std::string* why);
  // The size, modification time and inode of the entry's file as it is now
  // (the entry is left as it is when the file cannot be looked at).
  void Look(SyncEntry* entry) const;
  // Removes what a write cut short left behind.
  void RemoveLeftovers();

 private:
  // Fills the file's digest and item from its bytes.
  void Read(RemoteFile* file) const;

  std::string path_;
  SeriesWindow window_;
  // File names in use: those of the files listed (which stay in the caller's
  // list) and those given out by Name.
  std::set<std::string_view> names_;
  std::deque<std::string> made_names_;
};

}  // namespace tools
