#pragma once
// QUENDARO.DAT, the records of the appointment file (layout in
// storage/data_format.h).
//
// Damage and foreign files end the program through the FatalStop, naming
// the data file: code 36 for a header shorter than 85 bytes, a wrong
// signature, a slot count beyond the dates there are (kMostSlots), slots
// that the file does not hold, more than one slot the header does not count
// (a header that lost count), a slot that cannot be read whole; code 47 for another declaration (slot length, key count, attribute
// bits, the reserved long) and, naming the memo file, another memo length.
// Such a file is never written. Every failed DOS read or write is fatal too.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/data_format.h"
#include "storage/file_stop.h"
#include "storage/key_file.h"

namespace storage {

struct SlotHeader {
  std::uint8_t status = 0;
  std::uint32_t link = 0;  // first memo block of the remark
};

using RecordBytes = std::array<std::uint8_t, kRecordLength>;

class DataFile {
 public:
  DataFile(platform::FileServices& files, quendaro::FatalStop& fatal, platform::Clock& clock);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Creates (or truncates) `full_name` as an empty data file: the header,
  // stamped now, and the declaration copy (265 bytes), committed and closed
  // again. Returns the DOS error when the file cannot be created; a failed
  // write ends the program.
  FileResult Create(const std::string& full_name);
  // The same written through `handle`, a file the caller created and holds
  // (and goes on holding, and closes): the header and declaration at the
  // start, the file cut after them, committed. A failed write deletes the file
  // and ends the program.
  void WriteEmpty(platform::FileHandle handle, const std::string& full_name);

  // Opens `full_name` for reading and writing, denying other writers; when
  // that fails, read-only without sharing rules (another copy of the program
  // holds the file). Returns the DOS error when both fail (2: missing). The
  // header is checked as described above; `memo_full_name` is the name a
  // wrong memo length reports.
  FileResult Open(const std::string& full_name, const std::string& memo_full_name);
  // The same checks for a file opened for reading only and under no sharing
  // rules, so that the running calendar keeps its writer lock and goes on
  // saving meanwhile: for programs that only look.
  FileResult OpenToRead(const std::string& full_name, const std::string& memo_full_name);
  // Whether the header on the disk is still byte for byte the one read when
  // the file was opened. Every save ends by writing the header with a new
  // change stamp, after the slot and its remark are on the disk; so a reader
  // that finds it unchanged after reading has read no save half done.
  bool HeaderUnchanged();
  void Close();
  bool IsOpen() const { return handle_ != platform::kNoFile; }
  const std::string& full_name() const { return full_name_; }

  // How the file was opened, for the memo file to follow; and, when only
  // reading was allowed, the DOS error of the refused open for writing.
  platform::Access access() const { return access_; }
  platform::Sharing sharing() const { return sharing_; }
  const platform::DosError& refused_write() const { return refused_write_; }
  // From now on the file counts as open for reading only, for the reason
  // `why` (the key of the set could not be written): nothing will be written.
  void set_read_only(const platform::DosError& why);

  std::uint32_t slot_count() const;
  // Slots that hold a record: the slot count less the deleted ones.
  std::uint32_t record_count() const;

  // Reads slot n (1 ... slot count): its header, and its record unless the
  // slot is deleted (then false, and `record` is untouched).
  bool ReadSlot(std::uint32_t n, SlotHeader* header, RecordBytes* record);
  // Writes slot n whole: status, link and record.
  void WriteSlot(std::uint32_t n, const SlotHeader& header, const RecordBytes& record);
  // Counts slot slot_count() + 1 in the header (in memory); returns it.
  std::uint32_t TakeNewSlot();
  // Stamps the change time and date from the clock and writes the header.
  void WriteHeader();
  void Commit();

  // Calls `visit` with each slot's number, header and date, in slot order.
  void ForEachSlot(const std::function<void(std::uint32_t, const SlotHeader&, std::int32_t)>& visit);

  // Every slot that holds a record, in slot order, read `slots_per_read`
  // slots at a time (one long sequential read instead of a call per slot).
  class Slots {
   public:
    explicit Slots(DataFile& file, std::uint32_t slots_per_read = 1024)
        : file_(file), slots_per_read_(slots_per_read) {}
    // Slots first ... last only (of those the file has). Several of these may
    // read one file at the same time from threads of their own.
    Slots(DataFile& file, std::uint32_t first, std::uint32_t last, std::uint32_t slots_per_read)
        : file_(file),
          slots_per_read_(slots_per_read),
          next_(first),
          last_(last),
          buffered_first_(first) {}
    // The next slot not deleted: its number, header and the 822 record bytes
    // (valid until the next call).
    bool Next(std::uint32_t* n, SlotHeader* header, const std::uint8_t** record);

   private:
    DataFile& file_;
    std::uint32_t slots_per_read_;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t next_ = 1;            // the slot Next looks at
    std::uint32_t last_ = 0xFFFFFFFF;   // the last slot to look at
    std::uint32_t buffered_first_ = 1;  // the slots in buffer_
    std::uint32_t buffered_count_ = 0;
  };

  // The records for a key rebuild: (date, slot) of every slot not deleted,
  // read a few dozen slots at a time.
  class Records : public KeySource {
   public:
    explicit Records(DataFile& file) : slots_(file, 64) {}
    bool Next(std::int32_t* date, std::uint32_t* slot) override;

   private:
    Slots slots_;
  };

 private:
  bool NeverWritten();
  // Reads and checks the header of the file just opened as `handle`.
  FileResult CheckHeader(const std::string& full_name, platform::FileHandle handle,
                         const std::string& memo_full_name);
  // Where slot n starts, by the header's data offset.
  std::uint64_t OffsetOfSlot(std::uint32_t n) const;
  // Reads slots first ... first + count - 1, their headers and dates, into
  // `buffer` (count x kSlotLength bytes).
  void ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer);
  // Ends the program naming the file; `reason` is the plain sentence for
  // standard error, when there is one to give.
  [[noreturn]] void Damaged(int code, std::string reason = "");
  void Stamp(std::uint8_t* header);
  // An empty data file (header and declaration), stamped now.
  std::array<std::uint8_t, kDataOffset> EmptyImage();

  platform::FileServices& files_;
  quendaro::FatalStop& fatal_;
  platform::Clock& clock_;
  std::string full_name_;
  platform::FileHandle handle_ = platform::kNoFile;
  platform::Access access_ = platform::Access::kReadWrite;
  platform::Sharing sharing_ = platform::Sharing::kDenyWrite;
  platform::DosError refused_write_;
  std::array<std::uint8_t, kDataHeaderSize> header_{};
};

}  // namespace storage
