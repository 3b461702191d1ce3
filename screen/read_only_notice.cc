#include "screen/read_only_notice.h"

namespace screen {

namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;

}  // namespace

void ShowNotice(Engine& engine, int row, int col, std::string_view text) {
  const std::optional<int> before = engine.CurrentColour();
  engine.SET_COLOUR(kBlack, kLightGrey);
  engine.SHOW_TEXT(row, col, text);
  if (before) {
    const int attr = *before;
    // Splits the attribute into foreground, plus 16 for blink, and background 0-7: 0x9E gives 30
    // and 1.
    engine.SET_COLOUR((attr & 0x0F) + ((attr & 0x80) ? 16 : 0), (attr >> 4) & 0x07);
  } else {
    engine.SET_COLOUR();
  }
}

}  // namespace screen
