#pragma once
// The opening screen that ENTER shows until a key is pressed: a full screen in
// yellow on red with a triple-lined frame, the product title spelled in two
// lines of shadowed tiles, the key box with its blinking " PRESS ANY KEY " and
// a pointer, and the version box.
//
//   ╓╥╥──────────────────────────────────────────────────────────────────╥╥╖
//   ║║║        ┌─┐  ┌─┐  ...  ┌─┐                                      ║║║  rows 4-6
//   ║║║        │M│  │O│  ...  │S│   MORVELANDIS                         ║║║
//   ║║║                ┌─┐ ... ┌─┐    TERQUALE                         ║║║  rows 10-12
//   ║║║      ┌───────────────┐                  ╓───────────────╖     ║║║  row 18
//   ║║║      │ PRESS ANY KEY │◄───────────      ║ VERSION 1.01  ║     ║║║  row 19
//   ╙╨╨──────────────────────────────────────────────────────────────────╨╨╜

#include "screen/screen_definition.h"

namespace program {

const screen::ScreenDefinition& OpeningScreen();

}  // namespace program
