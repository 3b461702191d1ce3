#pragma once
// Fatal errors: the conditions that no procedure tests for end the program at
// once with the framed "Program Halt" report (shell/halt_report.h).
//
// Lower layers (storage, the screen engine) do not know how the report is shown;
// they are handed a FatalStop and call Stop, which never returns. Tests hand in
// a FatalStop that throws FatalStopped, so that a fatal path can be checked
// without ending the test process.

#include <stdexcept>
#include <string>

namespace quendaro {

struct FatalError {
  std::string context;  // the operation or, for file errors, the file's full name
  int code = 0;         // the error code of the file layer or run time
  int dos_error = 0;    // the last DOS error (0 when none)
  int extended = 0;     // the DOS extended error (32: sharing violation)
  // A plain sentence on what is wrong, from the layer that found it, for
  // standard error after the report; empty: the one the code and DOS error
  // give (PlainReason).
  std::string reason = {};
};

class FatalStop {
 public:
  virtual ~FatalStop() = default;
  [[noreturn]] virtual void Stop(const FatalError& error) = 0;
};

// For tests: Stop throws, carrying the error.
struct FatalStopped : std::runtime_error {
  explicit FatalStopped(FatalError e) : std::runtime_error(e.context), error(std::move(e)) {}
  FatalError error;
};

class ThrowingFatalStop : public FatalStop {
 public:
  [[noreturn]] void Stop(const FatalError& error) override { throw FatalStopped(error); }
};

}  // namespace quendaro
