#pragma once
// The byte layout of QUENDARO.JNL, the rollback journal of the file set. It
// exists only while a change of the set is being written: it holds the bytes
// that the change overwrites in QUENDARO.DAT, .MEM and .K01, as they were
// before, each file's length before the change, and checks of what the change
// writes. A start that finds it puts the old bytes back and cuts the files to
// their old lengths, unless the checks show the change on the disk whole, so
// that the set reads exactly as before the change that was cut off, or as
// after it. Integers are little-endian.
//
// File:
//   OFFSET  SIZE       CONTENT
//   0       24         header
//   24      20 + n     record, then the next record, up to the end of the file
//
// Header:
//   OFFSET SIZE FIELD      VALUE
//   0      u32  signature  0x4C4E4A51 (bytes "QJNL")
//   4      u16  version    2 (1: a journal of an earlier build, without
//                          witnesses; still undone)
//   6      u16  page size  512: no record holds more bytes than this
//   8      u64  salt       differs from one journal to the next
//   16     u32  check      CRC-32 of bytes 0-15
//   20     u32  reserved   0
//
// Record:
//   OFFSET SIZE FIELD   MEANING
//   0      u8   kind    1 old length: the file's length before the change (in `offset`)
//                       2 old bytes: the bytes at `offset` before the change follow
//                       3 new bytes: a page the change writes, at `offset`; there
//                         follow u32 its length and u32 the CRC-32 of its new bytes
//                       4 new length: the file's length after the change (`offset`)
//                       5 end: the change is wholly described (file and offset 0)
//                       6 witness: a page of the file, at `offset`, as it was
//                         before the change; there follow u32 its length and
//                         u32 the CRC-32 of those bytes
//   1      u8   file    0 QUENDARO.DAT, 1 QUENDARO.MEM, 2 QUENDARO.K01
//   2      u16  length  bytes that follow (kind 2: 1 to the page size; 3, 6: 8; else 0)
//   4      u64  offset  in the file, or a length (kinds 1 and 4)
//   12     u32  check   CRC-32 of the salt, bytes 0-11 and the bytes that follow
//   16     u32  reserved 0
//   20     n    bytes   the old bytes (kind 2), or length and CRC-32 (kind 3)
//
// The witnesses tie a journal to the files it was written for: when a file's
// old length goes to the journal, up to three of its pages that the round
// does not write (the first, the middle and the last whole page) go with it.
// Such a page holds the same bytes in a copy of the folder, and other bytes
// in nearly any other set; a page a later round writes has its old bytes in
// the journal to compare with instead. Nothing that names a disk (inode or
// device numbers) is used, so that a copied folder still recovers.
//
// A journal is applied only when it fits the files beside it: every old
// length at most the file's present size and the format's bound for that
// file, every offset inside it, every witness found. One that does not is
// set aside under another name and nothing is written.
//
// A file's old length comes before its old bytes, and both are on the disk
// before the file itself is written. The last round of writes of a change
// adds, before it writes in place, a new-bytes record for every page the
// change writes, each file's new length and the end record.
//
// The salt enters every record's check so that records of an earlier journal,
// left in the blocks or the tail of this one when a power cut lost their
// overwrite, never pass as records of this change.
//
// A journal whose header fails its check was never committed: nothing was
// written in place after it, and it is deleted. Otherwise the records are
// read up to the first that is short or fails its check (the end of what
// reached the disk). When the end record is among them and every page and
// length is found as the change left it, the change reached the disk whole
// (only the deletion of the journal was lost): the journal is deleted. Else
// every old-bytes record read is written back and each file is cut to its
// old length. Each region is saved at most once per change, from before its
// first write, so putting back what a later round had not yet overwritten is
// harmless.

#include <cstddef>
#include <cstdint>

namespace storage {

inline constexpr std::size_t kJournalHeaderSize = 24;
inline constexpr std::size_t kJournalRecordHeaderSize = 20;
inline constexpr std::uint32_t kJournalSignature = 0x4C4E4A51;
inline constexpr std::uint16_t kJournalVersion = 2;
inline constexpr std::uint16_t kJournalFirstVersion = 1;  // still read
inline constexpr std::size_t kJournalPageSize = 512;
inline constexpr int kJournalFiles = 3;  // the data, memo and key files

inline constexpr std::uint8_t kJournalLength = 1;
inline constexpr std::uint8_t kJournalBytes = 2;
inline constexpr std::uint8_t kJournalNewBytes = 3;
inline constexpr std::uint8_t kJournalNewLength = 4;
inline constexpr std::uint8_t kJournalEnd = 5;
inline constexpr std::uint8_t kJournalWitness = 6;
inline constexpr int kJournalWitnessesPerFile = 3;
inline constexpr std::size_t kJournalNewBytesSize = 8;

namespace journal_header {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kPageSize = 6;
inline constexpr std::size_t kSalt = 8;
inline constexpr std::size_t kCheck = 16;
inline constexpr std::size_t kReserved = 20;
}  // namespace journal_header
static_assert(journal_header::kReserved + 4 == kJournalHeaderSize);

namespace journal_record {
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kFile = 1;
inline constexpr std::size_t kLength = 2;
inline constexpr std::size_t kOffset = 4;
inline constexpr std::size_t kCheck = 12;
inline constexpr std::size_t kReserved = 16;
}  // namespace journal_record
static_assert(journal_record::kReserved + 4 == kJournalRecordHeaderSize);
static_assert(kJournalPageSize <= 0xFFFF);  // it fits a record's u16 length
static_assert(kJournalNewBytesSize == 4 + 4);

}  // namespace storage
