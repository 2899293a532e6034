#include "server/postgresql/postgresql_driver.h"

#include "platform/text.h"
#include "server/postgresql/client_library.h"
#include "server/postgresql/postgresql_store.h"
#include "server/server_address.h"

namespace idscout {

namespace {

class postgresql : public store_driver {
 public:
  std::string layout() const override { return "PostgreSQL"; }

  bool takes_address(std::u16string_view text) const override { return is_server_address(text); }

  bool takes_registry_dbms(std::u16string_view dbms) const override { return equal_ignore_case(dbms, u"PostgreSQL"); }

  // host, port (when given), dbname and user as keyword=value pairs, values
  // quoted where they must be (address_value).
  std::string registry_address(const registered_database& database) const override {
    std::string address = "host=" + address_value(database.server);
    if (database.port) address += " port=" + address_value(*database.port);
    address += " dbname=" + address_value(database.database);
    if (!database.user.empty()) address += " user=" + address_value(database.user);
    return address;
  }

  // The client library is loaded the first time an address is read by it
  // (load_client_library); without it an address is shown as written, its
  // passwords cut out, and taken for one that names a database, so that
  // opening it reports the library's failure.
  std::u16string shown_address(const server_target& target) const override {
    if (!load_client_library()) return address_text_with_database(target.address, target.database);
    return server_record_path(target);
  }

  bool names_database(const std::string& address) const override {
    return !load_client_library() || address_names_database(address);
  }

  std::unique_ptr<infobase_store> open(const server_target& target, std::u16string& reason,
                                       server_failure* failure) const override {
    if (outcome loaded = load_client_library(); !loaded) {
      reason = loaded.error().text;
      if (failure != nullptr) *failure = server_failure::other;
      return nullptr;
    }
    return open_postgresql_store(target, reason, failure);
  }

  std::optional<std::vector<std::string>> databases(const server_target& server,
                                                    std::u16string& reason) const override {
    reason.clear();
    std::optional<std::vector<std::string>> names;
    for (const char* database : {"postgres", "template1"}) {
      std::u16string why;
      server_failure failure = server_failure::other;
      if (std::unique_ptr<infobase_store> store = open(server_target{server.address, database, this}, why, &failure)) {
        names = store->databases(why);
        failure = store->last_failure();
      }
      if (reason.empty()) reason = std::move(why);
      // A server that did not answer in time is not waited for twice.
      if (names || failure == server_failure::timed_out) break;
    }
    return names;
  }
};

}  // namespace

const store_driver& postgresql_driver() {
  static const postgresql kDriver;
  return kDriver;
}

}  // namespace idscout
