// libFuzzer target of the key file (built with -DQUENDARO_FUZZ=ON and clang);
// the entry and its input format are in storage/key_fuzz_entry.h, the seeds in
// storage/fuzz_corpus/.

#include "storage/key_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return storage::fuzzing::RunKeyFuzzInput(data, size);
}
