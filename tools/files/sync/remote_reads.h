#pragma once
// The vdir's files one sync reads (new since the last sync, or changed), as
// the planner takes them: each file read once, its item kept whole in a
// scratch file, and in memory only what places its items: a digest of each
// item's UID, the day it lands on and where its file's item lies in the
// scratch file, 16 bytes an item (a series an item for itself and one for
// each of its occurrences in the window). The planner takes a file's item
// back from the scratch file when it reaches the days the item lands on
// (sync_planner.h), so that a vdir of a million files new to the state
// costs a few bytes each, not their strings.
//
// A file that cannot be read as an item is not kept: it is told of (in the
// order of the files' names) and its name is held, as its file is left as
// it is.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/scratch_file.h"
#include "tools/files/sync/vdir.h"

namespace tools {

class RemoteReads {
 public:
  // What an item placed is.
  enum Kind : std::uint8_t { kEvent = 0, kSeries = 1, kOccurrence = 2 };
  struct Placed {
    std::uint64_t uid = 0;  // TextDigest of the item's UID
    std::uint64_t at = 0;   // offset << 24 | date << 7 | kind
    std::uint64_t offset() const { return at >> 24; }
    std::int32_t date() const { return static_cast<std::int32_t>(at >> 7 & 0x1ffff); }
    Kind kind() const { return static_cast<Kind>(at & 0x7f); }
    void set_date(std::int32_t date) {
      at = (at & ~(std::uint64_t{0x1ffff} << 7)) | static_cast<std::uint64_t>(date) << 7;
    }
  };

  // Whether a series is taken by its occurrences (the sync has a window).
  void set_by_occurrence(bool by_occurrence) { by_occurrence_ = by_occurrence; }
  // About how many files are read (room made for them at once).
  void Reserve(std::size_t files) { placed_.reserve(files + files / 16 + 16); }
  // Takes a file as Vdir::ReadChanged read it.
  void Add(const RemoteFile& file);
  // After the last Add: the items sorted by their UIDs' digests.
  void EndAdds();

  // The items placed, by UID digest (after EndAdds).
  std::vector<Placed>& placed() { return placed_; }
  const std::vector<Placed>& placed() const { return placed_; }
  // The items of UID digest `uid`: [first, second).
  std::pair<std::size_t, std::size_t> Find(std::uint64_t uid) const;
  // The file kept at `offset`, read back whole; false when the scratch
  // file fails (error()).
  bool Load(std::uint64_t offset, RemoteFile* file) const;
  // Whether the item `p` of the file `f` (loaded from p.offset()) has the
  // UID `uid` (of the digest p.uid): the digest told, the UID checked.
  static bool Matches(const RemoteFile& f, const Placed& p, const std::string& uid);
  // Whether an item read has the UID `uid` (a series also: an occurrence).
  bool Has(const std::string& uid) const;

  // The files that could not be read as an item, by name, each with what
  // is told of it.
  std::vector<std::pair<std::string, std::string>>& unread() { return unread_; }
  const std::set<std::string>& held_names() const { return held_names_; }
  std::set<std::string>& held_names() { return held_names_; }

  // Once the plan is made: lets go of what places the items (the scratch
  // file stays until the end).
  void Release();

  std::size_t files() const { return files_; }
  int error() const { return error_; }

 private:
  bool by_occurrence_ = false;
  std::vector<Placed> placed_;
  std::vector<std::pair<std::string, std::string>> unread_;
  std::set<std::string> held_names_;
  std::size_t files_ = 0;
  mutable platform::ScratchFile file_;
  mutable std::string pending_;  // not yet in the scratch file
  mutable int error_ = 0;
  // The file loaded last (Has asks of one file again and again).
  mutable std::uint64_t cached_offset_ = ~std::uint64_t{0};
  mutable RemoteFile cached_;
};

}  // namespace tools
