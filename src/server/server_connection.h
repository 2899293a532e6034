#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace idscout {

// False in a build made without the PostgreSQL client library (the Windows
// program): there every connection fails with kNoServerSupport.
extern const bool kServerSupported;
// The reason a build without the client library gives for every connection.
extern const char16_t kNoServerSupport[];

// The largest record read: the parts of one name together (as a dump's record).
constexpr uint64_t kMaxServerRecordSize = uint64_t{256} << 20;

// Where to connect: an address in the client library's forms (a
// postgresql:// URI or a keyword=value string; it may hold a password, so it
// is never shown), and the database to use in place of the one it names.
struct server_target {
  std::string address;
  std::optional<std::string> database;
};

// The address of `target` as records show it: a keyword=value string of the
// settings the address gives, rebuilt by the client library without any
// password, dbname set to the target's database when it has one. An address
// the library cannot read is shown with its passwords cut out of the text.
std::u16string server_record_path(const server_target& target);

// True when the address names a database (its dbname is set and not empty).
// An address the library cannot read counts as naming one, so that the
// connection reports what is wrong with it.
bool address_names_database(const std::string& address);

// One record of a file table read from the server: the parts of its name
// joined in partno order.
struct server_record {
  enum class state {
    found,
    too_large,  // its parts together hold more than kMaxServerRecordSize bytes: not fetched
    broken,     // its parts are not numbered 0, 1, 2, … (`part` holds the first out of place)
  };
  std::string name;  // as the server names it, UTF-8
  state status = state::found;
  std::vector<uint8_t> bytes;  // found: the stored bytes
  uint64_t size = 0;           // the bytes stored for the name, all parts
  int64_t part = 0;
};

// A read-only connection to one database of a PostgreSQL server, through the
// client library. It sends only SELECT statements, asks for rows in binary
// form, and counts the statements it sent. Not thread-safe: one thread at a
// time; any number of connections may live on different threads.
class server_connection {
 public:
  // Connects to `target` with the client library's conventions (the password
  // from where the library takes it: the address, the password file,
  // PGPASSWORD, a service file), every transaction read-only, the
  // application name idscout-scan, a connect timeout of 10 s unless the
  // address or PGCONNECT_TIMEOUT gives one, and a statement timeout. Null
  // after a failure, with the library's or the server's reason in `reason`
  // (never holding a password).
  static std::unique_ptr<server_connection> open(const server_target& target, std::u16string& reason);
  virtual ~server_connection() = default;

  // The names of the server's databases that allow connections, sorted.
  // Empty after a failure, with the server's reason in `reason`.
  virtual std::optional<std::vector<std::string>> databases(std::u16string& reason) = 0;
  // True when schema public holds the tables config, params and ibversion.
  // Empty after a failure, with the server's reason.
  virtual std::optional<bool> is_infobase(std::u16string& reason) = 0;
  // The records of table `table` (of schema public) named `names` (compared
  // as the server compares the column filename), in one statement; a name
  // with no rows is left out. Every row is sized on the server before its
  // bytes are sent. Empty after a failure, with the reason.
  virtual std::optional<std::vector<server_record>> fetch(const std::string& table,
                                                          const std::vector<std::string>& names,
                                                          std::u16string& reason) = 0;
  // True when `table` has no rows. Empty after a failure, with the reason.
  virtual std::optional<bool> is_empty(const std::string& table, std::u16string& reason) = 0;
  // Statements sent so far.
  virtual int statements() const = 0;
};

}  // namespace idscout
