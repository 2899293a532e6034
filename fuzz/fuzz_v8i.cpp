// A list of bases of any content: the reader must read it as far as it makes
// sense and keep its reports bounded, whatever the bytes.
#include <cstdint>
#include <cstdlib>

#include "scan/base_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::scan::base_list list = idscout::scan::read_base_list({data, size});
  size_t problems = list.problems.size();
  for (const idscout::scan::list_base& base : list.bases) {
    problems += base.problems.size();
    if (base.connection != idscout::scan::connection_kind::file && !base.folder.empty()) std::abort();
  }
  // At most a hundred problems, one report for the rest.
  if (problems > 101) std::abort();
  return 0;
}
