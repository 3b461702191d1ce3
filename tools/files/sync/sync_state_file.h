#pragma once
// The state file QUENDARO.SYN as it is kept on disk (what it holds:
// sync_state.h): a few lines of text that name it, then one binary record
// an item, in the items' place order, then a line that counts them and
// carries a digest of all that came before, so that a file cut short or
// damaged anywhere is told from a whole one.
//
//   quendaro sync state 3
//   vdir /home/me/.calendars/days        ('%', tab, line feed, CR as %25 %09 %0A %0D)
//   identity 3f2a9c0d5e7b1146            (the set's, which made the UIDs left out)
//   window FIRST LAST                    (day numbers; 0 0: none recorded)
//   items N
//   N records
//   end N DIGEST                         (16 hexadecimal digits)
//
// A record, little-endian, 46 bytes and its strings:
//   flags u8    1 placed, 2 carried, 4 kept there, 8 edited here,
//               16 the UID follows, 32 the file name follows, 64 no file
//   date i32, slot u8, local u64, size u64, mtime_ns i64, inode u64, remote u64
//   [uid: length u16, bytes] [name: length u16, bytes]
// An item's UID is left out when it is the set's own for its place (its
// date and slot: LineUid or RemarkUid of `identity`), and its file name when
// it is the one its UID gives (VdirFileName), as for nearly every item of
// the set's own: about 46 bytes an item in all.
//
// Place order: by date (an item of no day, date 0, after every day), then
// slot (the remark, 0, first), then UID. The reader is a stream: a record at
// a time, nothing held but the one it gives.
//
// The form before this one (text, one line an item, sorted by UID: version
// 2, and 1) is read still, once, when a sync finds it; it is then written
// in this form. Such a file is read whole and parsed in memory that one
// time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/files/sync/sync_intent.h"
#include "tools/files/sync/sync_state.h"

namespace tools {

// The longest UID or file name a record holds (a vdir file whose UID is
// longer is left as it is, vdir.h).
inline constexpr std::size_t kStateTextMax = 65535;
inline constexpr std::size_t kStateRecordSize = 46;

// Whether `lead`, the first bytes of a state file (sync_state.h,
// CanBeginSyncState), begin this form rather than the older text.
bool IsStreamedSyncState(std::string_view lead);

// Whether `a` comes before `b` in place order.
bool PlaceBefore(const SyncEntry& a, const SyncEntry& b);

// The UID of the item at (date, slot) that the set of `identity` gives it.
std::string OwnUidAt(const std::string& identity, std::int32_t date, int slot);

// Writes `state` (entries in any order) in place order through `sink`, a
// piece at a time; false at the first piece `sink` refuses. The file's
// fingerprint (sync_intent.h) into `print` when not null.
bool WriteSyncState(const SyncState& state, const std::function<bool(std::string_view)>& sink,
                    StateFingerprint* print);

// The same for `count` entries that `each` gives in place order (each
// handed to the function it is called with, which is false when the
// writing fails), with the vdir, identity and window of `head`.
using EntryVisitor = std::function<bool(const SyncEntry&)>;
using EntrySource = std::function<bool(const EntryVisitor&)>;
bool WriteSyncStateInOrder(const SyncState& head, std::uint64_t count, const EntrySource& each,
                           const std::function<bool(std::string_view)>& sink,
                           StateFingerprint* print);

// One entry as a record (AppendRecord's bytes, for a spool of entries in
// the making) and back: `at` moves past it; false when the bytes are not
// one whole record.
void AppendStateRecord(const SyncEntry& e, const std::string& identity, std::string* out);
bool TakeStateRecord(std::string_view bytes, std::size_t* at, const std::string& identity,
                     SyncEntry* e);

// The fingerprint WriteSyncState gives, without the bytes.
StateFingerprint FingerprintOfState(const SyncState& state);

// Reads a state file as a stream. `read` gives up to `n` next bytes into
// `buffer` (0 at the end, -1 when the read fails, errno in *error); `size`
// is the file's size, by which a file that cannot hold what its heading
// says is refused before its records are read.
class SyncStateReader {
 public:
  using Source = std::function<long(char* buffer, std::size_t n, int* error)>;
  SyncStateReader(Source read, std::uint64_t size) : read_(std::move(read)), size_(size) {}

  // The lines before the records: false with `problem` ("line 3: ...").
  // Fills the vdir, identity and window of `state`.
  bool ReadHead(SyncState* state, std::string* problem);
  std::uint64_t count() const { return count_; }
  // The next record; false at the end (then `problem` is empty when the
  // file was whole) or at the first fault.
  bool Next(SyncEntry* entry, std::string* problem);
  // Of the whole file, once Next has come to its end.
  const StateFingerprint& fingerprint() const { return print_; }

 private:
  bool Fill(std::size_t n);  // at least n bytes buffered, or false at the end
  bool Line(std::string* line);
  bool Take(void* out, std::size_t n);

  Source read_;
  std::uint64_t size_;
  std::string buffer_;
  std::size_t at_ = 0;
  int error_ = 0;
  std::string identity_;
  std::uint64_t count_ = 0;
  std::uint64_t given_ = 0;
  std::uint64_t digest_ = 0;  // of the pieces so far, as the end line has it
  StateFingerprint print_;
  SyncEntry last_;
  bool done_ = false;
};

}  // namespace tools
