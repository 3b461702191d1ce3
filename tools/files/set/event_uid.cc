#include "tools/files/set/event_uid.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/dos_errors.h"
#include "platform/files/file_replace.h"
#include "platform/random_bytes.h"
#include "shell/values.h"
#include "storage/file_set_names.h"
#include "tools/files/set/text_digest.h"

namespace tools {

namespace {

constexpr std::size_t kIdentityDigits = 16;
constexpr char kSuffix[] = "@quendaro";

std::string PathOf(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string HexDigits(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool IsIdentity(const std::string& text) {
  if (text.size() != kIdentityDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string BasicDate(std::int32_t date) {
  char text[9];
  BasicDateInto(date, text);
  return text;
}

// The compact dates of every calendar day and the day after the last, made
// once: the exports write one for every event.
struct DateTable {
  std::vector<std::array<char, 8>> dates;
  DateTable() : dates(quendaro::kLastDaynum - quendaro::kFirstDaynum + 2) {
    // Day by day from the first date, as the calendar counts them.
    int year = quendaro::YEAR_OF(quendaro::kFirstDaynum);
    int month = quendaro::MONTH_OF(quendaro::kFirstDaynum);
    int day = quendaro::DAY_OF(quendaro::kFirstDaynum);
    for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
      char* t = dates[i].data();
      t[0] = static_cast<char>('0' + year / 1000);
      t[1] = static_cast<char>('0' + year / 100 % 10);
      t[2] = static_cast<char>('0' + year / 10 % 10);
      t[3] = static_cast<char>('0' + year % 10);
      t[4] = static_cast<char>('0' + month / 10);
      t[5] = static_cast<char>('0' + month % 10);
      t[6] = static_cast<char>('0' + day / 10);
      t[7] = static_cast<char>('0' + day % 10);
      static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      if (++day > kLength[month - 1] + (month == 2 && leap)) {
        day = 1;
        if (++month > 12) {
          month = 1;
          ++year;
        }
      }
    }
    std::memcpy(dates.back().data(), "21000101", 8);
  }
};

enum class Stored { kFound, kMissing, kUnreadable, kBad };

// The identity file holds the digits and a line feed, nothing else.
Stored ReadStored(platform::FileServices& files, const std::string& path, std::string* digits) {
  platform::FileHandle handle = platform::kNoFile;
  const platform::DosError opened =
      files.Open(path, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle);
  if (!opened.ok())
    return opened.code == platform::dos::kFileNotFound ? Stored::kMissing : Stored::kUnreadable;
  char buffer[kIdentityDigits + 2] = {};
  const platform::IoResult read = files.ReadAt(handle, 0, buffer, sizeof buffer);
  files.Close(handle);
  if (!read.ok() || read.bytes != kIdentityDigits + 1 || buffer[kIdentityDigits] != '\n') {
    return Stored::kBad;
  }
  *digits = std::string(buffer, kIdentityDigits);
  return IsIdentity(*digits) ? Stored::kFound : Stored::kBad;
}

}  // namespace

SetIdentity ReadSetIdentity(platform::FileServices& files, const std::string& directory,
                            bool may_create) {
  const std::string path = PathOf(directory, kSetIdentityName);
  SetIdentity identity;
  // Two runs may race to make the identity: the one that loses reads the
  // winner's, so the loop runs at most twice.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (ReadStored(files, path, &identity.digits)) {
      case Stored::kFound:
        return identity;
      case Stored::kUnreadable:
        identity.digits.clear();
        identity.problem = "cannot read " + path;
        return identity;
      case Stored::kBad:
        identity.digits.clear();
        identity.problem = path + " does not hold a set identity (16 hexadecimal digits)";
        return identity;
      case Stored::kMissing:
        break;
    }
    if (!may_create) break;
    std::uint64_t random = 0;
    if (!platform::RandomBytes(&random, sizeof random)) break;
    const int error = platform::PublishNewFile(path, HexDigits(random) + "\n");
    if (error == 0) {
      identity.digits = HexDigits(random);
      return identity;
    }
    if (error != EEXIST) break;
  }
  identity.digits = HexDigits(TextDigest(files.FullPath(PathOf(directory, storage::kDataFileName))));
  identity.from_path = true;
  return identity;
}

void BasicDateInto(std::int32_t date, char* text) {
  static const DateTable table;
  if (date >= quendaro::kFirstDaynum && date <= quendaro::kLastDaynum + 1) {
    std::memcpy(text, table.dates[date - quendaro::kFirstDaynum].data(), 8);
    text[8] = 0;
    return;
  }
  char wide[16];
  std::snprintf(wide, sizeof wide, "%04d%02d%02d", quendaro::YEAR_OF(date) % 10000,
                quendaro::MONTH_OF(date) % 100, quendaro::DAY_OF(date) % 100);
  std::memcpy(text, wide, 9);
}

void AppendLineUid(std::string& out, const std::string& identity, std::int32_t date,
                   int first_slot) {
  char text[9];
  BasicDateInto(date, text);
  const int minutes = (first_slot - 1) * 30;
  const int hour = (minutes / 60) % 100;
  const char time[5] = {'T', static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                        static_cast<char>('0' + minutes % 60 / 10), '0'};
  out.append(text, 8).append(time, 5).append("-").append(identity).append(kSuffix);
}

std::string LineUid(const std::string& identity, std::int32_t date, int first_slot) {
  const int minutes = (first_slot - 1) * 30;
  char time[16];
  std::snprintf(time, sizeof time, "T%02d%02d", (minutes / 60) % 100, minutes % 60);
  return BasicDate(date) + time + "-" + identity + kSuffix;
}

std::string RemarkUid(const std::string& identity, std::int32_t date) {
  return BasicDate(date) + "-remark-" + identity + kSuffix;
}

std::optional<OwnEvent> ParseOwnUid(const std::string& identity, const std::string& uid) {
  const std::string tail = "-" + identity + kSuffix;
  if (uid.size() <= tail.size() || uid.compare(uid.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  const std::string head = uid.substr(0, uid.size() - tail.size());
  // "YYYYMMDDTHHMM" or "YYYYMMDD-remark", digits where digits stand.
  const bool line = head.size() == 13 && head[8] == 'T';
  const bool remark = head.size() == 15 && head.compare(8, 7, "-remark") == 0;
  if (!line && !remark) return std::nullopt;
  for (std::size_t i = 0; i < (line ? 13u : 8u); ++i) {
    if (i != 8 && (head[i] < '0' || head[i] > '9')) return std::nullopt;
  }
  const auto number = [&head](std::size_t at, std::size_t digits) {
    return std::stoi(head.substr(at, digits));
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  OwnEvent event;
  if (line) {
    const int hour = number(9, 2), minute = number(11, 2);
    if (hour > 23 || (minute != 0 && minute != 30)) return std::nullopt;
    event.first_slot = hour * 2 + minute / 30 + 1;
  }
  event.date = quendaro::DAYNUM_OF(month, day, year);
  // DAYNUM_OF takes impossible dates such as 31 April onwards; only a date
  // that reads back the same is one of ours.
  if (event.date == 0 || quendaro::DAY_OF(event.date) != day ||
      quendaro::MONTH_OF(event.date) != month || quendaro::YEAR_OF(event.date) != year) {
    return std::nullopt;
  }
  return event;
}

}  // namespace tools
