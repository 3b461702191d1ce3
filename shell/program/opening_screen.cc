#include "shell/program/opening_screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "shell/version.h"

namespace program {
namespace {

using screen::Item;
using screen::Paint;
using screen::Text;

// Code page 437.
constexpr char kDoubleDownRight = '\xD6';   // ╓
constexpr char kDoubleDownLeft = '\xB7';    // ╖
constexpr char kDoubleUpRight = '\xD3';     // ╙
constexpr char kDoubleUpLeft = '\xBD';      // ╜
constexpr char kSingleHorizontal = '\xC4';  // ─
constexpr char kCornerTopLeft = '\xDA';     // ┌
constexpr char kCornerTopRight = '\xBF';    // ┐
constexpr char kCornerBottomLeft = '\xC0';  // └
constexpr char kCornerBottomRight = '\xD9'; // ┘

// A line of n cells: `left`, n - 2 times `fill`, `right`.
template <char kLeft, char kFill, char kRight, int kCells>
constexpr std::array<char, kCells> kLine = [] {
  std::array<char, kCells> line{};
  line.fill(kFill);
  line[0] = kLeft;
  line[kCells - 1] = kRight;
  return line;
}();

template <char kLeft, char kFill, char kRight, int kCells>
constexpr std::string_view Line() {
  return {kLine<kLeft, kFill, kRight, kCells>.data(), kCells};
}

constexpr std::string_view kFrameTop =
    Line<kDoubleDownRight, kSingleHorizontal, kDoubleDownLeft, 80>();  // then the tees
constexpr std::string_view kFrameBottom =
    Line<kDoubleUpRight, kSingleHorizontal, kDoubleUpLeft, 80>();
constexpr std::string_view kFrameSide = "\xBA\xBA\xBA";  // ║║║
constexpr std::string_view kTopTees = "\xD2\xD2";        // ╥╥ beside the top corners
constexpr std::string_view kBottomTees = "\xD0\xD0";     // ╨╨ beside the bottom corners
constexpr std::string_view kKeyBoxTop =
    Line<kCornerTopLeft, kSingleHorizontal, kCornerTopRight, 17>();
constexpr std::string_view kKeyBoxBottom =
    Line<kCornerBottomLeft, kSingleHorizontal, kCornerBottomRight, 17>();
constexpr std::string_view kVersionTop =
    Line<kDoubleDownRight, kSingleHorizontal, kDoubleDownLeft, 17>();
constexpr std::string_view kVersionSides = Line<'\xBA', ' ', '\xBA', 17>();
constexpr std::string_view kVersionBottom =
    Line<kDoubleUpRight, kSingleHorizontal, kDoubleUpLeft, 17>();
constexpr std::string_view kPointerLine = Line<kSingleHorizontal, kSingleHorizontal,
                                               kSingleHorizontal, 10>();
constexpr std::string_view kTileTop = "\xDA\xC4\xBF";     // ┌─┐
constexpr std::string_view kTileMiddle = "\xB3 \xB3";     // │ │
constexpr std::string_view kTileBottom = "\xC0\xC4\xD9";  // └─┘
constexpr std::string_view kBoxSide = "\xB3";             // │

constexpr int kFrameColour = 0x4F;     // white on red
constexpr int kTileColour = 0x5E;      // yellow on magenta
constexpr int kTileShadow = 0x0E;      // yellow on black
constexpr int kKeyBoxColour = 0x2F;    // white on green
constexpr int kKeyTextColour = 0xAF;   // white on green, blinking
constexpr int kKeyShadow = 0x0F;       // white on black
// " VERSION 1.01  ": the program's version inside the box's 15 columns.
constexpr std::array<char, 15> kVersionLine = [] {
  constexpr std::string_view kWord = " VERSION ";
  static_assert(kWord.size() + quendaro::kVersion.size() <= 15, "the version fits the box");
  std::array<char, 15> line{};
  line.fill(' ');
  std::copy(kWord.begin(), kWord.end(), line.begin());
  std::copy(quendaro::kVersion.begin(), quendaro::kVersion.end(), line.begin() + kWord.size());
  return line;
}();

constexpr int kVersionColour = 0x3F;   // white on cyan
constexpr int kVersionShadow = 0x0D;   // light magenta on black

constexpr std::string_view kTitle = "MORVELANDISTERQUALE";  // 11 tiles, then 8
struct TileLine {
  int row;        // the tiles' top row
  int first_col;  // the first tile's left column; tiles are 5 apart
  int first_letter;
  int letters;
};
constexpr TileLine kTileLines[] = {{4, 12, 0, 11}, {10, 20, 11, 8}};

constexpr int kTiles = 11 + 8;
constexpr int kItemCount = 6 + 2 * 23 + 1 + kTiles * 6 + 8 + 8;  // frame, tiles, the two boxes

constexpr std::array<Item, kItemCount> kItems = [] {
  std::array<Item, kItemCount> items{};
  int n = 0;
  auto add = [&](const Item& item) { items[n++] = item; };

  // The frame.
  add(Text(1, 1, kFrameColour, kFrameTop));
  add(Text(1, 2, kFrameColour, kTopTees));
  add(Text(1, 78, kFrameColour, kTopTees));
  add(Text(25, 1, kFrameColour, kFrameBottom));
  add(Text(25, 2, kFrameColour, kBottomTees));
  add(Text(25, 78, kFrameColour, kBottomTees));
  for (int row = 2; row <= 24; ++row) {
    add(Text(row, 1, kFrameColour, kFrameSide));
    add(Text(row, 78, kFrameColour, kFrameSide));
  }
  add(Text(19, 29, kFrameColour, kPointerLine));  // from the key box's pointer

  // The title tiles, each with its shadow to the right and below.
  for (const TileLine& line : kTileLines) {
    for (int i = 0; i < line.letters; ++i) {
      const int r = line.row;
      const int c = line.first_col + 5 * i;
      add(Text(r, c, kTileColour, kTileTop));
      add(Text(r + 1, c, kTileColour, kTileMiddle));
      add(Text(r + 1, c + 1, kTileColour, kTitle.substr(line.first_letter + i, 1)));
      add(Text(r + 2, c, kTileColour, kTileBottom));
      add(Paint(r + 1, c + 3, 2, 1, kTileShadow));
      add(Paint(r + 3, c + 1, 1, 3, kTileShadow));
    }
  }

  // The key box, its pointer and its shadow.
  add(Text(18, 10, kKeyBoxColour, kKeyBoxTop));
  add(Text(19, 10, kKeyBoxColour, kBoxSide));
  add(Text(19, 26, kKeyBoxColour, kBoxSide));
  add(Text(20, 10, kKeyBoxColour, kKeyBoxBottom));
  add(Text(19, 11, kKeyTextColour, " PRESS ANY KEY "));
  add(Text(19, 27, kKeyShadow, "\x11\xC4"));  // ◄─
  add(Paint(20, 27, 1, 2, kKeyShadow));
  add(Paint(21, 12, 1, 17, kKeyShadow));

  // The version box and its shadow.
  add(Text(18, 57, kVersionColour, kVersionTop));
  add(Text(19, 57, kVersionColour, kVersionSides));
  add(Text(20, 57, kVersionColour, kVersionSides));
  add(Text(21, 57, kVersionColour, kVersionSides));
  add(Text(22, 57, kVersionColour, kVersionBottom));
  add(Text(19, 58, kVersionColour, std::string_view(kVersionLine.data(), kVersionLine.size())));
  add(Paint(20, 74, 3, 2, kVersionShadow));
  add(Paint(23, 59, 1, 17, kVersionShadow));

  if (n != kItemCount) throw "opening screen: item count";  // fails the constant evaluation
  return items;
}();

constexpr screen::ScreenDefinition kOpeningScreen =
    screen::FullScreen(0x4E, screen::kNoBorder, "", kItems);

}  // namespace

const screen::ScreenDefinition& OpeningScreen() { return kOpeningScreen; }

}  // namespace program
