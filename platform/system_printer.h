#pragma once
// The first printer, as this machine has it.
//
// A print job goes, in this order of choice:
//   - to the file or device named by QUENDARO_PRINTER (the caller passes its
//     value), appended as the raw code-page-437 bytes a PC's parallel port
//     would receive;
//   - else to the system's default printer through the spooler command (lp),
//     run directly, without a shell, and given the text as UTF-8;
//   - else nowhere: printing reports nothing.
// No job ever stops the program or holds it for more than kMaxWaitMs.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/devices.h"

namespace platform {

class SystemPrinter : public Printer {
 public:
  static constexpr int kMaxWaitMs = 1000;

  // device: the value of QUENDARO_PRINTER, empty when it is not set.
  // spooler: the command that takes a job on its standard input.
  explicit SystemPrinter(std::string device, std::string spooler = "lp")
      : device_(std::move(device)), spooler_(std::move(spooler)) {}
  ~SystemPrinter() override;

  void Send(std::string_view bytes) override;

 private:
  void AppendToDevice(std::string_view bytes);
  void Spool(std::string_view bytes);
  void ReapSpoolers();

  std::string device_;
  std::string spooler_;
  std::vector<pid_t> spoolers_;  // jobs handed on, not yet reaped
};

// A print job's bytes as UTF-8 text: every character through the code page 437
// table, while carriage return, line feed, form feed and tab keep their meaning.
std::string PrintJobAsUtf8(std::string_view bytes);

}  // namespace platform
