#pragma once
// The three files of a set as the companion program reads them: a piece at
// a time, from the open file or from bytes in memory, never the whole file
// at once. A name that holds no regular file (a symbolic link, a FIFO, a
// directory, a device) is not opened at all: what a link points to is never
// read, and a FIFO cannot make a read wait.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "platform/files/path_kind.h"
#include "tools/files/set/file_set_image.h"

namespace tools {

class FileSource {
 public:
  virtual ~FileSource() = default;
  // False when the name holds no file (missing, or not a regular file).
  virtual bool present() const = 0;
  virtual std::uint64_t size() const = 0;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  virtual platform::IoResult Read(std::uint64_t offset, void* buffer, std::size_t size) = 0;
  // What stands at the name when it is not a regular file (else kRegular or
  // kMissing).
  virtual platform::PathKind kind() const = 0;
};

// A file's bytes in memory (tests, and the images other code builds).
class ImageSource : public FileSource {
 public:
  explicit ImageSource(const FileImage& image) : image_(image) {}
  bool present() const override { return image_.present; }
  std::uint64_t size() const override { return image_.bytes.size(); }
  platform::IoResult Read(std::uint64_t offset, void* buffer, std::size_t size) override;
  platform::PathKind kind() const override {
    return image_.present ? platform::PathKind::kRegular : platform::PathKind::kMissing;
  }

 private:
  const FileImage& image_;
};

// A file opened read-only, without a lock, for as long as the object lives.
class OpenedSource : public FileSource {
 public:
  explicit OpenedSource(platform::FileServices& files) : files_(files) {}
  ~OpenedSource() override;
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;

  // A missing file, or a name that holds no regular file, is no error: the
  // source is then not present (kind() says what is there). Any other
  // failure is.
  platform::DosError Open(const std::string& path);

  bool present() const override { return handle_ != platform::kNoFile; }
  std::uint64_t size() const override { return size_; }
  platform::IoResult Read(std::uint64_t offset, void* buffer, std::size_t size) override;
  platform::PathKind kind() const override { return kind_; }

 private:
  platform::FileServices& files_;
  platform::FileHandle handle_ = platform::kNoFile;
  std::uint64_t size_ = 0;
  platform::PathKind kind_ = platform::PathKind::kMissing;
};

// Another source read through a window of kWindow bytes: a small read
// that falls outside the window fills it from its own offset on, so that
// reads that go forward through the file (the remarks of slots read in
// order, the slots of days read in date order) cost one read of the file
// per window instead of one each. Larger reads go straight through.
class ReadAheadSource : public FileSource {
 public:
  static constexpr std::size_t kWindow = std::size_t{64} << 10;
  explicit ReadAheadSource(FileSource& from) : from_(from) {}
  bool present() const override { return from_.present(); }
  std::uint64_t size() const override { return from_.size(); }
  platform::IoResult Read(std::uint64_t offset, void* buffer, std::size_t size) override;
  platform::PathKind kind() const override { return from_.kind(); }

 private:
  FileSource& from_;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;  // the file offset of window_[0]
};

struct SetSources {
  FileSource* data = nullptr;
  FileSource* memo = nullptr;
  FileSource* key = nullptr;
  bool any_present() const { return data->present() || memo->present() || key->present(); }
  // Nothing at all stands at the three names.
  bool none_there() const {
    return data->kind() == platform::PathKind::kMissing &&
           memo->kind() == platform::PathKind::kMissing &&
           key->kind() == platform::PathKind::kMissing;
  }
};

// The set in `directory` opened for reading; on failure `failed` names the
// file that could not be opened.
class OpenedSet {
 public:
  explicit OpenedSet(platform::FileServices& files) : data_(files), memo_(files), key_(files) {}
  // `suffix` follows each name: ".new" opens QUENDARO.DAT.new and so on.
  platform::DosError Open(platform::FileServices& files, const std::string& directory,
                          std::string* failed, const std::string& suffix = "");
  SetSources sources() { return {&data_, &memo_, &key_}; }

 private:
  OpenedSource data_, memo_, key_;
};

// An image's three files as sources.
class ImageSet {
 public:
  explicit ImageSet(const FileSetImage& image)
      : data_(image.data), memo_(image.memo), key_(image.key) {}
  SetSources sources() { return {&data_, &memo_, &key_}; }

 private:
  ImageSource data_, memo_, key_;
};

}  // namespace tools
