// The help window: F1 or Shift-F1 while a help topic is current. The topic's
// text comes up in a framed window near the cursor; a missing file or topic in
// the message box of 3 x 40 at row 9, column 20, with the warning tone. The next
// keystroke removes either and the screen under it comes back.
#include <algorithm>
#include <vector>

#include "screen/engine_core.h"
#include "screen/help_text.h"

namespace screen::internal {

namespace {

constexpr std::string_view kNoHelp = "No help is available";
constexpr std::string_view kNoTopic = "No help for this topic can be found";

constexpr int kMessageRow = 9;
constexpr int kMessageCol = 20;
constexpr int kMessageRows = 3;
constexpr int kMessageCols = 40;
constexpr int kMessageColour = 0x4F;  // white on red
constexpr int kFrameColour = 0x3F;    // white on cyan
constexpr int kTextColour = 0x30;     // black on cyan

// Frame, margin: a topic line is at most 80 - 4 wide; at most 25 - 2 lines.
constexpr int kMaxLineWidth = platform::kCols - 4;
constexpr int kMaxLines = platform::kRows - 2;
constexpr int kMinTextWidth = 24;

constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0,
                       kBottomRight = 0xD9, kHorizontal = 0xC4, kVertical = 0xB3;

// A rectangle of the screen saved on construction and put back on destruction.
class SavedArea {
 public:
  SavedArea(Core& core, int row, int col, int rows, int cols)
      : core_(core), row_(row), col_(col), rows_(rows), cols_(cols) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) cells_.push_back(core.cells().at(row + r, col + c));
    }
    cursor_ = core.cells().cursor;
  }
  ~SavedArea() {
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cols_; ++c) core_.cells().at(row_ + r, col_ + c) = cells_[r * cols_ + c];
    }
    core_.cells().cursor = cursor_;
  }
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;

 private:
  Core& core_;
  int row_, col_, rows_, cols_;
  std::vector<platform::Cell> cells_;
  platform::Cursor cursor_;
};

void DrawFrame(Core& core, int row, int col, int rows, int cols, int frame, int inside) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const bool top = r == 0, bottom = r == rows - 1, left = c == 0, right = c == cols - 1;
      std::uint8_t ch = ' ';
      if (top || bottom) ch = kHorizontal;
      if (left || right) ch = kVertical;
      if (top && left) ch = kTopLeft;
      if (top && right) ch = kTopRight;
      if (bottom && left) ch = kBottomLeft;
      if (bottom && right) ch = kBottomRight;
      core.PutChar(row + r, col + c, ch, (top || bottom || left || right) ? frame : inside);
    }
  }
}

void WriteText(Core& core, int row, int col, std::string_view text, int attr) {
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    core.PutChar(row, col + i, static_cast<std::uint8_t>(text[i]), attr);
  }
}

}  // namespace

void Core::ShowMessageBox(std::string_view message) {
  const int attr = colour.value_or(kMessageColour);
  SavedArea saved(*this, kMessageRow, kMessageCol, kMessageRows, kMessageCols);
  DrawFrame(*this, kMessageRow, kMessageCol, kMessageRows, kMessageCols, attr, attr);
  const int inner = kMessageCols - 2;
  const int lead = (inner - static_cast<int>(message.size()) + 1) / 2;
  WriteText(*this, kMessageRow + 1, kMessageCol + 1 + std::max(0, lead), message.substr(0, inner), attr);
  HideCursor();
  Tone();
  ReadKey();
}

void Core::ShowTopicWindow(const std::vector<std::string>& lines) {
  int widest = kMinTextWidth;
  for (const std::string& line : lines) widest = std::max(widest, static_cast<int>(line.size()));
  const int cols = std::min(widest + 4, platform::kCols);
  const int rows = std::min(static_cast<int>(lines.size()) + 2, platform::kRows);

  // Below the cursor when it fits, else above it, else as near as the screen allows.
  const platform::Cursor at = cells().cursor;
  int row = at.row + 1;
  if (row + rows - 1 > platform::kRows) row = at.row - rows;
  row = std::clamp(row, 1, platform::kRows - rows + 1);
  const int col = std::clamp(at.col - 2, 1, platform::kCols - cols + 1);

  const int frame = colour.value_or(kFrameColour);
  const int text = colour.value_or(kTextColour);
  SavedArea saved(*this, row, col, rows, cols);
  DrawFrame(*this, row, col, rows, cols, frame, text);
  const std::string title = " " + topic + " ";
  WriteText(*this, row, col + (cols - static_cast<int>(title.size())) / 2, title, frame);
  for (int i = 0; i < rows - 2; ++i) WriteText(*this, row + 1 + i, col + 2, lines[i], text);
  HideCursor();
  ReadKey();
}

void Core::ShowHelp() {
  std::optional<std::string> contents;
  if (!help_file.empty()) contents = dev.help_files.Read(help_file);
  const HelpLookup found = FindHelpTopic(contents, topic, kMaxLineWidth, kMaxLines);
  switch (found.outcome) {
    case HelpLookup::Outcome::kNotHelpFile: ShowMessageBox(kNoHelp); break;
    case HelpLookup::Outcome::kNoTopic: ShowMessageBox(kNoTopic); break;
    case HelpLookup::Outcome::kFound: ShowTopicWindow(found.lines); break;
  }
}

}  // namespace screen::internal
