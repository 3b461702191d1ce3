#pragma once
// The way out of the program after a fatal error: is a terminal attached (so
// that the halt report can wait for a key), write the report to standard
// error, end the process with a status.
//
// PosixProgramExit is the real one; RecordingProgramExit keeps the report and
// throws ProgramExited instead of ending the process, for tests.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class ProgramExit {
 public:
  virtual ~ProgramExit() = default;
  // True when standard input and output are both a terminal.
  virtual bool TerminalAttached() = 0;
  // Writes all of the text to standard error, unbuffered, made visible line
  // by line (platform/visible_text.h): no byte of it but its line feeds can
  // act on the terminal. Every message of the program to standard error
  // goes this way.
  void WriteError(std::string_view text);
  // Ends the process at once with the status. No destructors and no atexit
  // handlers run: the caller has closed its files and restored the terminal.
  [[noreturn]] void Exit(int status);

 protected:
  // The end itself, which must not return.
  [[noreturn]] virtual void End(int status) = 0;
  // The bytes, already made visible.
  virtual void WriteVisibleError(std::string_view bytes) = 0;
};

class PosixProgramExit : public ProgramExit {
 public:
  bool TerminalAttached() override;

 protected:
  [[noreturn]] void End(int status) override;
  void WriteVisibleError(std::string_view bytes) override;
};

struct ProgramExited : std::runtime_error {
  explicit ProgramExited(int s) : std::runtime_error("program exited"), status(s) {}
  int status;
};

class RecordingProgramExit : public ProgramExit {
 public:
  bool TerminalAttached() override { return terminal_attached; }

  bool terminal_attached = false;
  std::string standard_error;  // what the user would have read

 protected:
  [[noreturn]] void End(int status) override { throw ProgramExited(status); }
  void WriteVisibleError(std::string_view bytes) override { standard_error += bytes; }
};

}  // namespace platform
