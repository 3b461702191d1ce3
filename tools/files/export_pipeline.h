#pragma once
// The text of an export made on several threads while the scan goes on.
// The scan hands each day it writes to Add; the days are gathered into
// batches, a few threads turn each batch into text, and one more thread
// writes the texts out in the order the days came, so that the bytes are
// those of one thread writing each day as it is read. Memory is bounded:
// a few batches of a few hundred days and their text, whatever the set.
//
// Only the forms whose days are written without regard to the days before
// them (iCalendar, the per-event and the per-day CSV) are made this way.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/files/command_line.h"
#include "storage/data_format.h"
#include "tools/files/set/day.h"

namespace tools {

class ExportPipeline {
 public:
  // Writes a text; 0 or an errno (the rest is then dropped).
  using Writer = std::function<int(std::string_view bytes)>;

  // Whether `format` can be made on threads.
  static bool Fits(Format format);

  // `workers` threads make the text (at least 1), at most `batch_days` days a batch.
  ExportPipeline(Format format, std::string identity, unsigned workers, std::size_t batch_days,
                 Writer write);
  ~ExportPipeline();  // drops what was not written
  ExportPipeline(const ExportPipeline&) = delete;
  ExportPipeline& operator=(const ExportPipeline&) = delete;

  // The next day, in the order it is to be written (lines and remark as
  // the scan reads them: longer ones are cut to 17 and 375 bytes).
  void Add(const Day& day);
  // Writes everything added and stops the threads; the first write error, or 0.
  int Finish();
  // Stops the threads; what was added and not yet written is dropped.
  void Drop();

 private:
  enum class State { kFree, kFilled, kMaking, kMade };
  // A day as the scan reads it (lines of 17 bytes, a remark of 375), in one
  // piece of memory: a copy is one pass over its bytes.
  struct FlatDay {
    std::int32_t date;
    int am;
    int pm;
    std::uint8_t line_sizes[storage::kSlotsPerDay];
    std::uint16_t remark_size;
    char lines[storage::kSlotsPerDay][storage::kLineLength];
    char remark[storage::kRemarkLength];
  };
  struct Batch {
    std::unique_ptr<FlatDay[]> days;  // not cleared: a page is used only when a day is put in it
    std::size_t count = 0;
    std::string text;
    State state = State::kFree;
  };

  void Submit();
  void Make();   // a worker thread
  void Write();  // the writing thread
  void Stop(bool drop);

  Format format_;
  std::string identity_;
  std::size_t batch_days_;
  Writer write_;
  std::vector<Batch> batches_;  // a ring: batch number k is batches_[k % size]
  std::size_t filling_ = 0;     // the number of the batch Add fills
  std::size_t in_batch_ = 0;    // the days Add has put in it (Add's own)
  // The work of a batch told by its days and their lines as counted:
  // it is closed at kBatchWeight (some 256 full days, 1024 light ones).
  static constexpr int kDayWeight = 4;
  static constexpr int kBatchWeight = 8192;
  int batch_weight_ = 0;
  std::size_t next_make_ = 0;   // the lowest batch number no worker has taken
  std::size_t next_write_ = 0;  // the batch the writing thread waits for
  bool ending_ = false;         // no more batches come
  bool dropping_ = false;
  int write_error_ = 0;
  std::mutex mutex_;
  // Told when a batch is filled (to the workers), made (to the writing
  // thread) or written and free again (to Add).
  std::condition_variable filled_;
  std::condition_variable made_;
  std::condition_variable freed_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace tools
