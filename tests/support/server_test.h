#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "support/infobase_builder.h"

namespace idscout::testing {

// A test beside the suite's PostgreSQL server (scripts/with-test-server.sh):
// `server_` is that server. Without one the test is skipped, or fails where
// the test command requires the server.
class server_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<test_server> found = test_server_from_environment();
    if (!found) {
      if (test_server_required()) FAIL() << "the test command started no PostgreSQL server";
      GTEST_SKIP() << "No PostgreSQL test server: run the suite through scripts/with-test-server.sh";
    }
    server_ = *found;
  }

  test_server server_;
};

}  // namespace idscout::testing
