#pragma once
// A disk that fails on purpose: FaultInjectingFileServices wraps any
// FileServices (the memory disk or the real one) and makes chosen calls fail
// as a failing disk does: disk full, an input/output error, a short write, a
// commit that does not reach the disk.
//
// Failures are the DOS error numbers of platform/files/dos_errors.h, as from
// the real services: 29 a write or commit that did not reach the disk, 30 a
// read that failed, 31 any other call that failed, 39 no room left on the disk.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/file_services.h"

namespace platform {

// The calls of the file services, as a fault plan names them.
enum class FileCall {
  kOpen,
  kCreate,
  kReadAt,
  kWriteAt,
  kSize,
  kCommit,
  kClose,
  kDelete,
  kTruncate,
};
inline constexpr int kFileCallKinds = 9;
const char* FileCallName(FileCall call);

enum class Fault {
  kDiskFull,    // a write stores nothing: error 39
  kShortWrite,  // a write stores its first half: error 39, bytes tells how much
  kIoError,     // the call does nothing: 29 (write, commit), 30 (read), 31 (others)
  kLostCommit,  // a commit reports error 29 and its data is not made durable
};
const char* FaultName(Fault fault);

struct FaultPlan {
  FaultPlan(FileCall call, int nth, Fault fault, bool sticky = false, std::string path_suffix = "")
      : call(call), nth(nth), fault(fault), sticky(sticky), path_suffix(std::move(path_suffix)) {}

  FileCall call;
  int nth;  // the first failing call of that kind, 1-based,
            // counted from the moment the plan is armed
  Fault fault;
  bool sticky;              // every later call of that kind fails too (a full disk)
  std::string path_suffix;  // only calls on a file whose path ends so ("": any)
  // Writes fail only where they would make the file longer, as on a real
  // full disk, which still lets a program overwrite what a file holds.
  bool growing_only = false;
};

class FaultInjectingFileServices : public FileServices {
 public:
  explicit FaultInjectingFileServices(FileServices& disk) : disk_(disk) {}

  // Arms a plan and restarts the call counts; Disarm lets every call pass.
  void Arm(const FaultPlan& plan);
  void Disarm();
  // How many calls of that kind (on matching files, when the plan names a
  // file) were made since the plan was armed, failed ones included.
  int calls(FileCall call) const { return calls_[static_cast<int>(call)]; }
  // How many calls the plan made fail.
  int faults() const { return faults_; }

  // The disk goes dead after `calls` more calls of any kind: every call
  // after them fails with error 31 and reaches nothing, as when the power
  // is cut in the middle of an operation. Disarm revives the disk.
  void CutPowerAfter(int calls) { calls_before_cut_ = calls; }
  // Whether a call has met the dead disk.
  bool power_cut() const { return power_cut_; }

  DosError Open(const std::string& path, Access access, Sharing sharing,
                FileHandle* handle) override;
  DosError Create(const std::string& path, FileHandle* handle) override;
  IoResult ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  IoResult WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                   std::size_t size) override;
  DosError Size(FileHandle handle, std::uint64_t* size) override;
  DosError Truncate(FileHandle handle, std::uint64_t size) override;
  DosError Commit(FileHandle handle) override;
  void StartWriteBack(FileHandle handle) override {
    if (!Dead()) disk_.StartWriteBack(handle);
  }
  DosError Close(FileHandle handle) override;
  DosError Delete(const std::string& path) override;
  bool Exists(const std::string& path) override { return disk_.Exists(path); }
  std::string FullPath(const std::string& name) override { return disk_.FullPath(name); }
  WriteHolder WriterOf(const std::string& path) override { return disk_.WriterOf(path); }
  DosError Rename(const std::string& from, const std::string& to) override {
    return disk_.Rename(from, to);
  }

 private:
  // Counts the call and tells which fault, if any, it must suffer.
  std::optional<Fault> Next(FileCall call, const std::string& path);
  // Whether the disk is dead for this call.
  bool Dead();
  std::string PathOf(FileHandle handle) const;

  FileServices& disk_;
  std::optional<FaultPlan> plan_;
  int calls_[kFileCallKinds] = {};
  int faults_ = 0;
  int calls_before_cut_ = -1;  // -1: no cut planned
  bool power_cut_ = false;
  std::map<FileHandle, std::string> paths_;
};

}  // namespace platform
