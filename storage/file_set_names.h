#pragma once
// The names of the files of a file set, as they stand in its directory. The
// calendar, the journal, the companion program and the tests all take them
// from here.

namespace storage {

inline constexpr char kDataFileName[] = "QUENDARO.DAT";     // the days
inline constexpr char kMemoFileName[] = "QUENDARO.MEM";     // the remarks
inline constexpr char kKeyFileName[] = "QUENDARO.K01";      // the dates' index
inline constexpr char kJournalFileName[] = "QUENDARO.JNL";  // a save under way

}  // namespace storage
