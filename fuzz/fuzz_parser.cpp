// Bracket text of any content: the parser must give a consistent tree or
// null, whatever the text.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static idscout::testing::discarding_registrator reports;
  idscout::active_registrator = &reports;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<idscout::tree> root = idscout::testing::parse_fuzz_text({data, size});
  if (root != nullptr && !idscout::testing::tree_is_consistent(*root)) std::abort();
  return 0;
}
