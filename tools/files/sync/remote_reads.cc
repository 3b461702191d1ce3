#include "tools/files/sync/remote_reads.h"

#include <algorithm>
#include <cerrno>

#include "tools/files/set/text_digest.h"

namespace tools {

namespace {

void Put(std::uint64_t value, std::string* out) {
  for (int i = 0; i < 8; ++i) *out += static_cast<char>(value >> (8 * i) & 0xff);
}
void PutText(const std::string& text, std::string* out) {
  Put(text.size(), out);
  *out += text;
}

// Takes back what Put and PutText wrote, from a buffer that grows from the
// scratch file as it is read.
class Taker {
 public:
  Taker(const platform::ScratchFile& file, const std::string& pending, std::uint64_t offset)
      : file_(file), pending_(pending), offset_(offset) {}
  bool Number(std::uint64_t* value) {
    unsigned char bytes[8];
    if (!Bytes(bytes, 8)) return false;
    *value = 0;
    for (int i = 7; i >= 0; --i) *value = *value << 8 | bytes[i];
    return true;
  }
  template <typename T>
  bool Value(T* value) {
    std::uint64_t n = 0;
    if (!Number(&n)) return false;
    *value = static_cast<T>(n);
    return true;
  }
  bool Text(std::string* text) {
    std::uint64_t n = 0;
    if (!Number(&n) || n > (std::uint64_t{1} << 30)) return false;
    text->resize(n);
    return Bytes(text->data(), n);
  }
  int error() const { return error_; }

 private:
  bool Bytes(void* out, std::size_t n) {
    char* to = static_cast<char*>(out);
    while (n > 0) {
      if (offset_ >= file_.size()) {
        // What is not yet in the scratch file.
        const std::uint64_t at = offset_ - file_.size();
        if (at + n > pending_.size()) return Fail(EIO);
        std::copy_n(pending_.data() + at, n, to);
        offset_ += n;
        return true;
      }
      const std::size_t room = static_cast<std::size_t>(
          std::min<std::uint64_t>(n, file_.size() - offset_));
      const long got = file_.ReadAt(offset_, to, room);
      if (got <= 0) return Fail(got < 0 ? static_cast<int>(-got) : EIO);
      offset_ += static_cast<std::uint64_t>(got);
      to += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  bool Fail(int error) {
    error_ = error;
    return false;
  }
  const platform::ScratchFile& file_;
  const std::string& pending_;
  std::uint64_t offset_;
  int error_ = 0;
};

std::string OccurrenceKey(const std::string& uid, const std::string& key) {
  return uid + "\t" + key;
}

}  // namespace

void RemoteReads::Add(const RemoteFile& f) {
  ++files_;
  if (!f.understood()) {
    unread_.emplace_back(f.entry.name, f.entry.name + " is left as it is: " +
                                           (f.item ? f.item->problem : std::string()));
    held_names_.insert(f.entry.name);
    return;
  }
  const std::uint64_t offset = file_.size() + pending_.size();
  const VdirEvent& ev = f.item->event;
  PutText(f.entry.name, &pending_);
  Put(f.entry.size, &pending_);
  Put(static_cast<std::uint64_t>(f.entry.mtime_ns), &pending_);
  Put(f.entry.inode, &pending_);
  Put(f.digest, &pending_);
  PutText(ev.uid, &pending_);
  Put(static_cast<std::uint64_t>(ev.date), &pending_);
  Put(static_cast<std::uint64_t>(ev.first_slot), &pending_);
  Put(static_cast<std::uint64_t>(ev.slot_count), &pending_);
  PutText(ev.text, &pending_);
  Put(ev.recurs ? 1 : 0, &pending_);
  Put(ev.occurrences.size(), &pending_);
  for (const VdirOccurrence& o : ev.occurrences) {
    PutText(o.key, &pending_);
    Put(static_cast<std::uint64_t>(o.date), &pending_);
    Put(static_cast<std::uint64_t>(o.first_slot), &pending_);
    Put(static_cast<std::uint64_t>(o.slot_count), &pending_);
    PutText(o.text, &pending_);
  }
  Put(ev.inexact.size(), &pending_);
  for (const std::string& why : ev.inexact) PutText(why, &pending_);
  if (pending_.size() >= (1 << 16) && error_ == 0) {
    error_ = file_.Open();
    if (error_ == 0) error_ = file_.Append(pending_);
    pending_.clear();
  }
  const auto place = [&](std::uint64_t uid, std::int32_t date, Kind kind) {
    Placed p;
    p.uid = uid;
    p.at = offset << 24 | static_cast<std::uint64_t>(date & 0x1ffff) << 7 | kind;
    placed_.push_back(p);
  };
  if (ev.recurs && by_occurrence_) {
    // A series: an item for each occurrence in the window, and one for
    // itself, which lands on no day.
    for (const VdirOccurrence& o : ev.occurrences) {
      place(TextDigest(OccurrenceKey(ev.uid, o.key)), o.date, kOccurrence);
    }
    place(TextDigest(ev.uid), 0, kSeries);
    return;
  }
  place(TextDigest(ev.uid), ev.date, kEvent);
}

void RemoteReads::EndAdds() {
  std::sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
    return a.uid != b.uid ? a.uid < b.uid : a.at < b.at;
  });
  std::sort(unread_.begin(), unread_.end());
}

std::pair<std::size_t, std::size_t> RemoteReads::Find(std::uint64_t uid) const {
  const auto range = std::equal_range(
      placed_.begin(), placed_.end(), Placed{uid, 0},
      [](const Placed& a, const Placed& b) { return a.uid < b.uid; });
  return {static_cast<std::size_t>(range.first - placed_.begin()),
          static_cast<std::size_t>(range.second - placed_.begin())};
}

bool RemoteReads::Load(std::uint64_t offset, RemoteFile* file) const {
  if (error_ != 0) return false;
  Taker take(file_, pending_, offset);
  RemoteFile& f = *file;
  f.read = true;
  f.item = std::make_unique<RemoteItem>();
  f.item->understood = true;
  VdirEvent& ev = f.item->event;
  std::uint64_t occurrences = 0, inexact = 0;
  bool whole = take.Text(&f.entry.name) && take.Value(&f.entry.size) &&
               take.Value(&f.entry.mtime_ns) && take.Value(&f.entry.inode) &&
               take.Value(&f.digest) && take.Text(&ev.uid) && take.Value(&ev.date) &&
               take.Value(&ev.first_slot) && take.Value(&ev.slot_count) && take.Text(&ev.text) &&
               take.Value(&ev.recurs) && take.Number(&occurrences) &&
               occurrences < (std::uint64_t{1} << 24);
  if (whole) ev.occurrences.resize(occurrences);
  for (std::size_t i = 0; whole && i < ev.occurrences.size(); ++i) {
    VdirOccurrence& o = ev.occurrences[i];
    whole = take.Text(&o.key) && take.Value(&o.date) && take.Value(&o.first_slot) &&
            take.Value(&o.slot_count) && take.Text(&o.text);
  }
  whole = whole && take.Number(&inexact) && inexact < (std::uint64_t{1} << 24);
  if (whole) ev.inexact.resize(inexact);
  for (std::size_t i = 0; whole && i < ev.inexact.size(); ++i) whole = take.Text(&ev.inexact[i]);
  if (!whole) {
    error_ = take.error() != 0 ? take.error() : EIO;
    return false;
  }
  return true;
}

bool RemoteReads::Matches(const RemoteFile& f, const Placed& p, const std::string& uid) {
  const std::string& own = f.item->event.uid;
  if (p.kind() != kOccurrence) return uid == own;
  if (uid.size() <= own.size() || uid.compare(0, own.size(), own) != 0 || uid[own.size()] != '\t') {
    return false;
  }
  const std::string_view key = std::string_view(uid).substr(own.size() + 1);
  for (const VdirOccurrence& o : f.item->event.occurrences) {
    if (o.key == key) return true;
  }
  return false;
}

void RemoteReads::Release() {
  std::vector<Placed>().swap(placed_);
  std::vector<std::pair<std::string, std::string>>().swap(unread_);
  held_names_.clear();
  cached_ = RemoteFile();
  cached_offset_ = ~std::uint64_t{0};
  std::string().swap(pending_);
}

bool RemoteReads::Has(const std::string& uid) const {
  const auto [first, last] = Find(TextDigest(uid));
  for (std::size_t i = first; i < last; ++i) {
    const Placed& p = placed_[i];
    if (cached_offset_ != p.offset()) {
      cached_offset_ = ~std::uint64_t{0};
      if (!Load(p.offset(), &cached_)) return true;  // (the run fails on error())
      cached_offset_ = p.offset();
    }
    if (Matches(cached_, p, uid)) return true;
  }
  return false;
}

}  // namespace tools
