// The streaming scan of a file set: QUENDARO.K01, its tree and entries.
#include "tools/files/set/file_set_scan_parts.h"

#include <optional>

#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/key_check.h"
#include "storage/key_format.h"
#include "storage/key_node.h"

namespace tools {
namespace scan_parts {

bool Scanner::ReadKeyBlock(std::uint32_t block, storage::KeyBlock* bytes) {
  const platform::IoResult got = sources_.key->Read(
      std::uint64_t{block} * storage::kKeyBlockSize, bytes->data(), storage::kKeyBlockSize);
  if (Failed(got.error, FileKind::kKey)) return false;
  return got.bytes == storage::kKeyBlockSize;
}

void Scanner::ScanKey() {
  FileSource& key = *sources_.key;
  if (NotAFile(key, FileKind::kKey)) return;
  if (!key.present()) {
    Problem(FileKind::kKey, "", "the file is missing (the calendar rebuilds it at start)");
    return;
  }
  const std::uint64_t blocks = key.size() / storage::kKeyBlockSize;
  if (blocks > std::uint64_t{kMostKeyBlocks} + 1) {
    Problem(FileKind::kKey, "",
            "the file holds " + std::to_string(blocks) + " blocks, more than a key of every day "
            "1801-2099 can need (" + std::to_string(kMostKeyBlocks) + "); it is not read");
    return;
  }
  const storage::KeyBlockReader read = [this](std::uint32_t block, storage::KeyBlock* bytes) {
    return ReadKeyBlock(block, bytes);
  };
  const std::vector<storage::KeyProblem> problems = storage::CheckKeyBlocks(key.size(), read);
  for (const storage::KeyProblem& p : problems) {
    Problem(FileKind::kKey, "block " + std::to_string(p.block), p.what);
  }
  if (!problems.empty() || !scan_.read_error.ok()) return;
  storage::KeyNode header;
  if (!ReadKeyBlock(0, &header.bytes())) return;
  scan_.key_blocks = GetU32(&header.bytes()[storage::key_header::kBlockCount]);
  key_sound_ = true;
  keyed_.assign(kDays, 0);
  // The tree is sound: walk its leaves from the leftmost one.
  std::uint32_t b = GetU32(&header.bytes()[storage::key_header::kRootBlock]);
  const int depth = GetU16(&header.bytes()[storage::key_header::kDepth]);
  storage::KeyNode node;
  for (int level = 1; level < depth; ++level) {
    if (!ReadKeyBlock(b, &node.bytes())) return;
    b = node.pointer(0);
  }
  for (std::uint32_t steps = 0; b != 0 && steps < scan_.key_blocks; ++steps) {
    if (!ReadKeyBlock(b, &node.bytes())) return;
    for (int e = 0; e < node.count(); ++e) {
      KeyEntry(storage::DateOfKeyValue(node.value(e)), node.pointer(e), b);
      ++scan_.key_entries;
    }
    b = node.next();
  }
  for (std::uint32_t n = 1; n <= scan_.slots; ++n) {
    const SlotFacts& f = scan_.slot_facts[n - 1];
    if (!f.record) continue;
    if (f.key_entries > 1) {
      Problem(FileKind::kData, SlotPlace(n),
              "the record has " + std::to_string(f.key_entries) + " key entries");
    } else if (f.key_entries == 0) {
      Problem(FileKind::kData, SlotPlace(n),
              "the record of " + IsoDate(f.date) + " has no key entry");
    }
  }
}

void Scanner::KeyEntry(std::int32_t date, std::uint32_t slot, std::uint32_t block) {
  const std::string where = "block " + std::to_string(block);
  if (slot == 0 || slot > scan_.slots || !scan_.slot_facts[slot - 1].record) {
    Problem(FileKind::kKey, where,
            "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                ", which holds no record");
    return;
  }
  SlotFacts& f = scan_.slot_facts[slot - 1];
  if (f.key_entries < 255) ++f.key_entries;
  if (f.date != date) {
    Problem(FileKind::kKey, where,
            "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                ", which holds " + IsoDate(f.date));
    return;
  }
  if (InRange(date)) keyed_[date - quendaro::kFirstDaynum] = slot;
}

}  // namespace scan_parts
}  // namespace tools
