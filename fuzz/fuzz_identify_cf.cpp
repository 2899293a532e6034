// The whole program run on a configuration file of any content: it must print its
// answer or its reports and return, whatever the file holds.
#include <cstdint>
#include <cstdlib>

#include "support/input_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const idscout::testing::scratch_file& file = idscout::testing::fuzz_scratch(".cf");
  // The console of the Windows program: characters it lacks are replaced.
  if (!idscout::testing::is_clean_outcome(idscout::testing::identify_input({data, size}, file, "IBM866"))) std::abort();
  return 0;
}
