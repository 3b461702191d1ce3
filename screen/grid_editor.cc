// The selection bar of a grid field: a bar of rows x cols moved over the
// elements of the field's repeat group (d down, a across, N = d * a, counted
// down the columns first). Only elements whose bar area holds a non-blank can
// be selected; a move that lands elsewhere is repeated with the same key.
#include <algorithm>
#include <vector>

#include "screen/engine_core.h"

namespace screen::internal {

namespace {

struct Grid {
  Core& core;
  OpenScreen& s;
  int index;  // the field's item
  const Item& item;
  int down;
  int across;
  int n;

  bool Selectable(int k) const {
    const std::string area = core.ReadItem(s, index, k);
    return area.find_first_not_of(' ') != std::string::npos;
  }
};

Grid GridOf(Core& core, int field) {
  OpenScreen& s = core.Current();
  const int index = s.fields[field - 1];
  const Item& item = core.ItemAt(s, index);
  const Item* group = core.GroupOf(s, item);
  const int down = group ? std::max(1, group->down) : 1;
  const int across = group ? std::max(1, group->across) : 1;
  return Grid{core, s, index, item, down, across, down * across};
}

enum class Step { kMoved, kForward, kBackward, kTone };

// One step of a movement key from element k (1-based).
Step Move(const Grid& g, int code, int& k) {
  const int d = g.down;
  const int row = (k - 1) % d;     // 0 = top of the column
  const int column = (k - 1) / d;  // 0 = first column
  const bool wrap = g.item.wrap;
  switch (code) {
    case key::kUp:
      if (row > 0) {
        --k;
      } else if (wrap) {
        k += d - 1;
      } else {
        return Step::kForward;
      }
      return Step::kMoved;
    case key::kDown:
      if (row < d - 1) {
        ++k;
      } else if (wrap) {
        k -= d - 1;
      } else {
        return Step::kForward;
      }
      return Step::kMoved;
    case key::kLeft:
      k = column > 0 ? k - d : k + d * (g.across - 1);
      return Step::kMoved;
    case key::kRight:
      k = column < g.across - 1 ? k + d : k - d * (g.across - 1);
      return Step::kMoved;
    case key::kTab:
      if (k < g.n) {
        ++k;
      } else if (wrap) {
        k = 1;
      } else {
        return Step::kForward;
      }
      return Step::kMoved;
    case key::kShiftTab:
      if (k > 1) {
        --k;
      } else if (wrap) {
        k = g.n;
      } else {
        return Step::kBackward;
      }
      return Step::kMoved;
    default: return Step::kTone;
  }
}

bool CompletesForward(int code) {
  switch (code) {
    case key::kEnter:
    case key::kBackspace:
    case key::kPgUp:
    case key::kPgDn:
    case key::kIns:
    case key::kDel:
    case key::kCtrlPgUp:
    case key::kCtrlPgDn: return true;
    default: return key::IsCharacter(code);
  }
}

// A movement repeated until it reaches a selectable element or ends the edit.
Step Travel(const Grid& g, int code, int& k) {
  int at = k;
  for (int tries = 0; tries <= g.n; ++tries) {
    const Step step = Move(g, code, at);
    if (step != Step::kMoved) return step;
    if (g.Selectable(at)) {
      k = at;
      return Step::kMoved;
    }
  }
  return Step::kMoved;  // nothing else can be selected: the bar stays
}

int FirstSelectable(const Grid& g) {
  for (int k = 1; k <= g.n; ++k) {
    if (g.Selectable(k)) return k;
  }
  return 0;
}

}  // namespace

bool GridHasSelectable(Core& core, int field) { return FirstSelectable(GridOf(core, field)) != 0; }

EditEnd EditGrid(Core& core, int field) {
  const Grid g = GridOf(core, field);
  int k = static_cast<int>(g.item.variable.Number(1));
  if (k < 1 || k > g.n) k = 1;
  if (!g.Selectable(k)) k = FirstSelectable(g);
  if (k == 0) return EditEnd::kForward;  // nothing to select: passed over

  core.HideCursor();
  for (;;) {
    const Place p = core.PlaceOf(g.s, g.item, k);
    core.cells().cursor.row = std::clamp(p.row, 1, platform::kRows);
    core.cells().cursor.col = std::clamp(p.col, 1, platform::kCols);
    // The bar over element k; the cells' own colours come back after the key.
    std::vector<std::uint8_t> own;
    for (int r = 0; r < g.item.rows; ++r) {
      for (int c = 0; c < g.item.cols; ++c) {
        if (!Core::OnScreen(p.row + r, p.col + c)) continue;
        own.push_back(core.cells().at(p.row + r, p.col + c).attr);
        core.SetAttr(p.row + r, p.col + c, core.HighlightOf(g.item));
      }
    }
    const FieldKey pressed = core.ReadFieldKey();
    std::size_t next = 0;
    for (int r = 0; r < g.item.rows; ++r) {
      for (int c = 0; c < g.item.cols; ++c) {
        if (Core::OnScreen(p.row + r, p.col + c)) core.SetAttr(p.row + r, p.col + c, own[next++]);
      }
    }

    const int code = pressed.code;
    Step step;
    if (pressed.armed || CompletesForward(code) || code == key::kEsc) {
      step = code == key::kEsc ? Step::kBackward : Step::kForward;
    } else if (code == key::kHome || code == key::kEnd) {
      int at = code == key::kHome ? 1 : g.n;
      step = Step::kMoved;
      if (!g.Selectable(at)) step = Travel(g, code == key::kHome ? key::kTab : key::kShiftTab, at);
      if (step == Step::kMoved) k = at;
    } else {
      step = Travel(g, code, k);
    }

    switch (step) {
      case Step::kMoved: break;
      case Step::kTone: core.Tone(); break;
      case Step::kForward: g.item.variable.SetNumber(1, k); return EditEnd::kForward;
      case Step::kBackward: return EditEnd::kBackward;
    }
  }
}

}  // namespace screen::internal
