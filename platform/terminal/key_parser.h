#pragma once
// Turns the bytes a terminal sends into the program's key codes.
//
// Pure and incremental: Add takes bytes as they arrive (with the time they
// arrived), Timeout is called once Deadline has passed, Take hands out what
// was decoded. No I/O, no clock of its own.
//
//   ground --ESC--> escape --[--> CSI ... final --> dispatch --> ground
//                          --O--> SS3 [digits] final
//                          --P ]--> string until ST or BEL (replies; ESC P alone is Alt-P)
//                          --letter--> Alt-letter
//          --UTF-8 lead--> code point --> code-page-437 character or refused
//   escape alone until the deadline --> Esc
//   CSI 200~ ... CSI 201~: a paste; only characters come out of it
//
// An unknown sequence, or one cut short by the deadline or by a byte that
// cannot belong to it, is dropped whole: it never becomes typed characters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_sequences.h"

namespace platform {

struct KeyInput {
  enum class Kind : std::uint8_t {
    kKey,               // value: a key code
    kRefused,           // a typed character that code page 437 lacks: sound the tone
    kKittyFlags,        // reply CSI ? flags u; value: the flags
    kModifyOtherKeys,   // reply CSI > 4 ; level m; value: the level
    kCursorStyle,       // reply DCS 1 $ r Ps SP q ST; value: Ps
    kDeviceAttributes,  // reply CSI ? ... c, the last answer to the start-up queries
  };
  Kind kind;
  int value = 0;
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

class KeyParser {
 public:
  struct Options {
    bool linux_console = false;       // SS3 R/S/l are keypad keys; CSI 25~ etc. Shift-F keys
    bool erase_is_backspace = false;  // the tty's erase character is BS: BS is Backspace
  };

  // A lone ESC is Esc once this much time has passed without a following byte.
  static constexpr std::int64_t kEscapeTimeoutMs = 50;
  // A paste whose end marker never comes ends after this much silence.
  static constexpr std::int64_t kPasteTimeoutMs = 1000;
  // Characters beyond this many in one paste are dropped.
  static constexpr int kMaxPasteCharacters = 4096;

  KeyParser() = default;
  explicit KeyParser(Options options) : options_(options) {}

  // Bytes that arrived at now_ms. console_modifiers: on the Linux console the
  // Shift/Ctrl/Alt state read right after the bytes (kShift | kCtrl | kAlt of
  // key_sequences.h); it completes keys whose bytes carry no modifier.
  void Add(std::string_view bytes, std::int64_t now_ms, int console_modifiers = 0);

  // When Timeout should be called, or nothing while no sequence is open.
  std::optional<std::int64_t> Deadline() const;
  // Decides what is open at the deadline: a lone ESC becomes Esc; a sequence
  // cut short is dropped; a paste without its end marker ends.
  void Timeout(std::int64_t now_ms);

  // The decoded input since the last Take, in order.
  std::vector<KeyInput> Take();

  bool in_paste() const { return in_paste_; }

 private:
  void AddByte(unsigned char byte, int console_modifiers);
  void Ground(unsigned char byte, int console_modifiers);
  void DispatchEscape(int console_modifiers);
  void DispatchCsi(std::string_view body, int console_modifiers);
  void DispatchSs3(std::string_view body, int console_modifiers);
  void DispatchString();
  void NumberedKey(int code, int modifiers);
  void Named(KeyName name, int modifiers);
  void Character(char32_t code_point);
  void Key(int code);
  void Emit(KeyInput input);

  Options options_;
  std::string pending_;    // an open sequence (ESC ..., or a UTF-8 character)
  bool overflow_ = false;  // the open sequence grew too long: drop it at its end
  std::int64_t last_byte_ms_ = 0;
  bool in_paste_ = false;
  int paste_characters_ = 0;
  std::vector<KeyInput> out_;
};

}  // namespace platform
