// A database file of any content: opened with its table catalogue, the
// records of CONFIG read field by field and their blobs read and inflated.
#include <cstdint>

#include "support/input_walk.h"

namespace {
const idscout::testing::scratch_file* scratch = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static idscout::testing::discarding_registrator reports;
  static idscout::testing::scratch_file file(".1CD");
  idscout::active_registrator = &reports;
  scratch = &file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::testing::walk_database({data, size}, *scratch);
  return 0;
}
