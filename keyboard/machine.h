#pragma once
// The PC as the keyboard module sees it: the bytes of memory its services
// read and write, the BIOS keyboard, print-screen and printer services, the
// keyboard controller's ports 60h and 61h, and the firmware's restart entry.
//
// Memory kept (segment:offset), everything else is not part of the machine:
//   0040:0000-00FF  BIOS data area: keyboard flags 0017/0018, buffer head 001A
//                   and tail 001C, the 32-byte keyboard buffer 001E-003D, video
//                   mode 0049, reset flag 0072, buffer start 0080 and end 0082,
//                   enhanced-keyboard flags 0096
//   0050:0000       print-screen status: 0 ready, 1 off or running, 0xFF error
//   F000:FFF0-FFFF  firmware: the restart jump, release date FFF5-FFFC, model FFFE
//
// The keyboard buffer is the one the program reads its keys from: keystrokes
// typed on the real keyboard (the KeySource handed in) enter the buffer as the
// keyboard interrupt would put them there, and the program's key source reads
// them back out (BufferedKeys). So a service that changes the buffer changes
// the keys the program reads next.
//
// Printing: the bytes that the print-screen and print-character services send
// during one service call are spooled and go to the printer as one print job
// when the call ends (FlushPrinter).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cell_buffer.h"
#include "platform/devices.h"

namespace keyboard {

struct Firmware {
  std::uint8_t model = 0xFC;              // PC/AT class
  std::string_view release_date = "01/10/84";  // mm/dd/yy, 8 characters
};

class Machine {
 public:
  // The restart: the firmware's reset code runs and the program is gone. It
  // must not return.
  using Restart = std::function<void(std::uint16_t reset_flag)>;

  Machine(platform::CellBuffer& screen, platform::Printer& printer, platform::KeySource& typed,
          Firmware firmware = {});

  // ---- Memory --------------------------------------------------------------
  // A kept byte; an address outside the kept regions ends the process (a
  // service that reaches it is wrong).
  std::uint8_t& Byte(std::uint16_t segment, std::uint16_t offset);
  std::uint16_t Word(std::uint16_t segment, std::uint16_t offset);
  void SetWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

  // ---- BIOS keyboard service -----------------------------------------------
  // The keyboard interrupt: keystrokes typed so far (those the key source has
  // without waiting) go into the buffer while it has room (15 keystrokes).
  void TakeTypedKeys();
  // Puts one keystroke word at the tail; false (and nothing stored) when full.
  bool StoreKeystroke(std::uint16_t keystroke);
  // Is a keystroke waiting? Takes typed keys first.
  bool KeyWaiting();
  // The keystroke at the head, removed from the buffer. When none is waiting it
  // waits for the keyboard; nullopt when the keyboard is gone.
  std::optional<std::uint16_t> ReadKeystroke();

  // ---- BIOS print-screen and printer services -------------------------------
  // Unless the print-screen status says off or running, prints the 25 rows of
  // the text screen, each followed by carriage return and line feed.
  void PrintScreen();
  void PrintChar(std::uint8_t byte);
  // Sends what was spooled as one print job (nothing when nothing was spooled).
  void FlushPrinter();

  // ---- Ports and display ----------------------------------------------------
  void Out(std::uint8_t port, std::uint8_t value);
  // The keyboard's repeat rate byte, as last set by the set-typematic-rate command.
  std::uint8_t typematic_rate() const { return typematic_rate_; }
  std::uint8_t port61() const { return port61_; }
  // Shows the display in the video mode the BIOS byte names: black-and-white
  // for mode 2 (and the monochrome adapter's 7), colour otherwise.
  void ExamineVideoMode();

  // ---- Firmware -------------------------------------------------------------
  void set_restart(Restart restart) { restart_ = std::move(restart); }
  // Jumps to segment:offset; only the restart entry F000:E05B is code the
  // machine knows. Never returns.
  [[noreturn]] void JumpFar(std::uint16_t segment, std::uint16_t offset);

 private:
  platform::CellBuffer& screen_;
  platform::Printer& printer_;
  platform::KeySource& typed_;
  Restart restart_;

  std::array<std::uint8_t, 0x100> bios_data_{};
  std::uint8_t print_screen_status_ = 0;
  std::array<std::uint8_t, 0x10> firmware_top_{};

  bool command_pending_ = false;  // port 60h had the set-typematic-rate command
  std::uint8_t typematic_rate_ = 0x2C;
  std::uint8_t port61_ = 0x60;
  std::string spool_;
};

}  // namespace keyboard
