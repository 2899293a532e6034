// Writes the infobases bench/server_benchmark.sh scans into the server that
// scripts/with-test-server.sh started: COUNT databases PREFIX000, PREFIX001, …
// each holding a configuration whose main metadata record is about 512 KiB of
// text, readable by ROLE. Prints the main metadata record's name.
//   make_server_infobases COUNT PREFIX ROLE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/configuration_fixture.h"
#include "support/infobase_builder.h"

int main(int argc, char** argv) {
  using namespace idscout::testing;
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_server_infobases COUNT PREFIX ROLE\n");
    return 2;
  }
  std::optional<test_server> server = test_server_from_environment();
  if (!server) {
    std::fprintf(stderr, "make_server_infobases: run under scripts/with-test-server.sh\n");
    return 2;
  }
  configuration_model cfg;
  cfg.metadata_size = 512 * 1024;
  cfg.object_files = 20;
  const std::vector<infobase_row> rows = infobase_rows(configuration_records(cfg));
  const int count = std::atoi(argv[1]);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d", argv[2], i);
    write_infobase(*server, name, infobase_model{rows, true});
    execute_sql(*server, name, std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ") + argv[3]);
  }
  std::printf("%s\n", cfg.metadata_guid.c_str());
  return 0;
}
