/*
 * Runs the whole program in memory against scripted keys and collects what it showed, printed and
 * wrote. Run builds new devices and a new Program each time, but the directory, clock and help
 * files belong to the harness, so a second run finds the files the first one left. The free
 * functions then read text out of the captured frames by screen position.
 */
#include "tests/program_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "shell/halt_report.h"
#include "shell/program/program.h"
#include "shell/run_end.h"
#include "tests/reliability_support.h"

namespace program_tests {

ProgramHarness::ProgramHarness(const std::string& tag)
    : directory_(reliability::MakeTempDirectory(tag)) {}

ProgramHarness::~ProgramHarness() { reliability::RemoveDirectory(directory_); }

RunResult ProgramHarness::Run(const std::vector<int>& script) {
  platform::CellBuffer screen;
  FramesDisplay display;
  platform::ScriptedKeys keys;
  for (int key : script) keys.Push(key);
  platform::RecordingSpeaker speaker;
  platform::RecordingPrinter printer;
  platform::PosixFileServices disk;
  platform::FaultInjectingFileServices files(disk);
  if (fault) files.Arm(*fault);
  // The plan is used up here, so a later run on the same harness has a sound disk unless the test
  // sets a fault again.
  fault.reset();
  platform::RecordingProgramExit exit;
  quendaro::RunEnd run_end;
  quendaro::HaltReport halt(screen, display, keys, clock, run_end, exit);

  RunResult result;
  {
    // The inner block destroys the Program before the results are gathered, so anything its
    // destructor does to the devices is included; the open-file flag has to be read while it still
    // exists.
    program::Program program({screen, display, keys, speaker, clock, printer, files, help_files},
                             {halt, run_end, exit}, directory_);
    try {
      program.Run();
    } catch (const platform::ProgramExited& exited) {
      result.exit_status = exited.status;
    }
    result.file_open_at_end = program.appointments().IsOpen();
  }
  result.screen = screen;
  result.frames = std::move(display.frames);
  result.standard_error = exit.standard_error;
  result.tones = static_cast<int>(speaker.beeps.size());
  result.printouts = std::move(printer.jobs);
  result.keys_left = keys.remaining();
  return result;
}

std::vector<std::uint8_t> ProgramHarness::Bytes(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProgramHarness::Exists(const std::string& name) const {
  return std::ifstream(PathOf(name)).good();
}

void ProgramHarness::Remove(const std::string& name) const {
  std::remove(PathOf(name).c_str());
}

void Type(std::vector<int>& keys, std::string_view text) {
  // Going through unsigned char keeps bytes above 127 as codes 128 to 255 instead of negative
  // ones.
  for (unsigned char c : text) keys.push_back(c);
}

std::string Row(const platform::CellBuffer& screen, int row) { return screen.RowText(row); }

std::string CellLine(const platform::CellBuffer& screen, int cell, int line) {
  const int row = 2 + 4 * ((cell - 1) % 6) + line;
  const int col = 2 + 11 * ((cell - 1) / 6);
  return screen.RowText(row).substr(static_cast<std::size_t>(col - 1), 10);
}

std::string Title(const platform::CellBuffer& screen) {
  std::string title;
  for (int row = 5; row <= 18; ++row) title += static_cast<char>(screen.at(row, 80).ch);
  return title;
}

bool AllBlank(const platform::CellBuffer& screen, std::uint8_t attr) {
  for (const platform::Cell& cell : screen.cells()) {
    if (!(cell == platform::Cell{' ', attr})) return false;
  }
  return true;
}

// The result refers into run.frames, so the RunResult must outlive it. The search goes backwards
// because other frames, such as the final blank one, can follow the calendar.
const platform::CellBuffer& LastCalendarFrame(const RunResult& run) {
  for (auto it = run.frames.rbegin(); it != run.frames.rend(); ++it) {
    if (it->RowText(25).starts_with("F1 help CtlEsc quit")) return *it;
  }
  ADD_FAILURE() << "the calendar was never shown";
  // ADD_FAILURE does not leave the function, so a static buffer gives the caller something valid
  // to refer to.
  static const platform::CellBuffer kNone;
  return kNone;
}

}  // namespace program_tests
