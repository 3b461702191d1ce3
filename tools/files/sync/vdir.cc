#include "tools/files/sync/vdir.h"

#include <algorithm>
#include <cerrno>

#include "platform/files/directory_walk.h"
#include "platform/files/error_text.h"
#include "storage/data_format.h"
#include "tools/files/sync/sync_state_file.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/set/text_digest.h"

namespace tools {

namespace {

// What is kept of an event's text: more than the remark's room, so that a
// cut is still seen and reported, but never a whole large file per event.
constexpr std::size_t kTextKept = 4 * storage::kRemarkLength;

// A file name for a UID: the characters a file system and a CalDAV server
// take without question, the rest as '_'.
std::string SafeName(const std::string& uid) {
  std::string name;
  for (char c : uid.substr(0, 200)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '@' || c == '.' || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "_");
  return name;
}

}  // namespace

std::string VdirFileName(const std::string& uid) { return SafeName(uid) + ".ics"; }

bool IsFileNameOf(const std::string& uid, const std::string& name) {
  if (uid.empty() || uid.size() > 200 || uid[0] == '.' || name.size() != uid.size() + 4 ||
      name.compare(0, uid.size(), uid) != 0 || name.compare(uid.size(), 4, ".ics") != 0) {
    return name == VdirFileName(uid);
  }
  for (const char c : uid) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '@' || c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

namespace {

std::uint64_t LookOf(std::uint64_t size, std::int64_t mtime_ns, std::uint64_t inode) {
  const std::uint64_t parts[3] = {size, static_cast<std::uint64_t>(mtime_ns), inode};
  return TextDigest(std::string_view(reinterpret_cast<const char*>(parts), sizeof parts));
}

constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);

}  // namespace

void Vdir::List(std::size_t expected, std::string* why) {
  std::vector<Listed>().swap(listed_);  // (let go, not only emptied)
  listed_.reserve(expected + expected / 32 + 64);
  // A vdir of many more files than the state expects (the state lost,
  // another calendar's vdir) is counted first, so that its listing is
  // made once at its size, not grown by doubling: gone over again only
  // when the room made runs out.
  bool counted = false;
  int error = 0;
  for (;;) {
    listed_.clear();
    bool room = true;
    error = platform::WalkDirectory(
        path_, ".ics",
        [&](const platform::DirectoryEntry& f) {
          if (listed_.size() == listed_.capacity() && !counted) {
            room = false;
            return false;
          }
          listed_.push_back({TextDigest(f.name), LookOf(f.size, f.mtime_ns, f.inode)});
          return true;
        },
        &hidden_);
    if (room || error != 0) break;
    std::size_t count = 0;
    error = platform::WalkDirectory(path_, ".ics", [&count](const platform::DirectoryEntry&) {
      ++count;
      return true;
    });
    if (error != 0) break;
    std::vector<Listed>().swap(listed_);  // (let go, not only emptied)
    listed_.reserve(count + count / 32 + 64);
    counted = true;
  }
  listed_once_ = true;
  claims_ended_ = false;
  std::vector<std::uint64_t>().swap(names_);  // (let go, not only emptied)
  std::vector<std::uint64_t>().swap(matched_);  // (let go, not only emptied)
  all_matched_ = false;
  unlisted_claims_ = 0;
  if (error != 0) {
    *why = "cannot read the vdir " + path_ + ": " + platform::ErrnoText(error);
    listed_.clear();
    return;
  }
  std::sort(listed_.begin(), listed_.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  marks_.assign(listed_.size(), 0);
  // About two digests a bucket.
  bucket_shift_ = 64;
  while (bucket_shift_ > 44 && (std::size_t{1} << (64 - bucket_shift_)) < listed_.size() / 2) {
    --bucket_shift_;
  }
  buckets_.assign((std::size_t{1} << (64 - bucket_shift_)) + 1, 0);
  for (const Listed& l : listed_) ++buckets_[(bucket_shift_ == 64 ? 0 : l.name >> bucket_shift_) + 1];
  for (std::size_t i = 1; i < buckets_.size(); ++i) buckets_[i] += buckets_[i - 1];
  // Two names of one digest: neither is ever taken as unchanged (both are
  // read).
  for (std::size_t i = 1; i < listed_.size(); ++i) {
    if (listed_[i].name == listed_[i - 1].name) marks_[i] = marks_[i - 1] = kAmbiguous;
  }
}

std::size_t Vdir::Find(std::uint64_t name) const {
  // The listing as List made it, or once the claims are ended, its names.
  const std::size_t size = claims_ended_ ? names_.size() : listed_.size();
  if (size == 0) return kNotListed;
  const auto key = [this](std::size_t i) { return claims_ended_ ? names_[i] : listed_[i].name; };
  const std::size_t bucket = bucket_shift_ == 64 ? 0 : name >> bucket_shift_;
  std::size_t first = buckets_[bucket];
  std::size_t end = buckets_[bucket + 1];
  while (first < end) {
    const std::size_t middle = first + (end - first) / 2;
    if (key(middle) < name) {
      first = middle + 1;
    } else {
      end = middle;
    }
  }
  return first < buckets_[bucket + 1] && key(first) == name ? first : kNotListed;
}

void Vdir::Claim(const SyncEntry& e, bool reread) {
  if (e.name.empty() || claims_ended_) return;
  const std::size_t at = Find(TextDigest(e.name));
  if (at == kNotListed) {
    ++unlisted_claims_;
    return;
  }
  const bool same = listed_[at].look == LookOf(e.size, e.mtime_ns, e.inode) && !reread;
  marks_[at] |= same ? kMatched : kDiffers;
}

void Vdir::EndClaims() {
  all_matched_ = std::all_of(marks_.begin(), marks_.end(),
                             [](std::uint8_t m) { return m == kMatched; });
  // From here on only the names are asked of, and which files are
  // unchanged: when some are not (files are read, and kept, from now on),
  // the digests of both are kept rather than the whole listing (8 bytes a
  // file, and 8 more for each file unchanged).
  if (all_matched_) return;
  matched_.reserve(static_cast<std::size_t>(
      std::count(marks_.begin(), marks_.end(), kMatched)));
  names_.reserve(listed_.size());
  for (std::size_t i = 0; i < listed_.size(); ++i) {
    names_.push_back(listed_[i].name);
    if (marks_[i] == kMatched) matched_.push_back(listed_[i].name);
  }
  std::vector<Listed>().swap(listed_);  // (let go, not only emptied)
  std::vector<std::uint8_t>().swap(marks_);  // (let go, not only emptied)
  claims_ended_ = true;
}

bool Vdir::Matched(std::uint64_t name) const {
  if (claims_ended_) return std::binary_search(matched_.begin(), matched_.end(), name);
  const std::size_t at = Find(name);
  return at != kNotListed && marks_[at] == kMatched;
}

bool Vdir::Unchanged(const SyncEntry& e) const {
  if (e.name.empty()) return false;
  // Every file listed unchanged and every entry's file listed: so is this
  // one's.
  if (all_matched_ && unlisted_claims_ == 0) return true;
  return Matched(TextDigest(e.name));
}

int Vdir::ReadChanged(const std::function<void(const RemoteFile& file)>& take,
                      std::string* why) {
  // Every file listed is as the state has it: the directory is not walked
  // again (a file that came since is found by the next sync).
  if (all_matched_) return 0;
  int count = 0;
  const int error = platform::WalkDirectory(path_, ".ics", [&](const platform::DirectoryEntry& e) {
    // (A file that came after the first walk is read too.)
    if (Matched(TextDigest(e.name))) return true;
    RemoteFile f;
    f.entry = e;
    Read(&f);
    take(f);
    ++count;
    return true;
  });
  if (error != 0) {
    *why = "cannot read the vdir " + path_ + ": " + platform::ErrnoText(error);
    return 0;
  }
  return count;
}

std::size_t Vdir::Unmatched() const {
  return claims_ended_ ? names_.size() - matched_.size() : 0;
}

void Vdir::ForgetListing() {
  std::vector<Listed>().swap(listed_);
  std::vector<std::uint8_t>().swap(marks_);
  std::vector<std::uint64_t>().swap(names_);
  std::vector<std::uint64_t>().swap(matched_);
  std::vector<std::uint32_t>().swap(buckets_);
  made_ = {};
  bucket_shift_ = 64;
}

bool Vdir::InUse(const std::string& name) const {
  const std::uint64_t digest = TextDigest(name);
  return Find(digest) != kNotListed || made_.count(digest) > 0;
}

void Vdir::Read(RemoteFile* file) const {
  RemoteFile& f = *file;
  f.read = true;
  f.item = std::make_unique<RemoteItem>();
  std::string content;
  // A file larger than an item can be is refused by the size the listing
  // gave, before a byte of it is read (and by its bytes, should it grow).
  const int error = f.entry.size > kIcsMaxFileSize
                        ? EFBIG
                        : platform::ReadSmallFile(path_ + "/" + f.entry.name, kIcsMaxFileSize,
                                                  &content);
  if (error == 0) {
    f.digest = TextDigest(content);
    RemoteItem& item = *f.item;
    item.understood = ReadVdirItem(content, &item.event, &item.problem,
                                   window_.first != 0 ? &window_ : nullptr);
    if (item.understood && item.event.uid.size() > kStateTextMax) {
      item.understood = false;
      item.problem = "its UID is longer than " + std::to_string(kStateTextMax) + " bytes";
    }
    if (item.event.text.size() > kTextKept) item.event.text.resize(kTextKept);
    for (VdirOccurrence& o : item.event.occurrences) {
      if (o.text.size() > kTextKept) o.text.resize(kTextKept);
    }
  } else {
    f.item->problem = error == EFBIG
                          ? "it is larger than " + std::to_string(kIcsMaxFileSize >> 20) + " MiB"
                          : "it cannot be read: " + platform::ErrnoText(error);
  }
}

bool Vdir::Bytes(const std::string& name, std::string* content) const {
  return platform::ReadSmallFile(path_ + "/" + name, kIcsMaxFileSize, content) == 0;
}

std::string Vdir::Name(const std::string& uid) {
  const std::string base = SafeName(uid);
  std::string name = base + ".ics";
  for (int n = 2; InUse(name); ++n) name = base + "-" + std::to_string(n) + ".ics";
  constexpr std::string_view kOwn = "@quendaro";
  // (A name made of another UID has a '_' for each character that cannot
  // be in a name, or a number before ".ics".)
  const bool own = base == uid && uid.find('_') == std::string::npos && uid.size() > kOwn.size() &&
                   uid.compare(uid.size() - kOwn.size(), kOwn.size(), kOwn) == 0 &&
                   name == base + ".ics";
  if (!own) made_.insert(TextDigest(name));
  return name;
}

bool Vdir::Write(const std::vector<platform::NamedContent>& batch, std::string* why) {
  std::string failed;
  if (const int error = platform::ReplaceManyInDirectory(path_, batch, &failed); error != 0) {
    *why = "cannot write " + (failed.empty() ? "the vdir " + path_ : path_ + "/" + failed) +
           ": " + platform::ErrnoText(error);
    return false;
  }
  return true;
}

bool Vdir::Remove(const std::string& name, std::string* why) {
  if (const int error = platform::RemoveFromDirectory(path_, name); error != 0) {
    *why = "cannot remove " + path_ + "/" + name + ": " + platform::ErrnoText(error);
    return false;
  }
  return true;
}

bool Vdir::Flush(std::string* why) {
  if (const int error = platform::SyncDirectory(path_); error != 0) {
    *why = "cannot force " + path_ + " to disk: " + platform::ErrnoText(error);
    return false;
  }
  return true;
}

void Vdir::Look(SyncEntry* entry) const {
  platform::DirectoryEntry stat;
  if (platform::StatFile(path_, entry->name, &stat) == 0) {
    entry->size = stat.size;
    entry->mtime_ns = stat.mtime_ns;
    entry->inode = stat.inode;
  }
}

void Vdir::RemoveLeftovers() {
  if (!listed_once_ || hidden_) platform::RemoveLeftovers(path_);
}

}  // namespace tools
