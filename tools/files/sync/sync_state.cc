#include "tools/files/sync/sync_state.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <string_view>

namespace tools {

namespace {

constexpr char kHeading[] = "quendaro sync state 2";
// The form before the flags: its fourth field is 0 or 1, which reads the same.
constexpr char kFirstHeading[] = "quendaro sync state 1";
constexpr int kFields = 10;

}  // namespace

std::string EscapeStateText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "%09"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      case '%': out += "%25"; break;
      default: out += c;
    }
  }
  return out;
}

bool UnescapeStateText(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "09") {
      *out += '\t';
    } else if (code == "0A") {
      *out += '\n';
    } else if (code == "0D") {
      *out += '\r';
    } else if (code == "25") {
      *out += '%';
    } else {
      return false;
    }
    i += 2;
  }
  return true;
}

namespace {

bool Number(std::string_view text, std::uint64_t limit, std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = line.find(separator);
    parts.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return parts;
    line.remove_prefix(at + 1);
  }
}

// One item line; empty when it is sound, else what is wrong with it.
std::string ParseEntry(std::string_view line, SyncEntry* e) {
  const std::vector<std::string_view> f = Split(line, '\t');
  if (static_cast<int>(f.size()) != kFields) {
    return "has " + std::to_string(f.size()) + " fields, not " + std::to_string(kFields);
  }
  std::uint64_t date = 0, slot = 0, placed = 0, mtime = 0;
  if (!UnescapeStateText(f[0], &e->uid) || e->uid.empty()) return "has no UID";
  if (!Number(f[1], 0x7fffffff, &date)) return "has no day number";
  if (!Number(f[2], 48, &slot)) return "has no slot 0-48";
  if (!Number(f[3], 15, &placed)) return "has no flags 0-15 in its fourth field";
  // Day 0: an item of the vdir only that falls on no day of the calendar.
  if (date == 0 && (placed & 3) != 0) return "has no day number";
  if (!ParseDigest(f[4], &e->local_digest)) return "has no local digest";
  if (!UnescapeStateText(f[5], &e->name) || e->name.find('/') != std::string::npos ||
      e->name == "." || e->name == "..") {
    return "has a file name that cannot be in the vdir";
  }
  if (!Number(f[6], UINT64_MAX, &e->size) || !Number(f[7], INT64_MAX, &mtime) ||
      !Number(f[8], UINT64_MAX, &e->inode)) {
    return "has no file size, time and inode";
  }
  if (!ParseDigest(f[9], &e->remote_digest)) return "has no remote digest";
  e->date = static_cast<std::int32_t>(date);
  e->slot = static_cast<int>(slot);
  e->placed = (placed & 1) != 0;
  e->carried = (placed & 2) != 0;
  e->kept_there = (placed & 4) != 0;
  e->edited_here = (placed & 8) != 0;
  e->mtime_ns = static_cast<std::int64_t>(mtime);
  return "";
}

}  // namespace

std::string FormatDigest(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

bool ParseDigest(std::string_view text, std::uint64_t* value) {
  if (text.size() != 16) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    v = v << 4 | static_cast<std::uint64_t>(digit);
  }
  *value = v;
  return true;
}

bool CanBeginSyncState(std::string_view start) {
  for (const std::string_view heading : {std::string_view("quendaro sync state 3"),
                                         std::string_view(kHeading),
                                         std::string_view(kFirstHeading)}) {
    const std::string line = std::string(heading) + "\n";
    const std::size_t n = std::min(start.size(), line.size());
    if (start.substr(0, n) == std::string_view(line).substr(0, n)) return true;
  }
  return false;
}

std::string FormatSyncEntry(const SyncEntry& e) {
  std::string line;
  line += EscapeStateText(e.uid);
  line += '\t';
  line += std::to_string(e.date);
  line += '\t';
  line += std::to_string(e.slot);
  line += '\t';
  line += std::to_string((e.placed ? 1 : 0) + (e.carried ? 2 : 0) + (e.kept_there ? 4 : 0) +
                         (e.edited_here ? 8 : 0));
  line += '\t';
  line += FormatDigest(e.local_digest);
  line += '\t';
  line += EscapeStateText(e.name);
  line += '\t';
  line += std::to_string(e.size);
  line += '\t';
  line += std::to_string(e.mtime_ns);
  line += '\t';
  line += std::to_string(e.inode);
  line += '\t';
  line += FormatDigest(e.remote_digest);
  return line;
}

std::string ParseSyncEntry(std::string_view line, SyncEntry* entry) {
  return ParseEntry(line, entry);
}

bool FormatSyncStateLines(const SyncState& state,
                          const std::function<bool(std::string_view)>& sink) {
  if (!sink(std::string(kHeading) + "\n") || !sink("vdir " + EscapeStateText(state.vdir) + "\n")) {
    return false;
  }
  if (state.window_first != 0 &&
      !sink("window " + std::to_string(state.window_first) + " " +
            std::to_string(state.window_last) + "\n")) {
    return false;
  }
  std::string line;
  for (const SyncEntry& e : state.entries) {
    line = FormatSyncEntry(e);
    line += '\n';
    if (!sink(line)) return false;
  }
  return sink("end " + std::to_string(state.entries.size()) + "\n");
}

std::string FormatSyncState(const SyncState& state) {
  std::string out;
  FormatSyncStateLines(state, [&out](std::string_view line) {
    out += line;
    return true;
  });
  return out;
}

bool ParseSyncState(const std::string& text, SyncState* state, std::string* problem) {
  *state = {};
  if (text.empty() || text.back() != '\n') {
    *problem = "it does not end with a whole line (cut short?)";
    return false;
  }
  // The lines one after another, none held apart from the text.
  std::string_view rest(text);
  std::size_t number = 0;
  const auto next_line = [&rest, &number]() {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ++number;
    return line;
  };
  const std::string_view heading = next_line();
  if (heading != kHeading && heading != kFirstHeading) {
    *problem = "line 1: it does not begin with '" + std::string(kHeading) + "'";
    return false;
  }
  const std::string_view vdir = next_line();
  if (rest.empty() || vdir.substr(0, 5) != "vdir " || !UnescapeStateText(vdir.substr(5), &state->vdir) ||
      state->vdir.empty()) {
    *problem = "line 2: it does not name the vdir";
    return false;
  }
  std::string wrong;
  std::size_t wrong_line = 0;
  std::string_view last;
  std::size_t first_item_line = 3;
  for (bool first = true;; first = false) {
    const std::string_view line = next_line();
    if (first && !rest.empty() && line.substr(0, 7) == "window " &&
        line.find('\t') == std::string_view::npos) {
      const std::vector<std::string_view> f = Split(line.substr(7), ' ');
      std::uint64_t from = 0, to = 0;
      if (f.size() != 2 || !Number(f[0], 0x7fffffff, &from) || !Number(f[1], 0x7fffffff, &to) ||
          from == 0 || to < from) {
        *problem = "line 3: it does not name the days of the window";
        return false;
      }
      state->window_first = static_cast<std::int32_t>(from);
      state->window_last = static_cast<std::int32_t>(to);
      first_item_line = 4;
      continue;
    }
    if (rest.empty()) {
      last = line;
      break;
    }
    SyncEntry e;
    wrong = ParseEntry(line, &e);
    if (!wrong.empty()) {
      wrong_line = number;
      break;
    }
    state->entries.push_back(std::move(e));
  }
  // A UID on two lines: the first line where one comes again is told, as
  // it comes before any fault further on. (Each UID has one written form,
  // so the UIDs read are compared.)
  std::vector<std::uint32_t> by_uid(state->entries.size());
  for (std::size_t i = 0; i < by_uid.size(); ++i) by_uid[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(by_uid.begin(), by_uid.end(), [state](std::uint32_t a, std::uint32_t b) {
    return state->entries[a].uid < state->entries[b].uid;
  });
  std::size_t again = 0;  // the index of the earliest entry whose UID came before; 0: none
  for (std::size_t i = 1; i < by_uid.size(); ++i) {
    if (state->entries[by_uid[i]].uid == state->entries[by_uid[i - 1]].uid &&
        (again == 0 || by_uid[i] < again)) {
      again = by_uid[i];
    }
  }
  if (again != 0) {
    *problem = "line " + std::to_string(again + first_item_line) +
               ": the UID is on an earlier line too";
    state->entries.clear();
    return false;
  }
  if (!wrong.empty()) {
    *problem = "line " + std::to_string(wrong_line) + ": the item " + wrong;
    state->entries.clear();
    return false;
  }
  const std::string end = "end " + std::to_string(state->entries.size());
  if (last != end) {
    *problem = "line " + std::to_string(number) + ": '" + end +
               "' expected (the file is cut short or has lost lines)";
    state->entries.clear();
    return false;
  }
  return true;
}

}  // namespace tools
