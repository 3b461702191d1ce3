#include "tools/files/import/item_runs.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace tools {

namespace {

constexpr std::size_t kHeaderSize = 4 + 1 + 4 + 4 + 4 + 4 + 8 + 4;
constexpr std::size_t kRunBuffer = std::size_t{64} << 10;

bool Before(const PlanRecord& a, const PlanRecord& b) {
  return std::tie(a.date, a.kind, a.seq) < std::tie(b.date, b.kind, b.seq);
}

template <typename T>
void Put(std::string* out, T value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out->append(bytes, sizeof value);
}

template <typename T>
T Get(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

std::string ScratchProblem(int error) {
  return std::string("cannot use a temporary file for the import's items: ") +
         std::strerror(error) + "; nothing changed";
}

}  // namespace

// A spilled run, read back a buffer at a time.
struct ItemRuns::Run {
  std::uint64_t at = 0, end = 0;  // what is still to read in the scratch file
  std::string buffer;
  std::size_t used = 0;  // of buffer
  PlanRecord current;
  bool have = false;

  // Makes sure `size` bytes lie unread in the buffer; false when the run
  // has fewer (its end) or a read fails (`error` then set).
  bool Want(const platform::ScratchFile& scratch, std::size_t size, int* error) {
    if (buffer.size() - used >= size) return true;
    buffer.erase(0, used);
    used = 0;
    const std::size_t more = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(size, kRunBuffer), end - at));
    const std::size_t old = buffer.size();
    buffer.resize(old + more);
    const long got = scratch.ReadAt(at, buffer.data() + old, more);
    if (got < 0) {
      *error = static_cast<int>(-got);
      return false;
    }
    buffer.resize(old + static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
    return buffer.size() >= size;
  }

  bool Advance(const platform::ScratchFile& scratch, int* error) {
    have = false;
    if (!Want(scratch, kHeaderSize, error)) return false;
    const char* p = buffer.data() + used;
    current.date = Get<std::int32_t>(p);
    current.kind = Get<std::uint8_t>(p);
    current.slot = Get<std::int32_t>(p);
    current.slot_count = Get<std::int32_t>(p);
    current.line = Get<std::int32_t>(p);
    current.event = Get<std::int32_t>(p);
    current.seq = Get<std::uint64_t>(p);
    const auto length = Get<std::uint32_t>(p);
    used += kHeaderSize;
    if (!Want(scratch, length, error)) return false;
    current.text.assign(buffer.data() + used, length);
    used += length;
    have = true;
    return true;
  }
};

ItemRuns::ItemRuns(std::size_t buffer_bytes) : buffer_bytes_(buffer_bytes) {}
ItemRuns::~ItemRuns() = default;

bool ItemRuns::Add(PlanRecord&& record, std::string* why) {
  // The buffer is had at its full size at once, so that it never grows by
  // doubling past its bound (the pages are not touched before they are used).
  if (buffer_.capacity() == 0) buffer_.reserve(buffer_bytes_ / sizeof record + 1);
  buffered_ += sizeof record + (record.text.size() > 15 ? record.text.capacity() + 1 : 0);
  buffer_.push_back(std::move(record));
  return buffered_ < buffer_bytes_ || Spill(why);
}

bool ItemRuns::Spill(std::string* why) {
  if (const int error = scratch_.Open(); error != 0) {
    *why = ScratchProblem(error);
    return false;
  }
  std::stable_sort(buffer_.begin(), buffer_.end(), Before);
  std::string out;
  for (const PlanRecord& r : buffer_) {
    Put(&out, r.date);
    Put(&out, r.kind);
    Put(&out, r.slot);
    Put(&out, r.slot_count);
    Put(&out, r.line);
    Put(&out, r.event);
    Put(&out, r.seq);
    Put(&out, static_cast<std::uint32_t>(r.text.size()));
    out += r.text;
    if (out.size() >= kRunBuffer) {
      if (const int error = scratch_.Append(out); error != 0) {
        *why = ScratchProblem(error);
        return false;
      }
      out.clear();
    }
  }
  if (const int error = scratch_.Append(out); error != 0) {
    *why = ScratchProblem(error);
    return false;
  }
  run_ends_.push_back(scratch_.size());
  buffer_.clear();  // its room stays for the next run
  buffered_ = 0;
  return true;
}

bool ItemRuns::Start(std::string* why) {
  started_ = true;
  if (run_ends_.empty()) {
    std::stable_sort(buffer_.begin(), buffer_.end(), Before);
    return true;
  }
  if (!buffer_.empty() && !Spill(why)) return false;
  std::vector<PlanRecord>().swap(buffer_);  // the runs are read from the disk now
  std::uint64_t begin = 0;
  for (std::uint64_t end : run_ends_) {
    auto run = std::make_unique<Run>();
    run->at = begin;
    run->end = end;
    begin = end;
    int error = 0;
    if (!run->Advance(scratch_, &error) && error != 0) {
      *why = ScratchProblem(error);
      return false;
    }
    if (run->have) {
      heap_.push_back(runs_.size());
    }
    runs_.push_back(std::move(run));
  }
  auto later = [this](std::size_t a, std::size_t b) {
    return Before(runs_[b]->current, runs_[a]->current);
  };
  std::make_heap(heap_.begin(), heap_.end(), later);
  return true;
}

const PlanRecord* ItemRuns::Peek(std::string* why) {
  if (!error_.empty()) {
    *why = error_;
    return nullptr;
  }
  if (!started_ && !Start(&error_)) {
    *why = error_;
    return nullptr;
  }
  if (runs_.empty()) {
    return next_in_buffer_ < buffer_.size() ? &buffer_[next_in_buffer_] : nullptr;
  }
  return heap_.empty() ? nullptr : &runs_[heap_.front()]->current;
}

bool ItemRuns::Next(PlanRecord* record, std::string* why) {
  if (Peek(why) == nullptr) return false;
  if (runs_.empty()) {
    *record = std::move(buffer_[next_in_buffer_++]);
    return true;
  }
  auto later = [this](std::size_t a, std::size_t b) {
    return Before(runs_[b]->current, runs_[a]->current);
  };
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Run& run = *runs_[heap_.back()];
  *record = std::move(run.current);
  int error = 0;
  if (run.Advance(scratch_, &error)) {
    std::push_heap(heap_.begin(), heap_.end(), later);
  } else {
    heap_.pop_back();
    if (error != 0) {
      error_ = ScratchProblem(error);
      *why = error_;
      return false;
    }
  }
  return true;
}

}  // namespace tools
