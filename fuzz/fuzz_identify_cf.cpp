// The whole program run on a configuration file of any content: it must print its
// answer or its reports and return, whatever the file holds. The same bytes are
// then identified as each other kind of container (an extension, an external
// data processor, an external report), read-only: each either answers or
// reports why not.
#include <cstdint>
#include <cstdlib>

#include "frontend/identification.h"
#include "platform/text.h"
#include "support/input_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const idscout::testing::scratch_file& file = idscout::testing::fuzz_scratch(".cf");
  const std::u16string path = idscout::utf8_to_utf16(file.write({data, size}).string());
  for (idscout::input_kind kind : {idscout::input_kind::configuration_extension,
                                   idscout::input_kind::external_data_processor, idscout::input_kind::external_report}) {
    const idscout::identification found = idscout::identify_file(path, kind, {idscout::open_mode::read_only});
    if (!found.identified() && !found.error_reported()) std::abort();
  }
  // The console of the Windows program: characters it lacks are replaced.
  if (!idscout::testing::is_clean_outcome(idscout::testing::identify_input({data, size}, file, "IBM866"))) std::abort();
  return 0;
}
