// A server's infobases identified on many jobs at once, each on a connection
// of its own, under the sanitizers of the build (ThreadSanitizer in its own
// build): every record as on one job, in the same order.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include "support/configuration_fixture.h"
#include "support/infobase_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(ServerScanThreads, ManyJobsGiveWhatOneGives) {
  std::optional<testing::test_server> server = testing::test_server_from_environment();
  if (!server) {
    if (testing::test_server_required()) FAIL() << "the test command started no PostgreSQL server";
    GTEST_SKIP() << "No PostgreSQL test server: run the suite through scripts/with-test-server.sh";
  }
  for (int i = 0; i < 12; ++i) {
    testing::configuration_model cfg;
    cfg.version = "1.0." + std::to_string(i);
    cfg.format = i % 3 == 0 ? 80 : 216;
    testing::write_infobase(*server, "threads_ib_" + std::to_string(100 + i),
                            testing::infobase_model{testing::infobase_rows(testing::configuration_records(cfg), 500), true});
  }
  // Only these infobases: each one's address, all on one command line.
  std::vector<std::string> addresses;
  for (int i = 0; i < 12; ++i) addresses.push_back(server->address("threads_ib_" + std::to_string(100 + i)));
  std::vector<std::string> one{"--no-progress", "--format", "tsv", "-j", "1"};
  one.insert(one.end(), addresses.begin(), addresses.end());
  std::vector<std::string> many = one;
  many[4] = "8";
  testing::tool_result serial = testing::run_scan_tool(one);
  testing::tool_result parallel = testing::run_scan_tool(many);
  EXPECT_EQ(serial.exit_code, 0) << serial.output;
  EXPECT_EQ(parallel.exit_code, 0) << parallel.output;
  EXPECT_EQ(parallel.output, serial.output);
  EXPECT_NE(serial.output.find("1.0.11"), std::string::npos);
}

}  // namespace
}  // namespace idscout

#endif
