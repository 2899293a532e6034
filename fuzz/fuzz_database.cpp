// A database file of any content: read as the inventory reads it (the tables
// besides CONFIG, their rows and blobs, extensions followed through their
// zipped information and manifests), then opened with its table catalogue,
// the records of CONFIG read field by field and their blobs read and inflated.
#include <cstdint>

#include "support/input_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::testing::walk_database({data, size}, idscout::testing::fuzz_scratch(".1CD"));
  return 0;
}
