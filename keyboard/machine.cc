/*
 * Keeps a small PC in memory: a BIOS data area with the keyboard ring, the print screen status and
 * the top bytes of the firmware, all reached by segment and offset through Byte. Typed keys enter
 * the ring in TakeTypedKeys and leave it in ReadKeystroke, which share the head and tail words
 * kept in that area. Printed characters gather in spool_ until FlushPrinter sends them.
 */
#include "keyboard/machine.h"

#include <cstdlib>

#include "keyboard/keystroke.h"
#include "keyboard/services.h"

namespace keyboard {

namespace {

constexpr std::uint16_t kStartPointer = 0x0080;
constexpr std::uint16_t kEndPointer = 0x0082;
constexpr std::uint16_t kFirmwareTop = 0xFFF0;
constexpr std::uint8_t kPrintScreenBusy = 0x01;

// Moves on by one two-byte word and wraps at the end. Equal head and tail mean an empty ring, so
// one word always stays unused.
std::uint16_t Next(std::uint16_t pointer) {
  pointer = static_cast<std::uint16_t>(pointer + 2);
  return pointer >= kBufferEnd ? kBufferStart : pointer;
}

}  // namespace

Machine::Machine(platform::CellBuffer& screen, platform::Printer& printer,
                 platform::KeySource& typed, Firmware firmware)
    : screen_(screen), printer_(printer), typed_(typed) {
  SetWord(kBiosData, kBufferHead, kBufferStart);
  SetWord(kBiosData, kBufferTail, kBufferStart);
  SetWord(kBiosData, kStartPointer, kBufferStart);
  SetWord(kBiosData, kEndPointer, kBufferEnd);
  Byte(kBiosData, kVideoMode) = screen.monochrome ? 2 : 3;
  Byte(kBiosData, kEnhanced) = 0x10;  // a 101/102-key keyboard
  // F000:FFF0: JMP FAR F000:E05B, the power-on entry.
  const std::uint8_t jump[] = {0xEA, kRestartEntry & 0xFF, kRestartEntry >> 8, 0x00, 0xF0};
  for (std::size_t i = 0; i < sizeof jump; ++i) firmware_top_[i] = jump[i];
  // A date longer than eight characters is cut; a shorter one leaves the remaining bytes as they
  // are.
  for (std::size_t i = 0; i < 8 && i < firmware.release_date.size(); ++i) {
    Byte(kFirmware, static_cast<std::uint16_t>(kReleaseDate + i)) =
        static_cast<std::uint8_t>(firmware.release_date[i]);
  }
  Byte(kFirmware, kModelByte) = firmware.model;
}

std::uint8_t& Machine::Byte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == kBiosData && offset < bios_data_.size()) return bios_data_[offset];
  if (segment == kPrintScreenSegment && offset == 0) return print_screen_status_;
  if (segment == kFirmware && offset >= kFirmwareTop) return firmware_top_[offset - kFirmwareTop];
  // Every address comes from the service table: one outside the kept memory is
  // a fault of the module itself.
  std::abort();
}

std::uint16_t Machine::Word(std::uint16_t segment, std::uint16_t offset) {
  // Words are kept low byte first, as on the PC, so single bytes written through Byte read back
  // correctly as words.
  const std::uint8_t low = Byte(segment, offset);
  const std::uint8_t high = Byte(segment, static_cast<std::uint16_t>(offset + 1));
  return static_cast<std::uint16_t>(low | high << 8);
}

void Machine::SetWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Byte(segment, offset) = static_cast<std::uint8_t>(value & 0xFF);
  Byte(segment, static_cast<std::uint16_t>(offset + 1)) = static_cast<std::uint8_t>(value >> 8);
}

// ---- Keyboard buffer -----------------------------------------------------------

bool Machine::StoreKeystroke(std::uint16_t keystroke) {
  const std::uint16_t tail = Word(kBiosData, kBufferTail);
  // Moving the tail onto the head would make a full ring look empty, so the keystroke is refused
  // instead.
  if (Next(tail) == Word(kBiosData, kBufferHead)) return false;
  SetWord(kBiosData, tail, keystroke);
  SetWord(kBiosData, kBufferTail, Next(tail));
  return true;
}

void Machine::TakeTypedKeys() {
  // Only take a key from the keyboard when there is room for it, so that no
  // keystroke is lost to a full buffer.
  while (Next(Word(kBiosData, kBufferTail)) != Word(kBiosData, kBufferHead)) {
    const std::optional<int> key = typed_.TryReadKey();
    // The end of input merely stops the filling. Callers learn of it from ReadKeystroke, once the
    // ring is empty and its own ReadKey reports it.
    if (!key || *key == platform::kEndOfInput) return;
    if (const auto word = KeystrokeOf(*key)) StoreKeystroke(*word);
  }
}

bool Machine::KeyWaiting() {
  TakeTypedKeys();
  return Word(kBiosData, kBufferHead) != Word(kBiosData, kBufferTail);
}

std::optional<std::uint16_t> Machine::ReadKeystroke() {
  // Waits only while the ring is empty, so keys already stored are still delivered after the
  // keyboard is gone. A key without a word stores nothing, and the wait goes on.
  while (!KeyWaiting()) {
    const int key = typed_.ReadKey();
    if (key == platform::kEndOfInput) return std::nullopt;
    if (const auto word = KeystrokeOf(key)) StoreKeystroke(*word);
  }
  const std::uint16_t head = Word(kBiosData, kBufferHead);
  const std::uint16_t keystroke = Word(kBiosData, head);
  SetWord(kBiosData, kBufferHead, Next(head));
  return keystroke;
}

// ---- Printing ------------------------------------------------------------------

void Machine::PrintScreen() {
  std::uint8_t& status = Byte(kPrintScreenSegment, 0);
  // A busy byte set from elsewhere through Byte also turns printing off until it is changed.
  if (status == kPrintScreenBusy) return;
  status = kPrintScreenBusy;
  for (int row = 1; row <= platform::kRows; ++row) {
    for (const char ch : screen_.RowText(row)) PrintChar(static_cast<std::uint8_t>(ch));
    PrintChar('\r');
    PrintChar('\n');
  }
  status = 0;
}

void Machine::PrintChar(std::uint8_t byte) { spool_.push_back(static_cast<char>(byte)); }

void Machine::FlushPrinter() {
  // Without this an empty job would go to the printer.
  if (spool_.empty()) return;
  printer_.Send(spool_);
  spool_.clear();
}

// ---- Ports, display, firmware ----------------------------------------------------

void Machine::Out(std::uint8_t port, std::uint8_t value) {
  if (port == 0x60) {
    // Port 0x60 takes the rate in two writes: the command first, then the value. Whatever follows
    // the command is taken as the rate, even a byte equal to the command.
    if (command_pending_) {
      typematic_rate_ = value;
      command_pending_ = false;
    } else {
      command_pending_ = value == kSetTypematicRate;
    }
  } else if (port == 0x61) {
    port61_ = value;
  }
}

void Machine::ExamineVideoMode() {
  // Reads the mode back from memory, so a changed mode byte affects the screen only when this is
  // called.
  const std::uint8_t mode = Byte(kBiosData, kVideoMode);
  screen_.monochrome = mode == 2 || mode == 7;
}

void Machine::JumpFar(std::uint16_t segment, std::uint16_t offset) {
  if (segment == kFirmware && offset == kRestartEntry && restart_) {
    // The handler gets the reset flag and is expected not to return; if it does, the abort below
    // ends the program.
    restart_(Word(kBiosData, kResetFlag));
  }
  // A restart that came back, or a jump into code the machine does not have.
  std::abort();
}

}  // namespace keyboard
