#pragma once
// The screen engine: the stack of open screens, the fields and the field-input
// cycle, armed keys, the last key, the current colour, pictures and the help
// window. The procedures drive it through the operations below, named as the
// program names them (OPEN_SCREEN, FIELD_INPUT, ...).
//
// Open screens form a stack; the most recent is the current screen, and the
// fields, FIELD_INPUT and the help topic always refer to it. The armed keys,
// the insert mode, the last key and the current colour are program-wide.
//
// Field numbers: the grid fields, entry fields and text boxes of a screen are
// numbered 1, 2, ... in the order of its definition. In the field operations
// 0 means the field that the last FIELD_INPUT completed, and -n means that
// field's number + 16384 - n (so -16384 is that field itself).
//
// The keyboard: every key is read through the engine, which shows the cell
// buffer on the display first. When the key source reports kEndOfInput (the
// end of a key script, a closed terminal) the engine reads it as Ctrl-Esc
// (279), the key with which every loop of the program leaves without saving,
// so a run whose keyboard is gone unwinds and ends.
//
// A grid field starts on the element its variable names. An entry field and a
// text box start from what the field shows on the screen: DISPLAY_FIELDS puts the variable there, an edit completed
// by Enter stores it back, an edit completed by an armed key leaves the typing on
// the screen only (UPDATE_FIELDS takes it in), and coming back to the field goes
// on from that typing.
//
// Procedures built on quendaro::Procedure close their screens on return through
// screen::ScreenFrame (screen/procedure_frame.h); other code can use the
// ProcedureScreens guard below.
//
// A typical key loop:
//
//   screen::ProcedureScreens screens(engine);   // closes what this procedure opens
//   engine.OPEN_SCREEN(kScreen);
//   for (;;) {
//     engine.ARM_KEY();                          // disarm all
//     engine.ARM_KEY(key::kCtrlEsc);
//     engine.FIELD_INPUT();
//     if (engine.LAST_KEY() == key::kCtrlEsc) return;
//   }

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cell_buffer.h"
#include "platform/devices.h"
#include "platform/help_file.h"
#include "screen/key_codes.h"
#include "screen/screen_definition.h"
#include "shell/fatal.h"
#include "shell/values.h"

namespace screen {

inline constexpr int kToneHertz = 150;
inline constexpr int kToneMilliseconds = 160;
inline constexpr int kMaxArmedRanges = 16;

struct Devices {
  platform::CellBuffer& screen;
  platform::Display& display;
  platform::KeySource& keys;
  platform::Speaker& speaker;
  quendaro::FatalStop& fatal;
  platform::HelpFiles& help_files;
};

class Engine {
 public:
  explicit Engine(Devices devices);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- Screens ----------------------------------------------------------------
  // Opens and draws the screen; it becomes the current screen and belongs to
  // the running procedure (see ProcedureScreens). A full screen discards every
  // open window first; a window saves what lies under it. Field 1 becomes the
  // current field. The engine keeps a copy of the definition; its items must
  // outlive the open screen.
  void OPEN_SCREEN(const ScreenDefinition& definition);
  // Closes the screen if it is the current one (the same window over the same
  // items), putting back what lay under it; otherwise does nothing.
  void CLOSE_SCREEN(const ScreenDefinition& definition);
  // The number of open screens.
  int OpenScreens() const;

  // ---- Field input and keys ---------------------------------------------------
  // The user edits the current screen's fields until one completes going
  // forward; returns then (at once on a screen without fields). Fatal 58
  // without an open screen.
  void FIELD_INPUT();
  int LAST_KEY() const;
  // ARM_KEY() disarms every key; ARM_KEY(a) arms key a; ARM_KEY(a, b) arms the
  // range a..b (either order). A 17th range is ignored.
  void ARM_KEY(std::optional<int> first = std::nullopt, std::optional<int> last = std::nullopt);
  // Waits for one keystroke and sets the last key; F1 / Shift-F1 while a help
  // topic is current show the help window first and go on waiting.
  void WAIT_KEY();
  // Waits for one keystroke and sets the last key, F1 and Shift-F1 included:
  // for a box that has no help of its own (the day sheet's stop box), whatever
  // help topic is current.
  void WaitKeyWithoutHelp();
  // The warning tone, 150 Hz for 160 ms.
  void Tone();
  // The insert mode of the entry fields and text boxes (off at start; Ins switches it).
  bool InsertMode() const;

  // ---- Colour and direct output -----------------------------------------------
  // SET_COLOUR(fg, bg, border): current colour := (fg AND 15) + 0x80 when fg >= 16,
  // + bg * 16 (missing fg counts as 7, missing bg as 0); a border alone leaves the
  // current colour as it was and sets the display border; nothing at all resets
  // the current colour (every screen then uses its own colours).
  void SET_COLOUR(std::optional<int> foreground = std::nullopt,
                  std::optional<int> background = std::nullopt,
                  std::optional<int> border = std::nullopt);
  // The current colour, or nullopt when it is reset.
  std::optional<int> CurrentColour() const;
  // Blanks (the whole screen by default); in the current colour while it is set,
  // otherwise each cell keeps its colour. Screen coordinates, cut to the screen.
  void BLANK_AREA(int row = 1, int col = 1, int rows = platform::kRows,
                  int cols = platform::kCols);
  // Writes the value at row, column (through the picture if given); in the
  // current colour while it is set, otherwise each cell keeps its colour.
  void SHOW_TEXT(int row, int col, std::string_view text, Picture picture = Picture::kNone);
  void SHOW_TEXT(int row, int col, quendaro::REAL value, Picture picture = Picture::kNone);

  // ---- Fields -------------------------------------------------------------------
  // Makes the field current for the next FIELD_INPUT and cancels a pending advance.
  void SELECT_FIELD(int field);
  // No argument: all fields; one: that field; two: the range. For a field of a
  // repeat group they act on the element named by the group's index.
  // ERASE_FIELDS blanks the fields and sets their variables to blank / 0.
  void ERASE_FIELDS(std::optional<int> first = std::nullopt,
                    std::optional<int> last = std::nullopt);
  // Shows each field's variable in the field (through its picture).
  void DISPLAY_FIELDS(std::optional<int> first = std::nullopt,
                      std::optional<int> last = std::nullopt);
  // Takes the text now in each field into its variable.
  void UPDATE_FIELDS(std::optional<int> first = std::nullopt,
                     std::optional<int> last = std::nullopt);

  // ---- Display and picture fields (the value lives on the screen) ------------------
  // `item` is an item of an open screen's definition (by address; the most recent
  // screen holding it; an item of no open screen is ignored). Writing cuts or pads
  // the value to the field's width and writes it in the field's colour: a number
  // through the field's picture (plain decimal without one), a text as it stands
  // (PICTURE_TEXT formats one first); the empty text blanks the field. Within a
  // repeat group the group's index picks the element. Fatal 58 with no open screen.
  void Put(const Item& item, std::string_view text);
  void Put(const Item& item, quendaro::REAL number);
  // The characters now in the field, and for a picture field the value they show
  // (a blank two-digit field reads 0).
  std::string GetText(const Item& item) const;
  quendaro::REAL GetNumber(const Item& item) const;

  // ---- Help and pictures ----------------------------------------------------------
  // Names the help file (".HLP" added when the name has no extension) and/or the
  // default help topic (upper-cased, cut to 8 characters).
  void SET_HELP(std::optional<std::string_view> file = std::nullopt,
                std::optional<std::string_view> topic = std::nullopt);
  // The help topic now in force ("" none).
  std::string HelpTopic() const;
  static std::string PICTURE_TEXT(quendaro::REAL value, Picture picture);
  static std::string PICTURE_TEXT(std::string_view text, Picture picture);

 private:
  friend class ProcedureScreens;
  friend class ScreenFrame;
  void EnterProcedure();
  void LeaveProcedure() noexcept;

  struct State;
  std::unique_ptr<State> state_;
};

// Marks a procedure's run: every screen opened while it lives and not yet
// closed is closed, most recent first, when it goes out of scope.
//
//   void SHOW_CALNDAR() {
//     screen::ProcedureScreens screens(engine);
//     engine.OPEN_SCREEN(kCalendarScreen);
//     ...
//   }  // the calendar screen closes here
class ProcedureScreens {
 public:
  explicit ProcedureScreens(Engine& engine) : engine_(engine) { engine_.EnterProcedure(); }
  ~ProcedureScreens() { engine_.LeaveProcedure(); }
  ProcedureScreens(const ProcedureScreens&) = delete;
  ProcedureScreens& operator=(const ProcedureScreens&) = delete;

 private:
  Engine& engine_;
};

}  // namespace screen
