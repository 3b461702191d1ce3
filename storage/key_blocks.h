#pragma once
// Block input and output on an open key file, and the fatal reports of the
// key file: a DOS error (the report names the file followed by " :" and the
// extended error) or a damaged tree (code 38).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/key_node.h"

namespace storage {

class KeyBlocks {
 public:
  KeyBlocks(platform::FileServices& files, quendaro::FatalStop& fatal, std::string full_name,
            platform::FileHandle handle)
      : files_(files), fatal_(fatal), full_name_(std::move(full_name)), handle_(handle) {}

  platform::FileHandle handle() const { return handle_; }
  const std::string& full_name() const { return full_name_; }

  // Reads `count` blocks from block n on. Returns the whole blocks that came
  // (fewer at the end of the file); a DOS error ends the program.
  std::size_t Read(std::uint32_t n, std::uint8_t* blocks, std::size_t count = 1);
  // Reads block n as a node: false when the block is not whole in the file
  // or counts more entries than a node holds.
  bool ReadNode(std::uint32_t n, KeyNode* node);
  // Writes `count` blocks from block n on; a DOS error ends the program.
  void Write(std::uint32_t n, const std::uint8_t* blocks, std::size_t count = 1);
  void Commit();
  // Closes the file; its handle is gone afterwards. Errors are not reported
  // (nothing waits to be written).
  void Close();

  // Runs before any fatal report, e.g. to remove a temporary file.
  void set_before_stop(std::function<void()> hook) { before_stop_ = std::move(hook); }

  // The tree is damaged: code 38 naming the key file.
  [[noreturn]] void Damaged();
  // Code `code` naming the key file, without a DOS error.
  [[noreturn]] void Stop(int code);
  // A failed DOS call on `name` (the key file when empty).
  [[noreturn]] void DosFailure(const platform::DosError& error, const std::string& name = "");

 private:
  platform::FileServices& files_;
  quendaro::FatalStop& fatal_;
  std::string full_name_;
  platform::FileHandle handle_;
  std::function<void()> before_stop_;
};

}  // namespace storage
