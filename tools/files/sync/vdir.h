#pragma once
// The vdir a file set syncs with, as a directory of files: the one place
// that lists, reads, names, writes and removes them and forces them to
// disk, so that the sync's planner (sync_plan.h) decides and touches no
// disk. Each file holds one item (vdir_item.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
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
// Whether `name` is VdirFileName(uid), without making it.
bool IsFileNameOf(const std::string& uid, const std::string& name);

class Vdir {
 public:
  // `path` is the vdir's full path, without a trailing slash.
  explicit Vdir(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // The days over which series read from now on are expanded.
  void set_window(const SeriesWindow& window) { window_ = window; }

  // Lists the vdir's .ics files, compactly: a digest of each name and one
  // of its size, modification time and inode, about 19 bytes a file, no
  // name held. Empty with `why` set when the vdir cannot be listed.
  // `expected`: about how many files there are (room is made for them at
  // once, rather than grown by doubling).
  void List(std::size_t expected, std::string* why);
  // Tells the listing of an item the last sync left (its file's name, size,
  // time and inode): its file is read again unless every item that names
  // it finds it as it was left, and `reread` is false for each (a series
  // whose window moved is read again).
  void Claim(const SyncEntry& entry, bool reread);
  // After the last claim.
  void EndClaims();
  // After the claims: whether the entry's file is listed as it was left,
  // and so is not read.
  bool Unchanged(const SyncEntry& entry) const;
  // The files not unchanged, read one at a time (in the order of a second
  // walk over the directory, which keeps nothing of them) and each given
  // to `take`, then let go; how many. With `why` set when the vdir cannot
  // be listed.
  int ReadChanged(const std::function<void(const RemoteFile& file)>& take, std::string* why);
  // After the claims: about how many files ReadChanged reads.
  std::size_t Unmatched() const;

  // Once the names are given out and nothing more is asked of the
  // listing: lets go of it.
  void ForgetListing();

  // A file name for the new item `uid`, in use neither by a file listed nor
  // by a name given out before. The set's own UIDs (all plain characters,
  // ending in "@quendaro") each have a name no other UID gives, so that only
  // a file listed can have it: those names are not kept.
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
  // Removes what a write cut short left behind (once the vdir is listed:
  // only when the listing saw a hidden name).
  void RemoveLeftovers();

 private:
  // Fills the file's digest and item from its bytes.
  void Read(RemoteFile* file) const;

  // Where a name's digest is in the listing; kNotListed when not listed.
  std::size_t Find(std::uint64_t name) const;
  bool InUse(const std::string& name) const;
  // After the claims: whether the file of the name's digest is unchanged.
  bool Matched(std::uint64_t name) const;

  struct Listed {
    std::uint64_t name = 0;  // TextDigest of the name
    std::uint64_t look = 0;  // of its size, time and inode (LookOf)
  };
  static constexpr std::uint8_t kMatched = 1, kDiffers = 2, kAmbiguous = 4;

  std::string path_;
  SeriesWindow window_;
  std::vector<Listed> listed_;  // by name digest
  // Where the digests of each value of their top bits begin in listed_
  // (one more at the end), so that a digest is found in a few steps.
  std::vector<std::uint32_t> buckets_;
  int bucket_shift_ = 64;
  std::vector<std::uint8_t> marks_;  // of each listed file
  // After the claims, in place of listed_ and marks_: the digests of the
  // names listed (in listed_'s order) and of those of files unchanged.
  bool claims_ended_ = false;
  std::vector<std::uint64_t> names_;
  std::vector<std::uint64_t> matched_;
  std::unordered_set<std::uint64_t> made_;  // digests of names given out and kept
  bool listed_once_ = false;
  bool hidden_ = false;      // the listing saw a hidden name
  bool all_matched_ = false;  // after the claims: every file listed is unchanged...
  std::size_t unlisted_claims_ = 0;  // ...and this many entries name a file not listed
};

}  // namespace tools
