// A container of any content, of either address width, with and without
// compressed contents: opened, its files found, loaded and parsed, nested
// containers and a following part walked.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::testing::walk_summary summary = idscout::testing::walk_container({data, size});
  if (!summary.consistent) std::abort();
  return 0;
}
