// libFuzzer entry: any bytes as an iCalendar file. Reading must end, refuse
// or place every item within the day (-DQUENDARO_FUZZ=ON, clang):
//   build-fuzz/tools/files/import/ics_fuzz tools/files/import/fuzz_corpus/ics
#include <cstdint>
#include <string_view>

#include "tools/files/import/ics_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tools::ImportInput input = tools::ReadIcsItems(
      std::string_view(reinterpret_cast<const char*>(data), size), "0123456789abcdef");
  for (const tools::ImportItem& item : input.items) {
    if (item.slot < 0 || item.slot > 48 || item.slot_count < 1 ||
        item.slot + item.slot_count > 49) {
      __builtin_trap();
    }
  }
  if (!input.errors.empty() && !input.items.empty()) __builtin_trap();
  return 0;
}
