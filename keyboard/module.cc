/*
 * Runs a service by finding its row in kServices, carrying out the row's operation on the Machine
 * and, for a function, turning bytes of the module image into a Value. Run decides what happens
 * and returns only a Result, a note of where the value lies; Fetch reads it afterwards. Both share
 * image_, so a numeric result lasts only until the next numeric function overwrites the result
 * cell.
 */
#include "keyboard/module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/error_codes.h"

namespace keyboard {

namespace {

constexpr std::uint8_t kTypeText = 0;
constexpr std::uint8_t kTypeShort = 1;
constexpr std::uint8_t kTypeLong = 2;
constexpr std::size_t kMaxText = 255;

// 0x3E - 0x1E = 32 bytes, the amount a wrapped tail has to be moved forward by.
constexpr int kBufferBytes = kBufferEnd - kBufferStart;
constexpr std::uint16_t kF1 = 0x3B00;

}  // namespace

// The machine and the fatal stop are held by reference, so both must outlive the module.
Module::Module(Machine& machine, quendaro::FatalStop& fatal)
    : machine_(machine), fatal_(fatal), image_(BuildModuleImage()) {}

std::optional<quendaro::Value> Module::Call(Service service,
                                            std::span<const quendaro::Value> arguments) {
  const std::size_t index = static_cast<std::size_t>(service);
  // Byte 16 of the 17-byte entry record is the parameter count, so the check follows the image and
  // not the ServiceEntry row.
  const int parameters = image_[kEntryTable + index * kEntrySize + 16];
  if (static_cast<int>(arguments.size()) != parameters) {
    fatal_.Stop(quendaro::ParameterCountError(parameters, static_cast<int>(arguments.size())));
  }
  // A restart leaves through JumpFar and never comes back here, so neither the flush nor the video
  // step follows it.
  const std::optional<Result> result = Run(kServices[index]);
  machine_.FlushPrinter();
  machine_.ExamineVideoMode();
  if (!result) return std::nullopt;
  return Fetch(*result);
}

Module::Result Module::ResultByte(std::uint8_t value) {
  image_[kResultCell] = value;
  return {kTypeShort, kResultCell, 1};
}

std::optional<Module::Result> Module::Run(const ServiceEntry& entry) {
  switch (entry.op) {
    case Op::kSetBits:
      machine_.Byte(entry.segment, entry.offset) |= static_cast<std::uint8_t>(entry.value);
      return std::nullopt;
    case Op::kClearBits:
      // The complement is computed as an int; the cast keeps its low byte, so 0x20 becomes the
      // mask 0xDF.
      machine_.Byte(entry.segment, entry.offset) &= static_cast<std::uint8_t>(~entry.value);
      return std::nullopt;
    case Op::kTestBits:
      // The comparison reduces any matching bit to 1: with SHIFT_CHK's mask 0x03, a flags byte of
      // 0x02 gives 1 and not 2.
      return ResultByte((machine_.Byte(entry.segment, entry.offset) & entry.value) != 0 ? 1 : 0);
    case Op::kStoreByte:
      machine_.Byte(entry.segment, entry.offset) = static_cast<std::uint8_t>(entry.value);
      return std::nullopt;
    case Op::kReadByte:
      return ResultByte(machine_.Byte(entry.segment, entry.offset));
    case Op::kPopHelp:
      // Interrupts off in the machine: the keyboard adds nothing meanwhile.
      machine_.SetWord(kBiosData, kBufferStart, kF1);
      // Only the low bytes of the pointers are written. Tail 0x20 less head 0x1E is two bytes, one
      // keystroke, so whatever was waiting is dropped.
      machine_.Byte(kBiosData, kBufferTail) = kBufferStart + 2;
      machine_.Byte(kBiosData, kBufferHead) = kBufferStart;
      return std::nullopt;
    case Op::kRestart: {
      // The flag has to be in memory before the jump, because nothing after the jump runs.
      machine_.SetWord(kBiosData, kResetFlag, entry.value);
      const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(image_[at] | image_[at + 1] << 8);
      };
      // The far address lies in the image as offset, then segment, so the segment is read from the
      // second word.
      machine_.JumpFar(word(kRestartAddress + 2), word(kRestartAddress));
    }
    case Op::kPrintScreen:
      machine_.PrintScreen();
      // The trailer goes out even when the print-screen status kept the screen from printing.
      for (const char byte : entry.trailer) machine_.PrintChar(static_cast<std::uint8_t>(byte));
      return std::nullopt;
    case Op::kKeyClear:
      while (machine_.KeyWaiting()) (void)machine_.ReadKeystroke();
      return std::nullopt;
    case Op::kTypematic:
      // The rate goes after a counted wait; the keyboard's answer is not read.
      machine_.Out(0x60, kSetTypematicRate);
      machine_.Out(0x60, static_cast<std::uint8_t>(entry.value));
      return std::nullopt;
    case Op::kLocksOff:
      machine_.Out(0x61, 0x80);  // keyboard clear
      machine_.Out(0x61, 0x60);  // keyboard enabled, speaker off
      // This clears the whole byte, Shift, Ctrl, Alt and Insert bits included; the keys-down byte
      // at 0018 is left alone.
      machine_.Byte(kBiosData, kFlags) = 0;
      return std::nullopt;
    case Op::kBiosDate:
      for (std::size_t i = 0; i < kDateSize; ++i) {
        image_[kDateBuffer + i] =
            machine_.Byte(kFirmware, static_cast<std::uint16_t>(kReleaseDate + i));
      }
      return Result{kTypeText, kDateBuffer, kDateSize};
    case Op::kKeyPeek: {
      // The keyboard interrupt has delivered what was typed before the count.
      machine_.TakeTypedKeys();
      // With head 0x3A and tail 0x20 the difference is -26; adding 32 gives 6 bytes, which is 3
      // keystrokes.
      int bytes = static_cast<std::int8_t>(machine_.Byte(kBiosData, kBufferTail) -
                                           machine_.Byte(kBiosData, kBufferHead));
      if (bytes < 0) bytes += kBufferBytes;
      return ResultByte(static_cast<std::uint8_t>(bytes >> 1));
    }
    case Op::kVersion:
      return Result{kTypeText, kVersionText, kModuleVersion.size()};
  }
  // Reached only by an op value outside the enumeration, since each case above returns or jumps
  // away.
  return std::nullopt;
}

quendaro::Value Module::Fetch(const Result& result) const {
  const std::uint8_t* at = image_.data() + result.offset;
  switch (result.type) {
    case kTypeText: {
      const std::size_t length = std::min(result.length, kMaxText);
      return std::string(reinterpret_cast<const char*>(at), length);
    }
    case kTypeShort:
      // The byte is unsigned, so a model byte of 0xFC comes out as 252.
      if (result.length == 1) return quendaro::SHORT{at[0]};
      return static_cast<quendaro::SHORT>(at[0] | at[1] << 8);
    case kTypeLong:
      // The top byte is widened to unsigned before the shift, because shifting it as an int could
      // run into the sign bit.
      return static_cast<quendaro::LONG>(static_cast<std::uint32_t>(at[0]) | at[1] << 8 |
                                         at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24);
    default: {
      double real;
      // Copied with memcpy because an offset in the image need not be aligned for a double.
      std::memcpy(&real, at, sizeof real);
      return real;
    }
  }
}

}  // namespace keyboard
