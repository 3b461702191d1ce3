#pragma once
// Helpers shared by the reliability tests: days with random contents, saving
// and reading a day the way the day sheet does, opening the file set the way
// the main procedure does, and the raw facts of a file set on disk.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/cached_file_services.h"
#include "platform/files/file_services_posix.h"
#include "storage/appointment_file.h"
#include "storage/file_set_names.h"

namespace reliability {

// The file services as the program has them: a page cache over the POSIX
// services.
struct ProgramFiles {
  platform::PosixFileServices disk;
  platform::CachedFileServices cache{disk};
  operator platform::FileServices&() { return cache; }  // NOLINT: stands for the files
};

// The clock of every appointment file the tests open: a fixed moment.
platform::Clock& TestClock();

// A day as it is saved: the 822 record bytes followed by the 375 remark
// characters, so that two days compare byte for byte.
using Day = std::string;
inline constexpr std::size_t kDaySize = storage::kRecordLength + storage::kRemarkLength;

// A day dated `date` with random lines (sometimes none, sometimes all 48) and a
// remark of random length (0, 252, 253 and 375 among them), with the counters
// APP:AM and APP:PM as the day sheet computes them.
Day RandomDay(std::int32_t date, std::mt19937& random);
std::int32_t DateOf(const Day& day);
// The day as a lookup that found nothing leaves it: 48 blank lines, both
// counters 0, a blank remark.
Day BlankDay(std::int32_t date);

// The record and remark buffers of `file` as a Day, and back.
Day TakeDay(const storage::AppointmentFile& file);
void PutDay(storage::AppointmentFile& file, const Day& day);

// Saves as the day sheet does: clear, look the date up, then rewrite the
// found record or add a new one. Returns the last error code.
int SaveDay(storage::AppointmentFile& file, const Day& day);
// Saves `count` random days dated first_date, first_date + 1, ... as
// SaveDay does; the days saved by date, and false when a save left a code.
bool SaveRandomDays(storage::AppointmentFile& file, std::int32_t first_date, int count,
                    std::mt19937& random, std::map<std::int32_t, Day>* saved);
// Looks the date up; the day when found.
std::optional<Day> ReadDay(storage::AppointmentFile& file, std::int32_t date);

// What became of the day whose save was under way when the program died:
// the found day against the day before the save (none when it had no
// record) and the day as it was sent.
enum class UnderWay {
  kAsBefore,     // wholly as before (also: still absent)
  kAsSent,       // wholly as sent
  kRemarkMixed,  // the record wholly as before or as sent, the remark from the other
  kTorn,         // the record or the remark is neither: the day is damaged
};
UnderWay Classify(const std::optional<Day>& before, const Day& sent,
                  const std::optional<Day>& found);
const char* UnderWayName(UnderWay under_way);
// Where the found day departs from the day before and from the day sent.
std::string Difference(const std::optional<Day>& before, const Day& sent,
                       const std::optional<Day>& found);

// The opening sequence of the main procedure: close, open; 46 rebuilds the
// key; then 2 creates the file set.
struct OpenOutcome {
  int open_code = 0;  // what open left
  bool rebuilt = false;
  bool created = false;
  int final_code = 0;  // what was left at the end
};
OpenOutcome OpenAsProgram(storage::AppointmentFile& file);

// A run of the program as far as the file set goes: the start-up, the
// calendar's lookup of a day, the day sheet's save of another. The log has a
// line per step with the code it left or the halt report it ended with; the
// steps after a halt are not reached.
struct RunLog {
  std::string log;
  bool saved = false;        // the save reported success
  bool met_refusal = false;  // a step ended with code 5 (access denied, sharing violation)
};
RunLog StartLookUpAndSave(platform::FileServices& files, const std::string& directory,
                          std::int32_t lookup_date, const Day& new_day);

// What a child process that saves days tells its parent through a pipe, one
// message at a time: small enough to be written atomically.
struct ChildMessage {
  char kind;  // 'O' opened, 'B' save begins (with the day), 'D' save done, 'X' stopped
  std::uint32_t op;
  char day[kDaySize];
};
// Writes a message (the payload cut to the day's size); ends the child with
// status 5 when the pipe takes it not whole.
void SendMessage(int fd, char kind, std::uint32_t op, const std::string& payload = "");
// Reads the next message whole; false at the end of the pipe.
bool ReadMessage(int fd, ChildMessage* message);

inline const char* kDataName = storage::kDataFileName;
inline const char* kKeyName = storage::kKeyFileName;
inline const char* kMemoName = storage::kMemoFileName;
inline const char* kSortName = "QUENDARO.KTP";

// The file set's bytes in `directory`, by file name (missing files absent).
std::map<std::string, std::vector<std::uint8_t>> ReadFileSet(const std::string& directory);

// What the data file and the key file's header say, read from their bytes.
struct FileSetFacts {
  bool readable = false;
  std::uint32_t slot_count = 0;           // data header
  std::vector<std::int32_t> slot_dates;   // the date of every live slot, in slot order
  std::vector<std::string> slot_records;  // and its 822 record bytes
  std::uint32_t key_entries = 0;          // key header
  std::vector<std::string> key_problems;  // what the key checker finds
};
FileSetFacts ReadFacts(const std::map<std::string, std::vector<std::uint8_t>>& file_set);

// Memo blocks that no live record's chain and not the free list reach: the
// blocks a change lost (0 in a sound set).
int LeakedMemoBlocks(const std::map<std::string, std::vector<std::uint8_t>>& file_set);

// Whether the key holds exactly one entry per live slot and finds each date's
// record: the key is a sound tree, the slots' dates are distinct, the key's entry count equals
// their number, and every date reads back the record of its slot.
bool KeyAgreesWithData(storage::AppointmentFile& file, const FileSetFacts& facts, std::string* why);

// Copies the file set's files from one directory into another (made if needed).
void CopyFileSet(const std::string& from, const std::string& to);

std::string MakeTempDirectory(const std::string& tag);
void RemoveDirectory(const std::string& directory);

}  // namespace reliability
