#include "tools/files/export_pipeline.h"

#include <algorithm>
#include <cstring>

#include "tools/files/export_formats.h"

namespace tools {

bool ExportPipeline::Fits(Format format) {
  return format == Format::kIcs || format == Format::kCsv || format == Format::kDaysCsv;
}

ExportPipeline::ExportPipeline(Format format, std::string identity, unsigned workers,
                               std::size_t batch_days, Writer write)
    : format_(format),
      identity_(std::move(identity)),
      batch_days_(batch_days == 0 ? 1 : batch_days),
      write_(std::move(write)) {
  if (workers == 0) workers = 1;
  // Each worker one batch, one being written and one being filled.
  batches_.resize(workers + 2);
  for (Batch& batch : batches_) batch.days.reset(new FlatDay[batch_days_]);
  for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { Make(); });
  threads_.emplace_back([this] { Write(); });
}

ExportPipeline::~ExportPipeline() {
  if (!stopped_) Stop(true);
}

void ExportPipeline::Add(const Day& day) {
  Batch& batch = batches_[filling_ % batches_.size()];
  if (in_batch_ == 0) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return batch.state == State::kFree; });
  }
  FlatDay& flat = batch.days[in_batch_++];
  flat.date = day.date;
  flat.am = day.am;
  flat.pm = day.pm;
  for (int k = 0; k < storage::kSlotsPerDay; ++k) {
    const std::size_t size = std::min<std::size_t>(day.lines[k].size(), storage::kLineLength);
    if (size == storage::kLineLength) {  // every line the scan reads: a copy of known size
      std::memcpy(flat.lines[k], day.lines[k].data(), storage::kLineLength);
    } else {
      std::memcpy(flat.lines[k], day.lines[k].data(), size);
    }
    flat.line_sizes[k] = static_cast<std::uint8_t>(size);
  }
  const std::size_t size = std::min<std::size_t>(day.remark.size(), storage::kRemarkLength);
  flat.remark_size = static_cast<std::uint16_t>(size);
  std::memcpy(flat.remark, day.remark.data(), size);
  batch.count = in_batch_;
  // A batch of full days is closed sooner, so that the text made after the
  // scan's end (its last batch) stays short.
  batch_weight_ += kDayWeight + std::clamp(day.am, 0, storage::kSlotsPerDay / 2) +
                   std::clamp(day.pm, 0, storage::kSlotsPerDay / 2);
  if (in_batch_ == batch_days_ || batch_weight_ >= kBatchWeight) Submit();
}

void ExportPipeline::Submit() {
  in_batch_ = 0;
  batch_weight_ = 0;
  std::lock_guard lock(mutex_);
  batches_[filling_ % batches_.size()].state = State::kFilled;
  ++filling_;
  filled_.notify_one();
}

void ExportPipeline::Make() {
  Day day;  // the day being written, this thread's own
  while (true) {
    std::size_t number = 0;
    {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [&] { return dropping_ || next_make_ < filling_ || ending_; });
      if (dropping_ || next_make_ >= filling_) return;
      number = next_make_++;
      batches_[number % batches_.size()].state = State::kMaking;
    }
    Batch& batch = batches_[number % batches_.size()];
    ExportWriter writer(format_, identity_);
    for (std::size_t i = 0; i < batch.count; ++i) {
      const FlatDay& flat = batch.days[i];
      day.date = flat.date;
      day.am = flat.am;
      day.pm = flat.pm;
      for (int k = 0; k < storage::kSlotsPerDay; ++k) {
        day.lines[k].assign(flat.lines[k], flat.line_sizes[k]);
      }
      day.remark.assign(flat.remark, flat.remark_size);
      writer.Add(batch.text, day);
    }
    std::lock_guard lock(mutex_);
    batch.state = State::kMade;
    made_.notify_one();
  }
}

void ExportPipeline::Write() {
  while (true) {
    Batch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      made_.wait(lock, [&] {
        return dropping_ || (ending_ && next_write_ >= filling_) ||
               (next_write_ < filling_ &&
                batches_[next_write_ % batches_.size()].state == State::kMade);
      });
      if (dropping_ || next_write_ >= filling_) return;
      batch = &batches_[next_write_ % batches_.size()];
    }
    if (write_error_ == 0) write_error_ = write_(batch->text);
    std::lock_guard lock(mutex_);
    batch->text.clear();
    batch->state = State::kFree;
    ++next_write_;
    freed_.notify_one();
  }
}

int ExportPipeline::Finish() {
  if (in_batch_ > 0) Submit();
  Stop(false);
  return write_error_;
}

void ExportPipeline::Drop() { Stop(true); }

void ExportPipeline::Stop(bool drop) {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    dropping_ = dropping_ || drop;
    filled_.notify_all();
    made_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopped_ = true;
}

}  // namespace tools
