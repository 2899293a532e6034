// Server infobases join the inventory's table of cases
// (tests/frontend/base_inventory_test.cpp): each case's contents are written
// into an infobase of its own on the test server and identified from it.
#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "frontend/identify_server.h"
#include "support/base_contents.h"
#include "support/infobase_builder.h"

namespace idscout {
namespace {

identification scan_server(const testing::base_contents& base) {
  const std::optional<testing::test_server> server = testing::test_server_from_environment();
  if (!server) throw std::runtime_error("the test command started no PostgreSQL server");
  static std::atomic<int> written{0};
  // Named for this process too: the cases run in processes of their own at once.
  const std::string database = "inventory_case_" + std::to_string(::getpid()) + "_" + std::to_string(++written);
  testing::infobase_model model;
  model.config = testing::infobase_rows(base.config);
  model.config_save = testing::infobase_rows(base.config_save);
  model.config_cas = testing::infobase_rows(base.config_cas);
  model.params = testing::infobase_rows(base.params);
  model.extensions = base.extensions;
  model.users = base.users;
  testing::write_infobase(*server, database, model);
  return identify_server_infobase(server_target{server->address(database), std::nullopt});
}

const bool kRegistered = [] {
  testing::base_writers()[input_kind::server_infobase] = {
      [] {
        if (testing::test_server_from_environment() || testing::test_server_required()) return std::string();
        return std::string("No PostgreSQL test server: run the suite through scripts/with-test-server.sh");
      },
      scan_server};
  return true;
}();

}  // namespace
}  // namespace idscout
