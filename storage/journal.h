#pragma once
// The rollback journal of the file set (layout in storage/journal_format.h).
//
// Every change of the set (an addition, a rewrite, a batch of them) is
// written so that a process killed or a machine losing power at any moment
// leaves each file as it was before the change or as it is after it, all
// three files alike:
//
//   1. QUENDARO.JNL is created beside the set (its directory entry
//      committed); the change's writes are held in memory, in pages of 512
//      bytes; reads within the change see them
//   2. the old bytes of every held page that lies inside a file's old length,
//      and each file's old length, go to the journal, which is committed
//   3. the pages are written in place, and every file written is committed
//   4. the journal is deleted
//
// The journal of step 2 also holds, for every page the change writes, its
// length and a CRC-32 of its new bytes, each file's new length and an end
// mark: a journal found after step 3 (its deletion lost in a power cut)
// describes a change that is on the disk whole, and is deleted without
// undoing anything. So step 4 needs no commit.
//
// A batch holding more than a bound of pages writes them out early, steps 2
// and 3 without the commits of the files, and goes on; the journal then
// grows by the pages first written in that round, so the whole batch is
// still undone as one.
//
// A start that finds a journal (RecoverFileSet, storage/journal_recovery.h)
// whose header passes its check and whose change is not on the disk whole
// writes the old bytes back, cuts each file to its old length, commits them
// and deletes the journal, before anything of the set is read. A journal that
// fails its check was never committed, so nothing was written in place after
// it: it is deleted. The same undoing (storage/journal_records.h) serves a
// change given up within the program (AbandonChange).
//
// A directory that takes no new file (read-only, its files writable) gets
// its changes without a journal, each step committed in turn as the data,
// memo and key files order them on their own.
//
// The states of a change (ChangeState) and what moves it on:
//
//   kIdle     -- BeginChange -------------> kHolding    step 1: CreateJournal
//   kIdle     -- BeginChange, no journal -> kIdle       the direct writes above
//   kHolding  -- held limit passed -------> kInPlace    WriteRoundEarly: steps 2, 3
//   kInPlace  -- held limit passed -------> kInPlace    WriteRoundEarly
//   kHolding,
//   kInPlace  -- EndChange ---------------> kIdle       JournalLastRound (2),
//                                                       WritePagesInPlace and
//                                                       CommitFiles (3),
//                                                       DeleteJournal (4)
//   kHolding  -- AbandonChange -----------> kIdle       DeleteJournal
//   kInPlace  -- AbandonChange -----------> kIdle       UndoInPlace, DeleteJournal
//                                  or ----> kStranded   the journal kept for the next start
//   any       -- a failure ---------------> Fail: AbandonChange, then the program ends
//   kStranded -- BeginChange -------------> the program ends
//
// Each covered file goes its own way within a change (FileStep): kUntouched,
// kHeld (written by the change, nothing of it in the journal), kAnnounced (its
// old length in the journal), kInPlace (some of its pages written in place).
//
// Invariants, cited where the code keeps them:
//   J1  A page's old bytes are in the journal, committed, before any byte of
//       the change is written over them; so a page not yet saved still holds,
//       on the disk, its bytes from before the change.
//   J2  A file's old length is in the journal before any of its old bytes,
//       and before any of its pages is written in place.
//   J3  Each page is saved at most once in a change, from before its first
//       write: putting back what a later round had not yet overwritten is
//       harmless.
//   J4  The journal's header reaches the disk with its first records, under
//       the same commit: a journal whose header fails its check had nothing
//       written in place after it.
//   J5  The new-bytes records, new lengths and end mark are written only in
//       the last round, committed before that round writes in place.
//   J6  The journal is deleted only after every file written is committed.
//   J7  Within a change the covered files are never cut nor committed on
//       their own; reads of them see the change's held writes.
//   J8  The journal is made new for each change and never written through a
//       name that holds something else; a journal this copy could not undo
//       is never replaced by another (kStranded).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/journal_format.h"
#include "storage/journal_recovery.h"

namespace storage {

// The file services the set's files are opened through: calls pass to
// `disk`, except that the writes to the covered files between BeginChange and
// EndChange are held and written under the journal as described above.
class JournalledFiles : public platform::FileServices {
 public:
  static constexpr std::size_t kDefaultHeldLimit = std::size_t{8} << 20;

  JournalledFiles(platform::FileServices& disk, quendaro::FatalStop& fatal, JournalNames names);
  ~JournalledFiles() override;
  JournalledFiles(const JournalledFiles&) = delete;
  JournalledFiles& operator=(const JournalledFiles&) = delete;

  const JournalNames& names() const { return names_; }

  // Starts a change (none may be under way). Commits of the covered files
  // within it return at once: the change is committed as a whole.
  void BeginChange();
  // Writes the change under the journal and commits it. A failure ends the
  // program through the FatalStop, naming the file; the change is then
  // given up, and what reached the files is undone at the next start.
  void EndChange();
  // Gives the change up: the held writes are dropped, and what a batch wrote
  // early is undone from the journal. Reports nothing; what cannot be undone
  // now is undone at the next start.
  void AbandonChange();
  bool changing() const { return Journalling(); }

  // Bytes of held pages past which a change writes them out early.
  void set_held_limit(std::size_t bytes) { held_limit_ = bytes; }

  platform::DosError Open(const std::string& path, platform::Access access,
                          platform::Sharing sharing, platform::FileHandle* handle) override;
  platform::DosError Create(const std::string& path, platform::FileHandle* handle) override;
  platform::IoResult ReadAt(platform::FileHandle handle, std::uint64_t offset, void* buffer,
                            std::size_t size) override;
  platform::IoResult WriteAt(platform::FileHandle handle, std::uint64_t offset, const void* data,
                             std::size_t size) override;
  platform::DosError Size(platform::FileHandle handle, std::uint64_t* size) override;
  platform::DosError Truncate(platform::FileHandle handle, std::uint64_t size) override;
  platform::DosError Commit(platform::FileHandle handle) override;
  void StartWriteBack(platform::FileHandle handle) override { disk_.StartWriteBack(handle); }
  platform::DosError Close(platform::FileHandle handle) override;
  platform::DosError Delete(const std::string& path) override { return disk_.Delete(path); }
  bool Exists(const std::string& path) override { return disk_.Exists(path); }
  std::string FullPath(const std::string& name) override { return disk_.FullPath(name); }
  platform::WriteHolder WriterOf(const std::string& path) override { return disk_.WriterOf(path); }
  platform::DosError Rename(const std::string& from, const std::string& to) override {
    return disk_.Rename(from, to);
  }

 private:
  // Where the change under way stands (the transitions above).
  enum class ChangeState {
    kIdle,      // none under way (or one written straight to the files)
    kHolding,   // the journal made; the change's writes held, none in place
    kInPlace,   // a round written out early: the files hold part of the change
    kStranded,  // given up with a journal this copy could not undo
  };
  // What the change under way did to one covered file, in the order it happens.
  enum class FileStep {
    kUntouched,
    kHeld,       // written by the change; nothing of it in the journal yet
    kAnnounced,  // its old length is in the journal
    kInPlace,    // some of its pages are written in place
  };

  using Page = std::array<std::uint8_t, kJournalPageSize>;

  // A covered file open for writing, and what the change under way did to it.
  struct Covered {
    Covered(int n, std::string p) : number(n), path(std::move(p)) {}
    // Forgets the change.
    void Reset() { *this = Covered(number, std::move(path)); }
    bool touched() const { return step != FileStep::kUntouched; }

    int number = 0;  // in the journal's records
    std::string path;
    FileStep step = FileStep::kUntouched;
    std::uint64_t old_length = 0;
    std::uint64_t length = 0;            // as the change has it
    std::set<std::uint64_t> saved;       // pages whose old bytes are in the journal
    std::map<std::uint64_t, Page> held;  // pages written and not yet in place
    // Pages written in place in this change: length and CRC-32 of their bytes.
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> written;
  };

  bool Journalling() const {
    return state_ == ChangeState::kHolding || state_ == ChangeState::kInPlace;
  }
  Covered* Find(platform::FileHandle handle);
  // Covers the handle when `path` names one of the set's files.
  void CoverIfOfTheSet(const std::string& path, platform::FileHandle handle);
  Covered& Touch(platform::FileHandle handle, Covered& file);
  Page& HeldPage(platform::FileHandle handle, Covered& file, std::uint64_t page);

  // Step 1: a new journal in place of anything of its name. False when the
  // directory takes no new file.
  bool CreateJournal();
  // Steps 2 and 3 for a batch past the held limit, without the files' commits.
  void WriteRoundEarly();
  // Step 2, last round: the old state of what this round writes, then what
  // the whole change leaves and its end mark, committed.
  void JournalLastRound();
  // Step 2's records: each touched file's old length and the old bytes of its
  // held pages not saved before.
  void AddOldState(std::vector<std::uint8_t>& records);
  // Step 2's records that tie the journal to `file` (storage/journal_format.h).
  void AddWitnesses(std::vector<std::uint8_t>& records, platform::FileHandle handle,
                    const Covered& file);
  // Step 2's records of the last round: the checks of every page written, the
  // new lengths and the end mark.
  void AddNewState(std::vector<std::uint8_t>& records);
  // Step 2's commit: `records` appended to the journal (after its header, the
  // first time) and the journal committed.
  void CommitToJournal(const std::vector<std::uint8_t>& records);
  // Step 3: the held pages written in place, in runs.
  void WritePagesInPlace();
  // Step 3's commits: every file written in place.
  void CommitFiles();
  // Step 4.
  void DeleteJournal();
  // What a change given up wrote in place, put back from the journal. False
  // when it cannot be done now.
  bool UndoInPlace(platform::FileHandle journal);
  void ForgetChange();
  // Ends the change and the program: `error` met on `path`.
  [[noreturn]] void Fail(const std::string& path, const platform::DosError& error);

  platform::FileServices& disk_;
  quendaro::FatalStop& fatal_;
  JournalNames names_;
  std::map<platform::FileHandle, Covered> covered_;
  ChangeState state_ = ChangeState::kIdle;
  // Files whose old length is in the journal, by number: they must all be
  // open to undo it, closed in the change or not.
  std::array<bool, kJournalFiles> announced_{};
  std::size_t held_bytes_ = 0;
  std::size_t held_limit_ = kDefaultHeldLimit;
  platform::FileHandle journal_ = platform::kNoFile;
  std::uint64_t journal_end_ = 0;
  std::uint64_t salt_ = 0;
};

}  // namespace storage
