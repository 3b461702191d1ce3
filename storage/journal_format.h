#pragma once
// The byte layout of QUENDARO.JNL, the rollback journal of the file set. It
// exists only while a change of the set is being written: it holds the bytes
// that the change overwrites in QUENDARO.DAT, .MEM and .K01, as they were
// before, and each file's length before the change. A start that finds it
// puts those bytes back and cuts the files to their old lengths, so that the
// set reads exactly as before the change that was cut off. Integers are
// little-endian.
//
// File:
//   OFFSET  SIZE       CONTENT
//   0       24         header
//   24      20 + n     record, then the next record, up to the end of the file
//
// Header:
//   OFFSET SIZE FIELD      VALUE
//   0      u32  signature  0x4C4E4A51 (bytes "QJNL")
//   4      u16  version    1
//   6      u16  page size  512: no record holds more bytes than this
//   8      u64  salt       differs from one journal to the next
//   16     u32  check      CRC-32 of bytes 0-15
//   20     u32  reserved   0
//
// Record:
//   OFFSET SIZE FIELD   MEANING
//   0      u8   kind    1: the file's length before the change (in `offset`)
//                       2: the bytes at `offset` before the change follow
//   1      u8   file    0 QUENDARO.DAT, 1 QUENDARO.MEM, 2 QUENDARO.K01
//   2      u16  length  bytes that follow (kind 2: 1 to the page size; kind 1: 0)
//   4      u64  offset  in the file (kind 2), or the old length (kind 1)
//   12     u32  check   CRC-32 of the salt, bytes 0-11 and the bytes that follow
//   16     u32  reserved 0
//   20     n    bytes   the old bytes (kind 2)
//
// A file's length record comes before its first bytes record, and both are on
// the disk before the file itself is written. A journal whose header fails
// its check was never committed: nothing was written in place, and it is
// deleted. The records are read up to the first that is short or fails its
// check (the end of what reached the disk); every one before it is applied.
// A record that a later, committed one would overwrite again is harmless:
// each region is saved at most once per change, from before its first write.

#include <cstddef>
#include <cstdint>

namespace storage {

inline constexpr std::size_t kJournalHeaderSize = 24;
inline constexpr std::size_t kJournalRecordHeaderSize = 20;
inline constexpr std::uint32_t kJournalSignature = 0x4C4E4A51;
inline constexpr std::uint16_t kJournalVersion = 1;
inline constexpr std::size_t kJournalPageSize = 512;
inline constexpr int kJournalFiles = 3;  // the data, memo and key files

inline constexpr std::uint8_t kJournalLength = 1;
inline constexpr std::uint8_t kJournalBytes = 2;

namespace journal_header {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kPageSize = 6;
inline constexpr std::size_t kSalt = 8;
inline constexpr std::size_t kCheck = 16;
}  // namespace journal_header

namespace journal_record {
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kFile = 1;
inline constexpr std::size_t kLength = 2;
inline constexpr std::size_t kOffset = 4;
inline constexpr std::size_t kCheck = 12;
}  // namespace journal_record

}  // namespace storage
