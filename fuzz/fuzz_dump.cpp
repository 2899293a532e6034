// An infobase dump of any content: its header checked, its Config folder
// asked for "version", "root", "metadata" and the record root names, each
// inflated and parsed, then every record of the folder walked to its end; the
// rest read as the inventory reads it (ConfigSave, ConfigCAS, Params, Users,
// the DataBase rows) and every binary value of the rows walked as a token
// stream, as an extension's zipped information is.
#include <cstdint>

#include "support/input_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static idscout::testing::discarding_registrator quiet;
  idscout::testing::walk_dump({data, size}, quiet);
  return 0;
}
