#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/memory_budget.h"

namespace idscout {

// The largest record read: the parts of one name together (as a dump's record).
constexpr uint64_t kMaxServerRecordSize = uint64_t{256} << 20;

class store_driver;

// Where to connect: an address in a driver's forms (it may hold a password,
// so it is never shown), the database to use in place of the one it names,
// and the driver that reads it (a link to one of store_drivers() or to a
// driver of the caller's own; null: the driver that takes the address, see
// driver_of).
struct server_target {
  std::string address;
  std::optional<std::string> database;
  const store_driver* driver = nullptr;
};

// One record of a file table read from the server: the parts of its name
// joined in partno order.
struct server_record {
  enum class state {
    found,
    too_large,  // its parts together hold more than kMaxServerRecordSize bytes: not fetched
    broken,     // its parts are not numbered 0, 1, 2, … (`part` holds the first out of place)
    null_value, // a part's `field` (partno or binarydata) is NULL
  };
  std::string table;  // the table it was read from
  std::string name;   // as the server names it, UTF-8
  state status = state::found;
  std::vector<uint8_t> bytes;  // found: the stored bytes
  uint64_t size = 0;           // the bytes stored for the name, all parts
  int64_t part = 0;
  memory_reservation held;  // the memory budget's bytes for `bytes`
  std::string field;  // null_value: the column that holds NULL
};

// The names of the records wanted from one file table (config, configsave,
// configcas, params).
struct server_request {
  std::string table;
  std::vector<std::string> names;
};

// What an infobase's tables besides config hold in brief, asked for with its
// first records so that a base without a saved configuration or extensions
// costs no statement of its own for them. Each value is empty when its table
// or column is missing.
struct server_summary {
  std::optional<int32_t> platform_required;  // ibversion's platformversionreq (80313)
  std::optional<int32_t> users;              // v8users rows with a name (never the names)
  std::optional<int32_t> saved;              // configsave's names
  std::optional<std::string> saved_at;       // their latest modified, "YYYY-MM-DDThh:mm:ss"
  std::optional<int32_t> extensions;         // _extensionsinfo's rows
};

// One value of a row read by infobase_store::rows: absent (null, missing
// column, or larger than kMaxServerValueSize), or its bytes (bytea as stored,
// any other type as its text in UTF-8).
struct server_value {
  bool present = false;
  bool binary = false;
  std::vector<uint8_t> bytes;
  bool oversized = false;      // absent since it is larger than kMaxServerValueSize
  memory_reservation held;     // the memory budget's bytes for `bytes`
};

// The largest value of a row read by infobase_store::rows.
constexpr uint64_t kMaxServerValueSize = uint64_t{16} << 20;
// The most rows infobase_store::rows reads of a table.
constexpr size_t kMaxServerTableRows = 100'000;

// Why a connection or a statement failed, where it decides what is tried
// next.
enum class server_failure {
  other,
  timed_out,      // a connect or statement timeout, or a server that stopped answering: not tried again
  no_free_slots,  // the server had no connection slot free (PostgreSQL's SQLSTATE 53300)
};

// Whether a fetch also asks for server_summary's facts.
enum class fetch_summary { without, with };

// What one fetch (infobase_store::fetch) gave: the records asked for, and
// the summary exactly when it was asked for.
struct server_fetch {
  std::vector<server_record> records;
  std::optional<server_summary> summary;
};

// What an infobase store answers: one database of a DBMS server, reached
// read-only through its driver (store_driver::open). It sends only
// statements that read, bounds what it takes of every answer as stated
// below whatever the server sends, and counts the statements it sent. A call
// that fails gives a failure whose text is the server's or the client's
// reason (never holding a password), without parameters: the reader above
// names it as the reason of its own report. Not thread-safe: one thread at a
// time; any number of stores may live on different threads.
class infobase_store {
 public:
  virtual ~infobase_store() = default;

  // The names of the server's databases that allow connections, sorted.
  virtual result<std::vector<std::string>> databases() = 0;
  // True when schema public holds the tables of every infobase
  // (holds_infobase: config, params and ibversion). The same statement
  // learns which of the system tables an inventory reads (system_tables:
  // configsave, configcas, _extensionsinfo, v8users) exist and their
  // columns, which the statements below then name.
  virtual result<bool> is_infobase() = 0;
  // True when is_infobase found `table` in schema public as an ordinary
  // table (a partitioned one included); nothing else is read.
  virtual bool has_table(const std::string& table) const = 0;
  // What is_infobase found named `table` in schema public when it is some
  // other relation (a view, a foreign table, …), as a report names its kind
  // ("представление"); empty when it found nothing of that name or a
  // table.
  virtual std::optional<std::u16string> other_relation(const std::string& table) const = 0;
  // The column of `table` whose name matches `field` as field_name_matches
  // does (a leading underscore and case ignored); empty when none.
  virtual std::optional<std::string> column(const std::string& table, std::u16string_view field) const = 0;
  // The records named in `requests` (compared as the server compares the
  // column filename), every request in one statement; a name with no rows is
  // left out, a table is_infobase did not find is passed over. Every row is
  // sized on the server before its bytes are sent. With fetch_summary::with,
  // the same statement gives the summary of the tables besides config.
  virtual result<server_fetch> fetch(const std::vector<server_request>& requests, fetch_summary summary) = 0;
  // The rows of `table` with the values of `columns` (names as the server
  // gives them; an empty name gives absent values), in the order of the
  // column `order` (when not empty), in one statement, each value sized on
  // the server before it is sent; at most kMaxServerTableRows. None for a
  // table is_infobase did not find.
  virtual result<std::vector<std::vector<server_value>>> rows(const std::string& table,
                                                              const std::vector<std::string>& columns,
                                                              const std::string& order) = 0;
  // True when `table` has no rows.
  virtual result<bool> is_empty(const std::string& table) = 0;
  // Statements sent so far.
  virtual int statements() const = 0;
  // The kind of the last failure of a statement. After a timeout (the
  // statement timeout, or no answer within it and a grace the driver gives)
  // the store sends nothing more: every later call fails at once.
  virtual server_failure last_failure() const = 0;
};

}  // namespace idscout
