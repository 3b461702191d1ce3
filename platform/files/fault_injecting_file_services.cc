/*
 * Passes file calls on to disk_ and makes chosen ones fail, so that callers' error handling can be
 * tested. A call first asks Dead whether the simulated power is gone, then Next whether the armed
 * plan strikes, and otherwise reaches the real file. Both change counters, so each may be asked
 * only once per call. Open and Create record the path of each handle in paths_, which lets later
 * calls on a handle be matched against the plan's path suffix.
 */
#include "platform/files/fault_injecting_file_services.h"

#include <algorithm>
#include <iterator>

#include "platform/files/dos_errors.h"

namespace platform {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const char* FileCallName(FileCall call) {
  // Indexed by the enum's value, so the names must stay in the order of FileCall.
  static constexpr const char* kNames[kFileCallKinds] = {
      "Open", "Create", "ReadAt", "WriteAt", "Size", "Commit", "Close", "Delete", "Truncate"};
  return kNames[static_cast<int>(call)];
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kDiskFull:
      return "disk full";
    case Fault::kShortWrite:
      return "short write";
    case Fault::kIoError:
      return "I/O error";
    case Fault::kLostCommit:
      return "lost commit";
  }
  return "?";
}

void FaultInjectingFileServices::Arm(const FaultPlan& plan) {
  // Counting starts afresh, so the plan's `nth` is counted from here. This also drops a pending
  // power cut, which must therefore be set after arming.
  Disarm();
  plan_ = plan;
}

void FaultInjectingFileServices::Disarm() {
  plan_.reset();
  calls_before_cut_ = -1;
  power_cut_ = false;
  std::fill(std::begin(calls_), std::end(calls_), 0);
  faults_ = 0;
}

std::optional<Fault> FaultInjectingFileServices::Next(FileCall call, const std::string& path) {
  // While a plan is armed, calls on other paths are not even counted; without a plan every path
  // counts.
  if (plan_ && !EndsWith(path, plan_->path_suffix)) return std::nullopt;
  int count = ++calls_[static_cast<int>(call)];
  if (!plan_ || plan_->call != call) return std::nullopt;
  // Counting starts at 1: with `nth` 3 the third matching call fails, and with `sticky` the fourth
  // and later ones do too.
  if (count == plan_->nth || (plan_->sticky && count > plan_->nth)) {
    ++faults_;
    return plan_->fault;
  }
  return std::nullopt;
}

bool FaultInjectingFileServices::Dead() {
  // A negative count means no cut is planned. With 2, two calls pass, and the third and all after
  // it fail, since the count stays at 0.
  if (calls_before_cut_ < 0) return false;
  if (calls_before_cut_ == 0) return power_cut_ = true;
  --calls_before_cut_;
  return false;
}

std::string FaultInjectingFileServices::PathOf(FileHandle handle) const {
  auto it = paths_.find(handle);
  return it == paths_.end() ? std::string() : it->second;
}

DosError FaultInjectingFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                          FileHandle* handle) {
  // Once the power is gone Next is not asked, so dead calls do not appear in the counts.
  if (Dead() || Next(FileCall::kOpen, path)) {
    *handle = kNoFile;
    return PlainDosError(dos::kGeneralFailure);
  }
  DosError error = disk_.Open(path, access, sharing, handle);
  if (error.ok()) paths_[*handle] = path;
  return error;
}

DosError FaultInjectingFileServices::Create(const std::string& path, FileHandle* handle) {
  if (Dead()) {
    *handle = kNoFile;
    return PlainDosError(dos::kGeneralFailure);
  }
  if (std::optional<Fault> fault = Next(FileCall::kCreate, path)) {
    *handle = kNoFile;
    return PlainDosError(*fault == Fault::kDiskFull ? dos::kDiskFull : dos::kGeneralFailure);
  }
  DosError error = disk_.Create(path, handle);
  if (error.ok()) paths_[*handle] = path;
  return error;
}

IoResult FaultInjectingFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                            std::size_t size) {
  if (Dead()) return {PlainDosError(dos::kGeneralFailure), 0};
  if (Next(FileCall::kReadAt, PathOf(handle))) return {PlainDosError(dos::kReadFault), 0};
  return disk_.ReadAt(handle, offset, buffer, size);
}

IoResult FaultInjectingFileServices::WriteAt(FileHandle handle, std::uint64_t offset,
                                             const void* data, std::size_t size) {
  if (Dead()) return {PlainDosError(dos::kGeneralFailure), 0};
  std::optional<Fault> fault = Next(FileCall::kWriteAt, PathOf(handle));
  if (fault && plan_->growing_only) {
    // A full disk still lets a program overwrite what the file holds.
    std::uint64_t file_size = 0;
    // Asks disk_ directly, so this check is not counted as a Size call. In a file of 100 bytes, 40
    // bytes at offset 60 end at 100 and are let through; 41 bytes fail.
    if (disk_.Size(handle, &file_size).ok() && offset + size <= file_size) {
      // Next has already counted the fault, so that is taken back. The call itself stays counted:
      // without `sticky` the plan has had its turn.
      --faults_;
      fault.reset();
    }
  }
  if (!fault) return disk_.WriteAt(handle, offset, data, size);
  switch (*fault) {
    case Fault::kDiskFull:
      return {PlainDosError(dos::kDiskFull), 0};
    case Fault::kShortWrite: {
      std::size_t stored = 0;
      // Half the data really reaches the file: a write of 10 bytes stores 5 and reports disk full
      // with 5 bytes. A single byte halves to 0, and nothing is written.
      if (size / 2 > 0) stored = disk_.WriteAt(handle, offset, data, size / 2).bytes;
      return {PlainDosError(dos::kDiskFull), stored};
    }
    // On a write both mean the same: nothing is stored and a write fault is reported.
    case Fault::kIoError:
    case Fault::kLostCommit:
      break;
  }
  return {PlainDosError(dos::kWriteFault), 0};
}

DosError FaultInjectingFileServices::Size(FileHandle handle, std::uint64_t* size) {
  if (Dead() || Next(FileCall::kSize, PathOf(handle))) return PlainDosError(dos::kGeneralFailure);
  return disk_.Size(handle, size);
}

DosError FaultInjectingFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  if (Dead()) return PlainDosError(dos::kGeneralFailure);
  if (Next(FileCall::kTruncate, PathOf(handle))) return PlainDosError(dos::kGeneralFailure);
  return disk_.Truncate(handle, size);
}

DosError FaultInjectingFileServices::Commit(FileHandle handle) {
  if (Dead()) return PlainDosError(dos::kGeneralFailure);
  // An injected failure returns before disk_ is asked, so nothing is committed.
  if (std::optional<Fault> fault = Next(FileCall::kCommit, PathOf(handle))) {
    return PlainDosError(*fault == Fault::kDiskFull ? dos::kDiskFull : dos::kWriteFault);
  }
  return disk_.Commit(handle);
}

DosError FaultInjectingFileServices::Close(FileHandle handle) {
  if (Dead()) return PlainDosError(dos::kGeneralFailure);
  // Asked before the close, because the path is looked up by handle and forgotten below.
  std::optional<Fault> fault = Next(FileCall::kClose, PathOf(handle));
  // A failing close still gives the handle back, as close(2) does.
  DosError error = disk_.Close(handle);
  // Handle values may be used again, and a stale path would make the plan match the wrong file.
  paths_.erase(handle);
  return fault ? PlainDosError(dos::kGeneralFailure) : error;
}

DosError FaultInjectingFileServices::Delete(const std::string& path) {
  // A failed delete leaves the file in place.
  if (Dead() || Next(FileCall::kDelete, path)) return PlainDosError(dos::kGeneralFailure);
  return disk_.Delete(path);
}

}  // namespace platform
