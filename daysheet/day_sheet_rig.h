#pragma once
// For the day sheet's tests: GET_QUENDARO on headless devices, with the keys
// going through the keyboard module's buffer as in the program, a memory disk
// holding a fresh file set, and a look at the screen each time the sheet
// reads a key (which slot is being edited, and the screen itself).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daysheet/get_quendaro.h"
#include "keyboard/buffered_keys.h"
#include "keyboard/machine.h"
#include "keyboard/module.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "screen/engine.h"
#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"

namespace daysheet::testing {

inline constexpr int kInRemarkBox = 0;
inline constexpr int kNowhere = -1;

// Where slot k's appointment line starts.
inline int SlotRow(int slot) { return 9 + (slot - 1) % 16; }
inline int SlotCol(int slot) { return 11 + 26 * ((slot - 1) / 16); }

// The field being edited, told by its highlight: a slot 1-48, kInRemarkBox or kNowhere.
inline int EditedField(const platform::CellBuffer& cells) {
  constexpr int kEditColour = 0x70;
  if (cells.at(3, 4).attr == kEditColour) return kInRemarkBox;
  for (int slot = 1; slot <= 48; ++slot) {
    if (cells.at(SlotRow(slot), SlotCol(slot)).attr == kEditColour) return slot;
  }
  return kNowhere;
}

// The key source the screen engine reads: it notes the screen before handing
// on each key, and can run a step of the test at a chosen read.
class WatchedKeys : public platform::KeySource {
 public:
  WatchedKeys(platform::KeySource& keys, const platform::CellBuffer& cells)
      : keys_(keys), cells_(cells) {}
  int ReadKey() override {
    Note();
    return keys_.ReadKey();
  }
  std::optional<int> TryReadKey() override {
    Note();
    return keys_.TryReadKey();
  }

  std::vector<int> fields;                  // EditedField at each read
  std::vector<platform::CellBuffer> screens;  // the screen at each read
  std::function<void(int read)> on_read;    // runs before read number `read` (from 0)

 private:
  void Note() {
    if (on_read) on_read(static_cast<int>(fields.size()));
    fields.push_back(EditedField(cells_));
    screens.push_back(cells_);
  }
  platform::KeySource& keys_;
  const platform::CellBuffer& cells_;
};

// Thrown by the rig's end of the run, which must not return.
struct RunEnded {};

// The clock time at which slot k is the nearest: the start of its half hour.
inline platform::LocalDateTime StartOfSlot(int slot) {
  const int minutes = (slot - 1) * 30;
  return {2026, 12, 21, minutes / 60, minutes % 60, 0, 0};
}

inline constexpr quendaro::LONG kMonday21Dec2026 = 82538;

struct Rig {
  Rig() {
    machine.set_restart([](std::uint16_t) { throw RunEnded{}; });
    file.Create();
  }

  // Opens the sheet for the day with the cursor on `slot`, then types `keys`.
  void Open(quendaro::LONG day, int slot, std::initializer_list<int> keys) {
    clock.Set(StartOfSlot(slot));
    typed.Push(keys);
    sheet.Call({day});
  }
  void Type(std::string_view text) { typed.Type(text); }

  // The day's record as the file holds it (read into the buffers); nullopt when absent.
  std::optional<storage::DAILY> Stored(quendaro::LONG day) {
    file.Clear();
    file.APP.DATE = day;
    file.Get();
    if (!file.Error().empty()) return std::nullopt;
    return file.APP;
  }
  std::size_t DataFileSize() const { return disk.Contents("/disk/QUENDARO.DAT").size(); }

  platform::CellBuffer cells;
  platform::RecordingDisplay display;
  platform::ScriptedKeys typed;
  platform::RecordingSpeaker speaker;
  platform::RecordingPrinter printer;
  platform::FixedClock clock{StartOfSlot(1)};
  quendaro::ThrowingFatalStop fatal;
  platform::InMemoryHelpFiles help_files;
  platform::MemoryFileServices disk;
  keyboard::Machine machine{cells, printer, typed};
  keyboard::BufferedKeys buffered{machine};
  WatchedKeys keys{buffered, cells};
  screen::Engine engine{screen::Devices{cells, display, keys, speaker, fatal, help_files}};
  keyboard::Module module{machine, fatal};
  storage::AppointmentFile file{disk, fatal, clock};
  int runs_ended = 0;
  platform::CellBuffer screen_at_end;  // the screen when the run was ended
  // The end of the run notes the screen and leaves the sheet by RunEnded.
  struct EndOfRun : quendaro::RunEnder {
    explicit EndOfRun(Rig& rig) : rig(rig) {}
    [[noreturn]] void EndRun() override {
      ++rig.runs_ended;
      rig.screen_at_end = rig.cells;
      throw RunEnded{};
    }
    Rig& rig;
  } end_of_run{*this};
  GetQuendaro sheet{Services{engine, file, clock, module, end_of_run}, fatal};
};

}  // namespace daysheet::testing
