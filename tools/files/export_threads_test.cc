// An export to a file made on threads gives the bytes, messages and status
// of one made by the scan alone: slots in date order or not (the file is
// then begun again), damage, days of every kind, batches of any size.
#include <gtest/gtest.h>

#include <algorithm>

#include "storage/data_format.h"
#include "tools/files/commands.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using testing::ScratchDirectory;

// 400 days from 1 March 2027: empty ones, spans of every length (one to the
// last half hour), texts that need escapes, remarks on some.
std::vector<Day> ManyDays() {
  const std::int32_t first = quendaro::DAYNUM_OF(3, 1, 2027);
  std::vector<Day> days;
  for (int d = 0; d < 400; ++d) {
    Day day = BlankDay(first + d);
    if (d % 5 != 4) {
      for (int slot = 1 + d % 7; slot <= storage::kSlotsPerDay; slot += 1 + d % 11) {
        const int length = 1 + (slot + d) % 4;
        for (int k = slot; k < slot + length && k <= storage::kSlotsPerDay; ++k) {
          day.lines[k - 1] = testing::Line("Talk, " + std::to_string(d) + ";" + std::to_string(slot));
        }
      }
    }
    if (d % 3 == 0) day.remark = quendaro::Fit("Remark\\ of day " + std::to_string(d), 375);
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
    days.push_back(day);
  }
  return days;
}

struct Exported {
  int status = 0;
  std::string bytes;
  std::string err;
};

Exported ExportTo(const std::string& set, Format format, unsigned threads, std::size_t batch) {
  platform::PosixFileServices files;
  Output output;
  const std::string path = set + "/out";
  ExportRequest request{format, path, 0, 0};
  request.threads = threads;
  request.batch_days = batch;
  Exported exported;
  exported.status = RunExport(files, set, request, &output);
  exported.bytes = testing::ReadText(path);
  exported.err = output.err;
  EXPECT_EQ(output.out, "");
  return exported;
}

TEST(ExportThreads, WritesTheBytesOfTheScanAlone) {
  const std::vector<Day> days = ManyDays();
  ScratchDirectory in_order;
  testing::SaveDays(in_order.path(), days);
  // Two days change places after some 300: batches have been written when
  // the scan finds them out of order.
  ScratchDirectory out_of_order;
  std::vector<Day> swapped = days;
  std::swap(swapped[301], swapped[302]);
  testing::SaveDays(out_of_order.path(), swapped);
  // A slot that holds no record and a counter that disagrees with its lines.
  ScratchDirectory damaged;
  testing::SaveDays(damaged.path(), days);
  FileSetImage image = testing::ReadSet(damaged.path());
  image.data.bytes[storage::SlotOffset(storage::kDataOffset, 40)] = 0;
  image.data.bytes[storage::SlotOffset(storage::kDataOffset, 200) + storage::slot::kRecord +
                   storage::record::kAm] = 30;
  testing::WriteSet(damaged.path(), image);

  for (const std::string& set : {in_order.path(), out_of_order.path(), damaged.path()}) {
    for (const Format format : {Format::kIcs, Format::kCsv, Format::kDaysCsv}) {
      SCOPED_TRACE(set + " format " + std::to_string(static_cast<int>(format)));
      const Exported alone = ExportTo(set, format, 1, 0);
      EXPECT_GT(alone.bytes.size(), std::size_t{20000});
      EXPECT_EQ(alone.status, set == damaged.path() ? kExitProblems : kExitOk) << alone.err;
      for (const auto& [threads, batch] : {std::pair<unsigned, std::size_t>{2, 1}, {3, 7},
                                           {4, 1000}}) {
        SCOPED_TRACE("threads " + std::to_string(threads) + " batch " + std::to_string(batch));
        const Exported threaded = ExportTo(set, format, threads, batch);
        EXPECT_EQ(threaded.status, alone.status);
        EXPECT_EQ(threaded.err, alone.err);
        EXPECT_TRUE(threaded.bytes == alone.bytes);
      }
    }
  }
}

}  // namespace
}  // namespace tools
