#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/infobase_store.h"

namespace idscout {

// A database that a cluster registry names for one of its infobases, its
// values as the registry gives them (UTF-8).
struct registered_database {
  std::string server;               // the DBMS's host, without the port
  std::optional<std::string> port;  // when the registry gives one
  std::string database;
  std::string user;  // empty when none is given
};

// One DBMS that infobases live in, as the readers above the drivers see it:
// which addresses and registry entries are its, how an address is shown, and
// the stores it opens. A driver is immutable and thread-safe; the drivers of
// store_drivers() live as long as the process.
class store_driver {
 public:
  virtual ~store_driver() = default;

  // The DBMS's name as a scan_record's layout gives it ("PostgreSQL").
  virtual std::string layout() const = 0;
  // True when `text` is written as an address of this DBMS's servers.
  virtual bool takes_address(std::u16string_view text) const = 0;
  // True when `dbms`, the DBMS a cluster registry names for an infobase, is
  // this one.
  virtual bool takes_registry_dbms(std::u16string_view dbms) const = 0;
  // The address of a registered infobase's database in this driver's forms.
  // It holds no password: the driver's client finds one in its own places.
  virtual std::string registry_address(const registered_database& database) const = 0;
  // The address of `target` as a scan_record shows it, without any password
  // (cut by address_without_password where the address is read as text).
  virtual std::u16string shown_address(const server_target& target) const = 0;
  // True when `address` names a database; false when it names a server
  // only, whose databases are then listed (databases).
  virtual bool names_database(const std::string& address) const = 0;
  // Connects to the database `target` names, read-only (infobase_store).
  // A failure's text is the client's or the server's reason (never holding
  // a password); `kind` is set to its kind (other after a success).
  virtual result<std::unique_ptr<infobase_store>> open(const server_target& target, server_failure& kind) const = 0;
  // The same, the failure's kind dropped.
  result<std::unique_ptr<infobase_store>> open(const server_target& target) const {
    server_failure dropped = server_failure::other;
    return open(target, dropped);
  }
  // The databases of the server `server` names that can be connected to,
  // sorted, read through the databases that every server of the DBMS has.
  // A failure's text is the reason.
  virtual result<std::vector<std::string>> databases(const server_target& server) const = 0;
};

// The drivers of the program, in the order they are asked.
std::span<const store_driver* const> store_drivers();

// The first of `drivers` that takes `text` as its address; null when none
// does.
const store_driver* driver_for_address(std::u16string_view text,
                                       std::span<const store_driver* const> drivers = store_drivers());

// The first of `drivers` that reads the DBMS a cluster registry names
// `dbms`; null when none does.
const store_driver* driver_for_registry_dbms(std::u16string_view dbms,
                                             std::span<const store_driver* const> drivers = store_drivers());

// The names (layout) of `drivers`, "a", "a, b" in their order, as a report
// lists the DBMSs read.
std::u16string read_dbms_names(std::span<const store_driver* const> drivers = store_drivers());

// The driver that reads `target`: its own, else the one that takes its
// address, else the first of store_drivers().
const store_driver& driver_of(const server_target& target);

}  // namespace idscout
