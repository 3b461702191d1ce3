// Every kept input of the key file fuzz target goes through its entry in the
// ordinary test run, so that what the fuzzer once found stays mended.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/key_fuzz_entry.h"

namespace storage {
namespace {

TEST(KeyFuzzCorpus, EveryKeptInputRunsClean) {
  const char* source = std::getenv("QUENDARO_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "QUENDARO_SOURCE_DIR not set";
  const std::filesystem::path corpus = std::filesystem::path(source) / "storage" / "fuzz_corpus";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    fuzzing::RunKeyFuzzInput(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace storage
