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
    return shown_postgresql_address(target);
  }

  bool names_database(const std::string& address) const override {
    return !load_client_library() || address_names_database(address);
  }

  result<std::unique_ptr<infobase_store>> open(const server_target& target, server_failure& kind) const override {
    if (outcome loaded = load_client_library(); !loaded) {
      kind = server_failure::other;
      return std::move(loaded).error();
    }
    return open_postgresql_store(target, kind);
  }

  // The failure of the first database tried, when neither gives the list.
  result<std::vector<std::string>> databases(const server_target& server) const override {
    std::optional<failure> first;
    for (const char* database : {"postgres", "template1"}) {
      server_failure kind = server_failure::other;
      result<std::vector<std::string>> names = listed_in(server_target{server.address, database, this}, kind);
      if (names) return names;
      if (!first) first = names.error();
      // A server that did not answer in time is not waited for twice.
      if (kind == server_failure::timed_out) break;
    }
    return std::move(*first);
  }

 private:
  // The databases listed by a connection to `database`; `kind` is set to
  // the kind of its failure.
  result<std::vector<std::string>> listed_in(const server_target& database, server_failure& kind) const {
    result<std::unique_ptr<infobase_store>> store = open(database, kind);
    if (!store) return std::move(store).error();
    result<std::vector<std::string>> names = (*store)->databases();
    kind = (*store)->last_failure();
    return names;
  }
};

}  // namespace

const store_driver& postgresql_driver() {
  static const postgresql kDriver;
  return kDriver;
}

}  // namespace idscout
