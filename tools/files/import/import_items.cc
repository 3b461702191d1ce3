#include "tools/files/import/import_items.h"

#include "tools/files/set/text_code.h"

namespace tools {

std::string ImportText(const std::string& utf8, int line, std::vector<ImportReport>* reports,
                       int event) {
  const std::optional<std::u32string> decoded = DecodeUtf8(utf8);
  if (!decoded) {
    reports->push_back({line, "the text is not UTF-8; left out", Outcome::kLeftOut, event});
    return "";
  }
  Cp437Text converted = Utf8ToCp437(*decoded);
  if (!converted.missing.empty()) {
    reports->push_back(
        {line, "characters that code page 437 lacks (" + converted.missing + ") became '?'",
         Outcome::kReplaced, event});
  }
  std::string& text = converted.text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace tools
