#include "tools/files/sync/vdir.h"

#include <cerrno>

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

int Vdir::List(const SyncState& last, std::vector<RemoteFile>* files, std::string* why) {
  std::vector<platform::DirectoryEntry> listed;
  if (const int error = platform::ListDirectory(path_, ".ics", &listed); error != 0) {
    *why = "cannot read the vdir " + path_ + ": " + platform::ErrnoText(error);
    return 0;
  }
  SyncEntriesByName known;
  for (const SyncEntry& e : last.entries) known.Add(e);
  known.Sort();
  int read = 0;
  for (platform::DirectoryEntry& entry : listed) {
    RemoteFile f;
    f.entry = std::move(entry);
    const SyncEntry* at = known.Find(f.entry.name);
    // A series' file is read again when its days are taken over other days.
    const bool window_moved = last.window_first != window_.first ||
                              last.window_last != window_.last;
    const bool series = at != nullptr && (at->kept_there || at->uid.find('\t') != std::string::npos);
    if (at != nullptr && at->size == f.entry.size && at->mtime_ns == f.entry.mtime_ns &&
        at->inode == f.entry.inode && !(series && window_moved)) {
      files->push_back(std::move(f));
      continue;
    }
    Read(&f);
    ++read;
    files->push_back(std::move(f));
  }
  for (const RemoteFile& f : *files) names_.insert(f.entry.name);
  return read;
}

void Vdir::Read(RemoteFile* file) const {
  RemoteFile& f = *file;
  f.read = true;
  f.item = std::make_unique<RemoteItem>();
  std::string content;
  const int error = platform::ReadSmallFile(path_ + "/" + f.entry.name, kIcsMaxFileSize, &content);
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
  for (int n = 2; names_.count(name); ++n) name = base + "-" + std::to_string(n) + ".ics";
  names_.insert(made_names_.emplace_back(name));
  return name;
}

bool Vdir::Write(const std::vector<platform::NamedContent>& batch, std::string* why) {
  std::string failed;
  if (const int error = platform::ReplaceManyInDirectory(path_, batch, &failed); error != 0) {
    *why = "cannot write " + path_ + "/" + failed + ": " + platform::ErrnoText(error);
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

void Vdir::RemoveLeftovers() { platform::RemoveLeftovers(path_); }

}  // namespace tools
