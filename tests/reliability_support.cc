/*
 * Makes random days, saves and reads them through storage::AppointmentFile, and judges from the
 * raw bytes on disk whether a file set is whole. A Day is one flat string, the record with its
 * binary date and counts followed by the remark from kRecordLength on, so days are compared and
 * cut up as plain text. SaveDay and ReadDay need a file that has been opened, which OpenAsProgram
 * does. The disk side starts from ReadFileSet's snapshot: ReadFacts and LeakedMemoBlocks work on
 * those bytes alone, and KeyAgreesWithData then holds the facts against lookups through the open
 * file. Error codes stay in the file object until its next call, so they are read straight after
 * each operation.
 */
#include "tests/reliability_support.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/headless.h"
#include "shell/error_codes.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/key_check.h"
#include "storage/memo_format.h"

namespace reliability {

namespace {

// Does not check bounds: the caller makes sure that four bytes lie at that offset.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return storage::GetU32(bytes.data() + at);
}

void PutLong(Day& day, std::size_t at, std::int32_t value) {
  storage::PutU32(reinterpret_cast<std::uint8_t*>(day.data() + at),
                  static_cast<std::uint32_t>(value));
}

bool Blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// The clock is a local static, so the reference stays good for files that keep it until the
// process ends.
platform::Clock& TestClock() {
  static platform::FixedClock clock({2026, 12, 21, 9, 30, 0, 0});
  return clock;
}

// Draws by plain remainder instead of a standard distribution, whose results differ between
// libraries; the same generator state therefore gives the same day everywhere.
Day RandomDay(std::int32_t date, std::mt19937& random) {
  Day day = BlankDay(date);
  auto below = [&](int n) { return static_cast<int>(random() % n); };
  // Printable characters of code page 437 and the blank; no zero bytes, which
  // the memo file uses to end a chain's text.
  auto character = [&] { return static_cast<char>(below(3) == 0 ? ' ' : 33 + below(223)); };

  // A quarter of the days each are empty, sparse, half full or full: below(100) is 0 to 99, so 0
  // skips every slot and 100 skips none.
  const int fill_percent = std::array{0, 10, 50, 100}[below(4)];
  int am = 0, pm = 0;
  for (int slot = 0; slot < storage::kSlotsPerDay; ++slot) {
    if (below(100) >= fill_percent) continue;
    const std::size_t at = storage::record::kAppointments + slot * storage::kLineLength;
    const int length = 1 + below(storage::kLineLength);
    for (int i = 0; i < length; ++i) day[at + i] = character();
    // The text drawn may be nothing but blanks, and such a slot must not count as an appointment.
    // Slots 0 to 23 count for AM, the rest for PM.
    if (!Blank(std::string_view(day).substr(at, storage::kLineLength))) (slot < 24 ? am : pm)++;
  }
  day[storage::record::kAm] = static_cast<char>(am);
  day[storage::record::kPm] = static_cast<char>(pm);

  // Half the remarks take one of these fixed lengths, the others any length from empty to the full
  // field. None may exceed kRemarkLength, because the characters are written in place.
  static constexpr int kLengths[] = {0, 1, 252, 253, 300, 375};
  const int remark_length = below(2) == 0 ? kLengths[below(6)] : below(storage::kRemarkLength + 1);
  for (int i = 0; i < remark_length; ++i) day[storage::kRecordLength + i] = character();
  return day;
}

// Reads the date from the first four bytes of the day.
std::int32_t DateOf(const Day& day) {
  return static_cast<std::int32_t>(
      storage::GetU32(reinterpret_cast<const std::uint8_t*>(day.data())));
}

// The two counts are binary bytes, so they are set to zero; left as blanks they would read as 32
// appointments each.
Day BlankDay(std::int32_t date) {
  Day day(kDaySize, ' ');
  PutLong(day, storage::record::kDate, date);
  day[storage::record::kAm] = day[storage::record::kPm] = 0;
  return day;
}

// The reverse of PutDay. Each replace relies on str() giving the full field width: a shorter text
// would shrink the day and shift everything behind it.
Day TakeDay(const storage::AppointmentFile& file) {
  Day day(kDaySize, ' ');
  PutLong(day, storage::record::kDate, file.APP.DATE);
  for (int slot = 0; slot < storage::kSlotsPerDay; ++slot) {
    const std::string& line = file.APP.APPOINTMENT[slot].str();
    day.replace(storage::record::kAppointments + slot * storage::kLineLength, storage::kLineLength,
                line);
  }
  day[storage::record::kAm] = static_cast<char>(file.APP.AM);
  day[storage::record::kPm] = static_cast<char>(file.APP.PM);
  day.replace(storage::kRecordLength, storage::kRemarkLength, file.COMMENTS.str());
  return day;
}

void PutDay(storage::AppointmentFile& file, const Day& day) {
  file.APP.DATE = DateOf(day);
  for (int slot = 0; slot < storage::kSlotsPerDay; ++slot) {
    file.APP.APPOINTMENT[slot] = std::string_view(day).substr(
        storage::record::kAppointments + slot * storage::kLineLength, storage::kLineLength);
  }
  // The counts go through BYTE because char may be signed.
  file.APP.AM = static_cast<quendaro::BYTE>(day[storage::record::kAm]);
  file.APP.PM = static_cast<quendaro::BYTE>(day[storage::record::kPm]);
  file.COMMENTS = std::string_view(day).substr(storage::kRecordLength, storage::kRemarkLength);
}

// Looks the date up first to choose between changing a record and adding one. Any error from Get
// counts as not found and leads to Add; the code returned is that of the Put or Add.
int SaveDay(storage::AppointmentFile& file, const Day& day) {
  file.Clear();
  file.APP.DATE = DateOf(day);
  file.Get();
  const bool found = file.ErrorCode() == 0;
  // Must come after Get, which loads the stored record into the same fields and would overwrite
  // the new day.
  PutDay(file, day);
  if (found) {
    file.Put();
  } else {
    file.Add();
  }
  return file.ErrorCode();
}

// Saves count days on consecutive dates and stops at the first failure, so *saved gains just the
// days that were accepted. With first date 100 and count 3 these are days 100, 101 and 102.
bool SaveRandomDays(storage::AppointmentFile& file, std::int32_t first_date, int count,
                    std::mt19937& random, std::map<std::int32_t, Day>* saved) {
  for (int i = 0; i < count; ++i) {
    const Day day = RandomDay(first_date + i, random);
    if (SaveDay(file, day) != 0) return false;
    (*saved)[first_date + i] = day;
  }
  return true;
}

// Any error gives no day, not just a missing record; the reason can still be read from
// file.ErrorCode().
std::optional<Day> ReadDay(storage::AppointmentFile& file, std::int32_t date) {
  file.Clear();
  file.APP.DATE = date;
  file.Get();
  if (file.ErrorCode() != 0) return std::nullopt;
  return TakeDay(file);
}

// An empty `before` means the date was not on file. The order of the tests matters: when the day
// sent equals the day before, the answer is kAsBefore, and a day missing both before and after is
// kAsBefore too.
UnderWay Classify(const std::optional<Day>& before, const Day& sent,
                  const std::optional<Day>& found) {
  if (found == before) return UnderWay::kAsBefore;
  if (found == sent) return UnderWay::kAsSent;
  // Both whole cases are ruled out here, so a missing day means that a record on file before has
  // been lost.
  if (!found) return UnderWay::kTorn;
  const std::string_view record = std::string_view(*found).substr(0, storage::kRecordLength);
  const std::string_view remark = std::string_view(*found).substr(storage::kRecordLength);
  // A new date has no old half to compare with, so a blank day stands in. If the new record
  // arrived but its remark is still all blanks, the result is kRemarkMixed and not kTorn.
  const Day blank_day = BlankDay(DateOf(sent));
  const Day& old_day = before ? *before : blank_day;
  auto record_of = [](const Day& day) {
    return std::string_view(day).substr(0, storage::kRecordLength);
  };
  auto remark_of = [](const Day& day) {
    return std::string_view(day).substr(storage::kRecordLength);
  };
  const bool record_whole = record == record_of(old_day) || record == record_of(sent);
  const bool remark_whole = remark == remark_of(old_day) || remark == remark_of(sent);
  return record_whole && remark_whole ? UnderWay::kRemarkMixed : UnderWay::kTorn;
}

// Describes for a failure message where the found day departs from both candidates. Record bytes
// are counted from 0, remark characters from 1.
std::string Difference(const std::optional<Day>& before, const Day& sent,
                       const std::optional<Day>& found) {
  if (!found) return "the day is missing";
  auto first_difference = [&](const Day& other) {
    std::size_t at = 0;
    while (at < kDaySize && (*found)[at] == other[at]) ++at;
    if (at == kDaySize) return std::string("the same");
    return (at < storage::kRecordLength
                ? "record byte " + std::to_string(at)
                : "remark character " + std::to_string(at - storage::kRecordLength + 1));
  };
  // Runs of bytes that match only the day sent (S), only the day before (B),
  // or neither (X); bytes that match both are left out.
  std::string runs;
  // Bytes that match both days do not reset this, so a chance match does not split a run: S at 10,
  // both at 11 and S at 12 print just " S10".
  char last = 0;
  for (std::size_t at = 0; at < kDaySize; ++at) {
    const bool as_sent = (*found)[at] == sent[at];
    // Without a day before this is false throughout, which leaves only S and X.
    const bool as_before = before && (*found)[at] == (*before)[at];
    const char kind = as_sent && as_before ? 0 : as_sent ? 'S' : as_before ? 'B' : 'X';
    if (kind != 0 && kind != last) runs += " " + std::string(1, kind) + std::to_string(at);
    if (kind != 0) last = kind;
  }
  return "against the day before: " + (before ? first_difference(*before) : "none") +
         "; against the day sent: " + first_difference(sent) + "; runs from byte:" + runs;
}

const char* UnderWayName(UnderWay under_way) {
  switch (under_way) {
    case UnderWay::kAsBefore:
      return "wholly as before";
    case UnderWay::kAsSent:
      return "wholly as sent";
    case UnderWay::kRemarkMixed:
      return "the record from one save, the remark from the other";
    case UnderWay::kTorn:
      return "damaged";
  }
  return "?";
}

// Closes first, so that a file already open starts afresh. The code is read anew before each test:
// a BuildKey that ends in kFileNotFound still goes on to Create.
OpenOutcome OpenAsProgram(storage::AppointmentFile& file) {
  OpenOutcome outcome;
  file.Close();
  file.Open();
  outcome.open_code = file.ErrorCode();
  if (file.ErrorCode() == quendaro::error::kKeyFileMustBeRebuilt) {
    file.BuildKey();
    outcome.rebuilt = true;
  }
  if (file.ErrorCode() == quendaro::error::kFileNotFound) {
    file.Create();
    outcome.created = true;
  }
  outcome.final_code = file.ErrorCode();
  return outcome;
}

// Plays a short session and logs each step. An error code alone does not stop it, so the save is
// tried even when the lookup finds nothing; only a halt skips the remaining steps.
RunLog StartLookUpAndSave(platform::FileServices& files, const std::string& directory,
                          std::int32_t lookup_date, const Day& new_day) {
  RunLog run;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
  bool halted = false;  // the program ended: later steps are not reached
  auto step = [&](const char* name, auto&& action) {
    if (halted) return -1;
    try {
      const int code = action();
      // The read-only disk test searches the log for "lookup: code 0 " with its trailing blank, so
      // the format of this line matters.
      run.log += std::string(name) + ": code " + std::to_string(code) + " " +
                 std::string(quendaro::ErrorText(code)) + "\n";
      run.met_refusal |= code == quendaro::error::kAccessDenied;
      return code;
    } catch (const quendaro::FatalStopped& stopped) {
      const quendaro::FatalError& error = stopped.error;
      run.log += std::string(name) + ": halt: " + error.context + " / " +
                 quendaro::ErrorCodeLine(error.code) + " / " +
                 quendaro::DosErrorLine(error.code, error.dos_error, error.extended) + "\n";
      // A refusal may show in the program's own code or only in the operating system's, so either
      // one counts.
      run.met_refusal |= error.code == quendaro::error::kAccessDenied ||
                         error.dos_error == quendaro::error::kAccessDenied;
      halted = true;
      return -1;
    }
  };
  step("start", [&] { return OpenAsProgram(file).final_code; });
  step("lookup", [&] {
    ReadDay(file, lookup_date);
    return file.ErrorCode();
  });
  run.saved = step("save", [&] { return SaveDay(file, new_day); }) == 0;
  return run;
}

// A file that cannot be opened is left out, while an empty one is kept with no bytes; comparing
// two snapshots thus also shows files created or deleted.
std::map<std::string, std::vector<std::uint8_t>> ReadFileSet(const std::string& directory) {
  std::map<std::string, std::vector<std::uint8_t>> set;
  for (const char* name : {kDataName, kKeyName, kMemoName, kSortName}) {
    std::ifstream in(directory + "/" + name, std::ios::binary);
    if (!in) continue;
    set[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return set;
}

// `readable` turns true only at the very end, so every early return leaves it false, perhaps with
// part of the slots already gathered. Problems in the key tree do not clear it; they are reported
// apart.
FileSetFacts ReadFacts(const std::map<std::string, std::vector<std::uint8_t>>& file_set) {
  FileSetFacts facts;
  auto data = file_set.find(kDataName);
  if (data == file_set.end() || data->second.size() < storage::kDataOffset) return facts;
  const std::vector<std::uint8_t>& bytes = data->second;
  facts.slot_count = U32(bytes, 5);
  for (std::uint32_t slot = 1; slot <= facts.slot_count; ++slot) {
    // Slots are numbered from 1, so slot 1 starts right at kDataOffset.
    const std::size_t at = storage::kDataOffset + (slot - 1) * storage::kSlotLength;
    if (at + storage::kSlotLength > bytes.size()) return facts;
    // Deleted slots are passed over, so slot_dates may be shorter than slot_count.
    if (bytes[at] & storage::kSlotDeleted) continue;
    facts.slot_dates.push_back(
        static_cast<std::int32_t>(U32(bytes, at + storage::kSlotHeaderSize)));
    facts.slot_records.emplace_back(bytes.begin() + at + storage::kSlotHeaderSize,
                                    bytes.begin() + at + storage::kSlotLength);
  }
  auto key = file_set.find(kKeyName);
  if (key == file_set.end() || key->second.size() < 512) return facts;
  facts.key_entries = U32(key->second, 4);
  for (const storage::KeyProblem& problem : storage::CheckKeyImage(key->second)) {
    facts.key_problems.push_back(storage::KeyProblemText(problem));
  }
  facts.readable = true;
  return facts;
}

// POSIX writes up to PIPE_BUF bytes to a pipe in one piece, so messages from several writers
// cannot mix.
static_assert(sizeof(ChildMessage) <= PIPE_BUF);

// A payload longer than the day field is cut, a shorter one is followed by zeros. A failed or
// short write ends the process at once, without exit handlers.
void SendMessage(int fd, char kind, std::uint32_t op, const std::string& payload) {
  ChildMessage message{};
  message.kind = kind;
  message.op = op;
  std::memcpy(message.day, payload.data(), std::min(payload.size(), sizeof message.day));
  if (write(fd, &message, sizeof message) != sizeof message) _exit(5);
}

// A read may bring only part of a message, hence the loop. End of input or an error gives false,
// and *message may then be partly filled.
bool ReadMessage(int fd, ChildMessage* message) {
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(message);
  while (got < sizeof *message) {
    const ssize_t n = read(fd, bytes + got, sizeof *message - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Counts the memo blocks that neither a live slot's chain nor the free list reaches. With 10
// blocks, chains 1-2 and 5 and a free list 3-4, five are reached and five leaked. A missing or too
// short file gives 0.
int LeakedMemoBlocks(const std::map<std::string, std::vector<std::uint8_t>>& file_set) {
  auto data = file_set.find(kDataName);
  auto memo = file_set.find(kMemoName);
  if (data == file_set.end() || memo == file_set.end() ||
      data->second.size() < storage::kDataOffset ||
      memo->second.size() < storage::kMemoHeaderSize) {
    return 0;
  }
  const std::vector<std::uint8_t>& m = memo->second;
  const std::uint64_t blocks = (m.size() - storage::kMemoHeaderSize) / storage::kMemoBlockSize;
  std::set<std::uint32_t> reached;
  auto walk = [&](std::uint32_t n) {
    // Stops at the end of a chain, at a link beyond the file and at a block already seen, so a
    // circular chain ends too. Only valid block numbers enter the set, which keeps the final
    // subtraction from going below zero.
    while (n != 0 && n <= blocks && reached.insert(n).second) {
      n = U32(m, storage::MemoBlockOffset(n));
    }
  };
  const std::vector<std::uint8_t>& d = data->second;
  const std::uint32_t slots = U32(d, storage::data_header::kSlotCount);
  for (std::uint32_t slot = 1; slot <= slots; ++slot) {
    const std::uint64_t at = storage::SlotOffset(storage::kDataOffset, slot);
    if (at + storage::kSlotHeaderSize > d.size()) break;
    if ((d[at] & storage::kSlotDeleted) == 0) walk(U32(d, at + storage::slot::kLink));
  }
  walk(U32(m, storage::memo_header::kFreeList));
  return static_cast<int>(blocks - reached.size());
}

// The facts must come from the same files that `file` has open. Distinct dates, equal counts and a
// successful lookup of each date together leave no room for a surplus key entry. Remarks are not
// compared; on false, *why holds the first reason.
bool KeyAgreesWithData(storage::AppointmentFile& file, const FileSetFacts& facts,
                       std::string* why) {
  char text[160];
  if (!facts.readable) {
    *why = "the data file or the key file cannot be read";
    return false;
  }
  if (!facts.key_problems.empty()) {
    *why = "the key is not a sound tree: " + facts.key_problems.front();
    return false;
  }
  std::set<std::int32_t> dates(facts.slot_dates.begin(), facts.slot_dates.end());
  if (dates.size() != facts.slot_dates.size()) {
    std::snprintf(text, sizeof text, "the data file holds %zu slots for %zu dates",
                  facts.slot_dates.size(), dates.size());
    *why = text;
    return false;
  }
  if (facts.key_entries != facts.slot_dates.size()) {
    std::snprintf(text, sizeof text, "the key holds %u entries for %zu records", facts.key_entries,
                  facts.slot_dates.size());
    *why = text;
    return false;
  }
  for (std::size_t i = 0; i < facts.slot_dates.size(); ++i) {
    std::optional<Day> day = ReadDay(file, facts.slot_dates[i]);
    if (!day || day->compare(0, storage::kRecordLength, facts.slot_records[i]) != 0) {
      std::snprintf(text, sizeof text, "the key does not find the record of day %d",
                    facts.slot_dates[i]);
      *why = text;
      return false;
    }
  }
  return true;
}

// A target directory that already exists will do; files of the same name are replaced, others
// stay.
void CopyFileSet(const std::string& from, const std::string& to) {
  mkdir(to.c_str(), 0755);
  for (const auto& [name, bytes] : ReadFileSet(from)) {
    std::ofstream out(to + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

std::string MakeTempDirectory(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/quendaro-" + tag + "-XXXXXX";
  // mkdtemp replaces the six X's in place, so afterwards the pattern is the path of the new
  // directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

// Removes plain files only: with a subdirectory inside, the directory stays, and no error is
// reported. The directory must be writable, which is why the read-only tests restore mode 0755
// first.
void RemoveDirectory(const std::string& directory) {
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        unlink((directory + "/" + entry->d_name).c_str());
      }
    }
    closedir(dir);
  }
  rmdir(directory.c_str());
}

}  // namespace reliability
