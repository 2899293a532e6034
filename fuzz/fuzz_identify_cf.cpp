// The whole program run on a configuration file of any content: it must print its
// answer or its reports and return, whatever the file holds.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"

namespace {
const idscout::testing::scratch_file* scratch = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static idscout::testing::discarding_registrator reports;
  static idscout::testing::scratch_file file(".cf");
  idscout::active_registrator = &reports;
  scratch = &file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The console of the Windows program: characters it lacks are replaced.
  idscout::testing::identify_outcome outcome = idscout::testing::identify_input({data, size}, *scratch, "IBM866");
  if (!idscout::testing::is_clean_outcome(outcome)) std::abort();
  return 0;
}
