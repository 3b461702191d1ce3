#include "tools/files/set/output.h"

#include "platform/files/error_text.h"

namespace tools {

bool Output::Send(std::string_view text) {
  if (!stream) {
    out += text;
    return true;
  }
  if (stream_error == 0 && !text.empty()) stream_error = stream(text);
  return stream_error == 0;
}

std::string DosProblem(const std::string& path, const platform::DosError& error) {
  return path + ": " + platform::SystemErrorText(error);
}

std::string DosProblem(const std::string& doing, const std::string& path,
                       const platform::DosError& error) {
  return DosProblem(path, error) + " (" + doing + ")";
}

std::string ErrnoProblem(const std::string& path, int error_number) {
  return path + ": " + platform::ErrnoText(error_number);
}

}  // namespace tools
