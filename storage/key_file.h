#pragma once
// QUENDARO.K01, the date key of the appointment file: a B-tree of 512-byte
// blocks whose leaves hold one entry (key value, record slot) per record of
// the data file, in date order. The byte layout is in storage/key_format.h.
//
// The key file is opened and closed with the data file. Every change is
// written through: each node touched by an insert or a delete is written and
// committed before the call returns, then the header, then the file is
// committed again.
// Only the root node is kept in memory between calls.
//
// Errors: Open and Create return their codes; everything else that goes
// wrong on the disk (a DOS read or write error, a damaged tree) ends the
// program through the FatalStop:
//   code 38 "INVALID KEY FILE"  a node number 0 or beyond the block count, a
//                               node that cannot be read, a descent that
//                               cannot place a new entry
//   code 46 "KEY FILE MUST BE REBUILT"  Delete of an entry that is not there
//   a DOS error number          a failed read, write or commit; the context
//                               then reads "<full name> :<extended error>"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/file_stop.h"

namespace storage {

// The result of Open and Create, as for the data and memo files.
using KeyFileResult = FileResult;

// The records a rebuild enters, read from the data file in slot order
// (slots 1 ... slot count, deleted slots skipped). Implemented by the data
// file; Next may itself stop the program on a damaged data file.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next record's date (APP:DATE) and slot number; false after the last.
  virtual bool Next(std::int32_t* date, std::uint32_t* slot) = 0;
};

class KeyTree;

class KeyFile {
 public:
  KeyFile(platform::FileServices& files, quendaro::FatalStop& fatal);
  ~KeyFile();  // closes the file when open
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Opens the key file `full_name` (its full path, also the name fatal
  // reports give) for reading and writing, denying other writers; when that
  // fails, read-only in compatibility mode. Codes:
  //   0   open; the root node is in memory
  //   2   the file does not exist (the appointment file reports 46 for it)
  //   another DOS error number when the file cannot be opened
  //   46  the file is empty or its header block is all zeros: a rebuild or
  //       a create that never finished (the header is written last), which
  //       the appointment file rebuilds like a missing key file
  //   38  the header is short, or its entry length, key flags, components,
  //       entries per node, depth or block numbers do not fit this key, or
  //       it counts more blocks than the file holds or than kMostKeyBlocks;
  //       the file is left closed
  // A root node that cannot be read ends the program (38).
  KeyFileResult Open(const std::string& full_name);
  // The same for reading only, under no sharing rules, as a program that
  // only looks opens it beside the running calendar.
  KeyFileResult OpenToRead(const std::string& full_name);

  // Creates (or truncates) `full_name` as an empty key: 1,024 bytes, the
  // header and one block of zeros; committed and closed again (Open it
  // afterwards). Returns the DOS error when the file cannot be created (the
  // caller reports 45); a failed write or commit ends the program.
  KeyFileResult Create(const std::string& full_name);

  // Writes `full_name` anew from `source` (any open key file is closed
  // first): sorted by date, then slot, laid out level by level, each block
  // written once; then commits and opens it. Pairs beyond the sort budget go
  // through sorted runs in QUENDARO.KTP beside the key file, which is
  // deleted again afterwards, also when the rebuild fails. Any failure ends
  // the program; memory for the sort that cannot be had is code 8.
  void Rebuild(const std::string& full_name, KeySource& source);
  // As Rebuild, except that a key file that cannot be created is no fatal
  // error: its DOS error is returned, and nothing else is done.
  KeyFileResult RebuildIfCreated(const std::string& full_name, KeySource& source);

  // The key of `source` in memory only, for a set whose key file cannot be
  // written (a read-only directory or disk): any open key file is closed;
  // Find and Contains answer as the file would; Insert returns 37 and Delete
  // ends the program (46): the set is read only then. Holds 8 bytes per
  // record; the data file's checks bound the records.
  void BuildInMemory(KeySource& source);
  bool in_memory() const { return in_memory_; }

  // Bytes of (key value, slot) pairs a rebuild sorts in memory before it
  // writes runs to the temporary file.
  void set_sort_budget(std::size_t bytes) { sort_budget_ = bytes; }
  std::size_t sort_budget() const { return sort_budget_; }
  static constexpr std::size_t kDefaultSortBudget = std::size_t{16} << 20;

  // The slot of the record dated `date`, or nothing when no entry has it.
  std::optional<std::uint32_t> Find(std::int32_t date);
  bool Contains(std::int32_t date) { return Find(date).has_value(); }

  // Enters (date, slot). Returns 40 "CREATES DUPLICATE KEY" and changes
  // nothing when the date has an entry already (this key allows no
  // duplicates); 0 when entered, written and committed; 37 when not open.
  // A damaged tree in which the entry, once entered, cannot be found ends
  // the program (38).
  [[nodiscard]] int Insert(std::int32_t date, std::uint32_t slot);

  // Removes the entry (date, slot), writes and commits. An entry that is not
  // in the tree ends the program (46).
  void Delete(std::int32_t date, std::uint32_t slot);

  void Close();
  bool IsOpen() const;
  const std::string& full_name() const { return full_name_; }

  // The header as it is now (for the appointment file's first and last
  // record and for tests).
  std::uint32_t entry_count() const;
  std::uint32_t first_slot() const;
  std::uint32_t last_slot() const;

 private:
  KeyFileResult OpenHandle(const std::string& full_name, platform::FileHandle handle,
                           bool shared_reader);
  // Opened read-only: another copy of the program may be changing the file.
  void RefreshFromDisk();

  platform::FileServices& files_;
  quendaro::FatalStop& fatal_;
  std::string full_name_;
  std::unique_ptr<KeyTree> tree_;
  bool shared_reader_ = false;
  std::size_t sort_budget_ = kDefaultSortBudget;
  // The key built in memory: (date, slot) pairs packed as a rebuild sorts
  // them, in order.
  bool in_memory_ = false;
  std::vector<std::uint64_t> memory_pairs_;
};

}  // namespace storage
