#pragma once
// The items of an import in the order the plan takes them: by date, on each
// date the lines and remarks the set's own UIDs take away first, then the
// items in the input's order. An input may bring its items in any order and
// any number: they are gathered in memory up to a few MiB, and each full
// buffer goes sorted to a scratch file as a run; the runs are then merged,
// so that memory stays bounded whatever the input holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/scratch_file.h"

namespace tools {

struct PlanRecord {
  std::int32_t date = 0;
  std::uint8_t kind = 0;  // kClearRecord or kItemRecord
  std::int32_t slot = 0;  // 1 ... 48; 0 for the remark
  std::int32_t slot_count = 1;
  std::int32_t line = 0;
  std::int32_t event = -1;
  std::uint64_t seq = 0;  // the item's place in the input
  std::string text;
};
inline constexpr std::uint8_t kClearRecord = 0;  // takes away what `slot` holds
inline constexpr std::uint8_t kItemRecord = 1;

class ItemRuns {
 public:
  // `buffer_bytes`: how much a run may take in memory before it is spilled.
  explicit ItemRuns(std::size_t buffer_bytes = std::size_t{4} << 20);
  ~ItemRuns();
  // False with `why` when the scratch file cannot be made or written.
  bool Add(PlanRecord&& record, std::string* why);
  // After the last Add: each record in order, one at a time; false at the
  // end, or with `why` set when the scratch file cannot be read.
  bool Next(PlanRecord* record, std::string* why);
  // The record Next would give, without taking it; nullptr at the end (or
  // when a read failed: Next then says why).
  const PlanRecord* Peek(std::string* why);

 private:
  struct Run;
  bool Spill(std::string* why);
  bool Start(std::string* why);

  const std::size_t buffer_bytes_;
  std::vector<PlanRecord> buffer_;
  std::size_t buffered_ = 0;
  platform::ScratchFile scratch_;
  std::vector<std::uint64_t> run_ends_;  // each spilled run's end in the scratch file
  bool started_ = false;
  std::size_t next_in_buffer_ = 0;  // when nothing was spilled
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<std::size_t> heap_;  // runs by their current record, least first
  std::string error_;
};

}  // namespace tools
