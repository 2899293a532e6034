// A cluster registry of any content: the reader must read the records it can
// and keep its reports bounded, whatever the bytes.
#include <cstdint>
#include <cstdlib>

#include "scan/cluster_registry.h"
#include "server/postgresql/postgresql_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idscout::scan::cluster_registry registry = idscout::scan::read_cluster_registry({data, size});
  // At most a hundred problems of records, one for the rest, one for the count
  // and one for the text's encoding.
  if (registry.problems.size() > 103) std::abort();
  for (const idscout::scan::registry_infobase& infobase : registry.infobases) {
    // An address is made for every record read.
    if (idscout::scan::registry_address(infobase, idscout::postgresql_driver()).find("dbname=") == std::string::npos) std::abort();
  }
  return 0;
}
