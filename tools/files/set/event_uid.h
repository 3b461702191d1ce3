#pragma once
// The names other calendars know our events by.
//
// Every file set has an identity of its own: 16 hexadecimal digits (64
// random bits) kept in QUENDARO.SID beside the three files, made the first
// time something is exported or synced. An event's UID is that identity with
// the date and the half hour the event starts at, or "remark" for the day's
// remark:
//
//   20301224T0930-3f2a9c0d5e7b1146@quendaro     the line (or span) from 09:30
//   20301224-remark-3f2a9c0d5e7b1146@quendaro   the remark of that day
//
// So the same set always exports the same UIDs, and two sets never share
// one. A set whose directory cannot take the identity file (read-only) uses
// a digest of the directory's full path instead, and says so.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_services.h"

namespace tools {

inline constexpr char kSetIdentityName[] = "QUENDARO.SID";

struct SetIdentity {
  std::string digits;      // 16 lowercase hexadecimal digits
  bool from_path = false;  // no identity file could be made: a digest of the directory's path
  std::string problem;     // when not empty, no identity was found: why
};

// Reads the identity of the set in `directory` (the current directory when
// empty). When there is none and `may_create`, makes and stores one; when
// it cannot be stored, falls back to the path digest. A file that holds
// anything but one identity is a problem, and is never overwritten.
SetIdentity ReadSetIdentity(platform::FileServices& files, const std::string& directory,
                            bool may_create);

std::string LineUid(const std::string& identity, std::int32_t date, int first_slot);
// LineUid appended to `out`, without a text of its own.
void AppendLineUid(std::string& out, const std::string& identity, std::int32_t date,
                   int first_slot);
// "20301224" and its NUL into `text` (9 bytes), from a table for the days
// 1801-2099 and the day after (21000101).
void BasicDateInto(std::int32_t date, char* text);
std::string RemarkUid(const std::string& identity, std::int32_t date);

// What a UID of this set names; nothing for a UID of another set or calendar.
struct OwnEvent {
  std::int32_t date = 0;  // day number
  int first_slot = 0;     // 1-48, or 0 for the remark
  friend bool operator==(const OwnEvent&, const OwnEvent&) = default;
};
std::optional<OwnEvent> ParseOwnUid(const std::string& identity, const std::string& uid);

}  // namespace tools
