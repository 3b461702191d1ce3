#include "tools/files/set/cut_off_save.h"

#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "shell/halt_report.h"
#include "storage/journal.h"

namespace tools {

std::string UndoCutOffSave(platform::FileServices& files, const std::string& directory) {
  quendaro::ThrowingFatalStop fatal;
  try {
    storage::RecoverFileSet(files, fatal, storage::FileSetNames(files, directory));
  } catch (const quendaro::FatalStopped& stopped) {
    const quendaro::FatalError& e = stopped.error;
    std::string why = e.context +
                      ": a save of the calendar was cut off and cannot be undone "
                      "here (ERROR CODE:" +
                      std::to_string(e.code) + " " + std::string(quendaro::ErrorText(e.code)) + ")";
    const std::string_view plain = quendaro::PlainReason(e);
    if (!plain.empty()) why += ". " + std::string(plain);
    return why + "; nothing changed";
  }
  return "";
}

}  // namespace tools
