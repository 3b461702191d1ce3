#include "tools/files/sync/sync_state_file.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "tools/files/set/event_uid.h"
#include "tools/files/sync/vdir.h"

namespace tools {

namespace {

constexpr char kHeading[] = "quendaro sync state 3";
constexpr std::uint8_t kPlaced = 1, kCarried = 2, kKeptThere = 4, kEditedHere = 8, kUidGiven = 16,
                       kNameGiven = 32, kNoFile = 64;
// Lines of the head are short; one longer than this is no head.
constexpr std::size_t kLineMax = 4 * kStateTextMax + 64;
constexpr std::size_t kChunk = 1 << 16;

std::int64_t DateOrder(std::int32_t date) {
  return date == 0 ? std::int64_t{1} << 40 : date;
}

template <typename T>
void Put(std::string* out, T value) {
  char bytes[sizeof(T)];
  auto v = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<char>(v & 0xff);
    v = static_cast<decltype(v)>(v >> 8);
  }
  out->append(bytes, sizeof(T));
}

template <typename T>
T Get(const unsigned char* bytes) {
  std::make_unsigned_t<T> v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<decltype(v)>(v << 8 | bytes[i]);
  return static_cast<T>(v);
}

void AppendRecord(const SyncEntry& e, const std::string& identity, std::string* out) {
  const bool own_uid = e.date != 0 && e.uid == OwnUidAt(identity, e.date, e.slot);
  const bool no_file = e.name.empty();
  const bool own_name = !no_file && IsFileNameOf(e.uid, e.name);
  std::uint8_t flags = (e.placed ? kPlaced : 0) | (e.carried ? kCarried : 0) |
                       (e.kept_there ? kKeptThere : 0) | (e.edited_here ? kEditedHere : 0);
  if (!own_uid) flags |= kUidGiven;
  if (no_file) flags |= kNoFile;
  if (!no_file && !own_name) flags |= kNameGiven;
  Put<std::uint8_t>(out, flags);
  Put<std::int32_t>(out, e.date);
  Put<std::uint8_t>(out, static_cast<std::uint8_t>(e.slot));
  Put<std::uint64_t>(out, e.local_digest);
  Put<std::uint64_t>(out, e.size);
  Put<std::int64_t>(out, e.mtime_ns);
  Put<std::uint64_t>(out, e.inode);
  Put<std::uint64_t>(out, e.remote_digest);
  for (const auto& [given, text] : {std::pair{!own_uid, &e.uid}, std::pair{!no_file && !own_name,
                                                                            &e.name}}) {
    if (!given) continue;
    Put<std::uint16_t>(out, static_cast<std::uint16_t>(text->size()));
    out->append(*text);
  }
}

// The identity of a state that records none (no item of it is the set's own).
std::string IdentityOf(const SyncState& state) {
  return state.identity.empty() ? std::string(16, '0') : state.identity;
}

std::string Head(const SyncState& state, std::size_t count) {
  return std::string(kHeading) + "\nvdir " + EscapeStateText(state.vdir) + "\nidentity " +
         IdentityOf(state) + "\nwindow " + std::to_string(state.window_first) + " " +
         std::to_string(state.window_last) + "\nitems " + std::to_string(count) + "\n";
}

std::string End(std::size_t count, std::uint64_t digest) {
  return "end " + std::to_string(count) + " " + FormatDigest(digest) + "\n";
}

bool Number(std::string_view text, std::uint64_t limit, std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool IsIdentity(std::string_view text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

enum class RecordFit { kWhole, kShort };

// The size of the record that `bytes` begin with: kShort when they do not
// hold it whole (`size` then the least it needs).
RecordFit RecordSize(std::string_view bytes, std::size_t* size) {
  *size = kStateRecordSize;
  if (bytes.size() < *size) return RecordFit::kShort;
  const auto flags = static_cast<std::uint8_t>(bytes[0]);
  for (const std::uint8_t given : {kUidGiven, kNameGiven}) {
    if (!(flags & given)) continue;
    if (bytes.size() < *size + 2) {
      *size += 2;
      return RecordFit::kShort;
    }
    *size += 2 + Get<std::uint16_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + *size);
    if (bytes.size() < *size) return RecordFit::kShort;
  }
  return RecordFit::kWhole;
}

// The entry of one whole record; empty when sound, else what is wrong.
std::string ParseRecord(std::string_view record, const std::string& identity, SyncEntry* e) {
  const auto* fixed = reinterpret_cast<const unsigned char*>(record.data());
  const std::uint8_t flags = fixed[0];
  if (flags >= 128 || (flags & kNoFile && flags & kNameGiven)) return "has unknown flags";
  e->placed = flags & kPlaced;
  e->carried = flags & kCarried;
  e->kept_there = flags & kKeptThere;
  e->edited_here = flags & kEditedHere;
  e->date = Get<std::int32_t>(fixed + 1);
  e->slot = fixed[5];
  e->local_digest = Get<std::uint64_t>(fixed + 6);
  e->size = Get<std::uint64_t>(fixed + 14);
  e->mtime_ns = Get<std::int64_t>(fixed + 22);
  e->inode = Get<std::uint64_t>(fixed + 30);
  e->remote_digest = Get<std::uint64_t>(fixed + 38);
  if (e->date < 0 || e->slot > 48) return "has no day number and slot 0-48";
  if (e->date == 0 && (e->placed || e->carried)) return "has no day number";
  if (e->mtime_ns < 0) return "has no file time";
  std::size_t at = kStateRecordSize;
  const auto text = [&](std::string* out) {
    const std::size_t n = Get<std::uint16_t>(fixed + at);
    out->assign(record.data() + at + 2, n);
    at += 2 + n;
  };
  if (flags & kUidGiven) {
    text(&e->uid);
  } else if (e->date == 0) {
    return "has no UID";
  } else {
    e->uid = OwnUidAt(identity, e->date, e->slot);
  }
  if (e->uid.empty()) return "has no UID";
  if (flags & kNoFile) {
    e->name.clear();
  } else if (!(flags & kNameGiven)) {
    // (The set's own UIDs are their own file names.)
    if (flags & kUidGiven) {
      e->name = VdirFileName(e->uid);
    } else {
      e->name.assign(e->uid).append(".ics");
    }
  } else {
    text(&e->name);
    if (e->name.empty() || e->name.find('/') != std::string::npos ||
        e->name.find('\0') != std::string::npos || e->name == "." || e->name == "..") {
      return "has a file name that cannot be in the vdir";
    }
  }
  return "";
}

}  // namespace

bool IsStreamedSyncState(std::string_view lead) {
  const std::string heading = std::string(kHeading) + "\n";
  const std::size_t n = std::min(lead.size(), heading.size());
  return lead.substr(0, n) == std::string_view(heading).substr(0, n);
}

bool PlaceBefore(const SyncEntry& a, const SyncEntry& b) {
  return std::forward_as_tuple(DateOrder(a.date), a.slot, a.uid) <
         std::forward_as_tuple(DateOrder(b.date), b.slot, b.uid);
}

std::string OwnUidAt(const std::string& identity, std::int32_t date, int slot) {
  if (slot == 0) return RemarkUid(identity, date);
  std::string uid;
  uid.reserve(14 + identity.size() + 9);
  AppendLineUid(uid, identity, date, slot);
  return uid;
}

bool WriteSyncState(const SyncState& state, const std::function<bool(std::string_view)>& sink,
                    StateFingerprint* print) {
  std::vector<const SyncEntry*> order;
  order.reserve(state.entries.size());
  for (const SyncEntry& e : state.entries) order.push_back(&e);
  std::sort(order.begin(), order.end(),
            [](const SyncEntry* a, const SyncEntry* b) { return PlaceBefore(*a, *b); });
  return WriteSyncStateInOrder(
      state, order.size(),
      [&order](const EntryVisitor& visit) {
        for (const SyncEntry* e : order) {
          if (!visit(*e)) return false;
        }
        return true;
      },
      sink, print);
}

bool WriteSyncStateInOrder(const SyncState& head, std::uint64_t count, const EntrySource& each,
                           const std::function<bool(std::string_view)>& sink,
                           StateFingerprint* print) {
  StateFingerprint sum;
  const std::string identity = IdentityOf(head);
  std::string piece = Head(head, count);
  sum.Add(piece);
  std::string record;
  std::uint64_t given = 0;
  const bool whole = each([&](const SyncEntry& e) {
    record.clear();
    AppendRecord(e, identity, &record);
    sum.Add(record);
    piece += record;
    ++given;
    if (piece.size() >= kChunk) {
      if (!sink(piece)) return false;
      piece.clear();
    }
    return true;
  });
  if (!whole || given != count) return false;
  const std::string end = End(count, sum.digest);
  sum.Add(end);
  piece += end;
  if (!sink(piece)) return false;
  if (print != nullptr) *print = sum;
  return true;
}

void AppendStateRecord(const SyncEntry& e, const std::string& identity, std::string* out) {
  AppendRecord(e, identity, out);
}

bool TakeStateRecord(std::string_view bytes, std::size_t* at, const std::string& identity,
                     SyncEntry* e) {
  std::size_t size = 0;
  if (RecordSize(bytes.substr(*at), &size) != RecordFit::kWhole) return false;
  if (!ParseRecord(bytes.substr(*at, size), identity, e).empty()) return false;
  *at += size;
  return true;
}

StateFingerprint FingerprintOfState(const SyncState& state) {
  StateFingerprint print;
  WriteSyncState(state, [](std::string_view) { return true; }, &print);
  return print;
}

bool SyncStateReader::Fill(std::size_t n) {
  if (buffer_.size() - at_ >= n) return true;
  buffer_.erase(0, at_);
  at_ = 0;
  while (buffer_.size() < n) {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + std::max(kChunk, n - had));
    const long got = read_(buffer_.data() + had, buffer_.size() - had, &error_);
    buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) return false;
  }
  return true;
}

bool SyncStateReader::Line(std::string* line) {
  for (std::size_t looked = 0;;) {
    const std::size_t end = buffer_.find('\n', at_ + looked);
    if (end != std::string::npos) {
      line->assign(buffer_, at_, end - at_);
      at_ = end + 1;
      return true;
    }
    looked = buffer_.size() - at_;
    if (looked > kLineMax || !Fill(looked + 1)) return false;
  }
}

bool SyncStateReader::Take(void* out, std::size_t n) {
  if (!Fill(n)) return false;
  std::memcpy(out, buffer_.data() + at_, n);
  at_ += n;
  return true;
}

bool SyncStateReader::ReadHead(SyncState* state, std::string* problem) {
  std::string line, head;
  const auto fault = [&](int number, const std::string& what) {
    *problem = error_ != 0 ? "it cannot be read" : "line " + std::to_string(number) + ": " + what;
    return false;
  };
  if (!Line(&line) || line != kHeading) {
    return fault(1, "it does not begin with '" + std::string(kHeading) + "'");
  }
  head += line + "\n";
  if (!Line(&line) || line.rfind("vdir ", 0) != 0 ||
      !UnescapeStateText(line.substr(5), &state->vdir) || state->vdir.empty()) {
    return fault(2, "it does not name the vdir");
  }
  head += line + "\n";
  if (!Line(&line) || line.rfind("identity ", 0) != 0 || !IsIdentity(line.substr(9))) {
    return fault(3, "it does not name the set's identity");
  }
  identity_ = line.substr(9);
  state->identity = identity_;
  head += line + "\n";
  std::uint64_t first = 0, last = 0;
  const bool window = Line(&line) && line.rfind("window ", 0) == 0;
  const std::size_t gap = window ? line.find(' ', 7) : std::string::npos;
  if (gap == std::string::npos ||
      !Number(std::string_view(line).substr(7, gap - 7), 0x7fffffff, &first) ||
      !Number(std::string_view(line).substr(gap + 1), 0x7fffffff, &last) ||
      (first == 0) != (last == 0) || last < first) {
    return fault(4, "it does not name the days of the window");
  }
  state->window_first = static_cast<std::int32_t>(first);
  state->window_last = static_cast<std::int32_t>(last);
  head += line + "\n";
  if (!Line(&line) || line.rfind("items ", 0) != 0 ||
      !Number(std::string_view(line).substr(6), std::uint64_t{1} << 40, &count_)) {
    return fault(5, "it does not count its items");
  }
  head += line + "\n";
  // What the records can take: each at least its fixed part, at most that
  // and two strings of the longest; the end line after them.
  const std::uint64_t end_min = End(count_, 0).size();
  const std::uint64_t least = head.size() + count_ * kStateRecordSize + end_min;
  const std::uint64_t most = head.size() + count_ * (kStateRecordSize + 2 * (2 + kStateTextMax)) +
                             end_min;
  if (size_ < least || size_ > most) {
    *problem = "it is " + std::to_string(size_) + " bytes, too few or too many for its " +
               std::to_string(count_) + " items (cut short?)";
    return false;
  }
  print_.Add(head);
  digest_ = print_.digest;
  return true;
}

bool SyncStateReader::Next(SyncEntry* e, std::string* problem) {
  problem->clear();
  if (done_) return false;
  const std::string where = "item " + std::to_string(given_ + 1);
  const auto fault = [&](const std::string& what) {
    *problem = error_ != 0 ? "it cannot be read" : where + ": " + what;
    done_ = true;
    return false;
  };
  if (given_ == count_) {
    done_ = true;
    std::string line;
    const std::string expected = End(count_, print_.digest);
    if (!Line(&line) || line + "\n" != expected || Fill(1)) {
      *problem = error_ != 0 ? "it cannot be read"
                             : "'" + expected.substr(0, expected.size() - 1) +
                                   "' expected at its end (cut short or damaged)";
      return false;
    }
    print_.Add(expected);
    return false;
  }
  std::size_t size = 0;
  while (RecordSize(std::string_view(buffer_).substr(at_), &size) == RecordFit::kShort) {
    if (!Fill(size)) return fault("cut short");
  }
  const std::string_view record = std::string_view(buffer_).substr(at_, size);
  if (const std::string wrong = ParseRecord(record, identity_, e); !wrong.empty()) {
    return fault(wrong);
  }
  at_ += size;
  if (given_ > 0 && !PlaceBefore(last_, *e)) return fault("is out of place order");
  print_.Add(record);
  ++given_;
  last_ = *e;
  return true;
}

}  // namespace tools
