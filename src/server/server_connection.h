#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_budget.h"

namespace idscout {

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
// password, dbname set to the target's database when it has one, then the
// database, hosts and port that a service file or the environment adds to
// them as the library resolves the address (read without connecting). An
// address the library cannot read is shown with its passwords cut out of the
// text (address_without_password).
std::u16string server_record_path(const server_target& target);

// True when a database is named for the address anywhere the client library
// takes one from: its dbname, a service file's entry for its service= (or
// PGSERVICE), PGDATABASE. An address the library cannot read (or whose
// service it cannot find) counts as naming one, so that the connection
// reports what is wrong with it.
bool address_names_database(const std::string& address);

// The reason server_connection::open gives, without connecting, for an
// address it will not use: the client library cannot parse it
// (unparsed_address_reason), or it reads a password there other than the
// strictest reading finds (kAmbiguousPasswordReason). Empty when the address
// can be used.
std::optional<std::u16string> unusable_address_reason(const std::string& address);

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

// One value of a row read by server_connection::rows: absent (null, missing
// column, or larger than kMaxServerValueSize), or its bytes (bytea as stored,
// any other type as its text in UTF-8).
struct server_value {
  bool present = false;
  bool binary = false;
  std::vector<uint8_t> bytes;
  bool oversized = false;  // absent since it is larger than kMaxServerValueSize
};

// The largest value of a row read by server_connection::rows.
constexpr uint64_t kMaxServerValueSize = uint64_t{16} << 20;
// The most rows server_connection::rows reads of a table.
constexpr size_t kMaxServerTableRows = 100'000;

// Why a connection or a statement failed, where it decides what is tried
// next.
enum class server_failure {
  other,
  timed_out,      // a connect or statement timeout, or a server that stopped answering: not tried again
  no_free_slots,  // the server had no connection slot free (SQLSTATE 53300)
};

// How long a connection refused for want of free slots is tried again, with
// a growing pause (0.25 s doubling to 5 s) between tries, before it fails
// with the server's reason.
constexpr int kSlotWaitSeconds = 120;
// How long past the statement timeout a statement's answer is waited for
// before the server is taken for one that stopped answering.
constexpr int kStalledPeerGraceSeconds = 5;

// A read-only connection to one database of a PostgreSQL server, through the
// client library. It sends only SELECT statements, asks for rows in binary
// form, and counts the statements it sent. Not thread-safe: one thread at a
// time; any number of connections may live on different threads.
class server_connection {
 public:
  // Connects to `target` with the client library's conventions (the password
  // from where the library takes it: the address, the password file,
  // PGPASSWORD, a service file), every transaction read-only, search_path
  // pinned to pg_catalog, the application name idscout-scan, a connect
  // timeout of 10 s unless the address or PGCONNECT_TIMEOUT gives one, TCP
  // keepalives unless the address sets them, and a statement timeout of
  // 300 s unless the address's options or PGOPTIONS set one. A server that
  // has no connection slot free is tried again within kSlotWaitSeconds, and
  // the process's connections to it are narrowed to what it accepts
  // (connection_limiter). Server notices are dropped, never printed. Null
  // after a failure, with the library's or the server's reason in `reason`
  // (never holding a password) and its kind in `failure` when given.
  static std::unique_ptr<server_connection> open(const server_target& target, std::u16string& reason,
                                                 server_failure* failure = nullptr);
  virtual ~server_connection() = default;

  // The names of the server's databases that allow connections, sorted.
  // Empty after a failure, with the server's reason in `reason`.
  virtual std::optional<std::vector<std::string>> databases(std::u16string& reason) = 0;
  // True when schema public holds the tables config, params and ibversion.
  // The same statement learns which of the system tables an inventory reads
  // (configsave, configcas, _extensionsinfo, v8users) exist and their
  // columns, which the statements below then name. Empty after a failure,
  // with the server's reason.
  virtual std::optional<bool> is_infobase(std::u16string& reason) = 0;
  // True when is_infobase found `table` in schema public as an ordinary
  // table (relkind r, or p for a partitioned one); nothing else is read.
  virtual bool has_table(const std::string& table) const = 0;
  // The kind of relation (pg_class.relkind: 'r', 'p', 'v', 'm', 'f', …)
  // is_infobase found named `table` in schema public; empty when none.
  virtual std::optional<char> relation_kind(const std::string& table) const = 0;
  // The column of `table` whose name matches `field` as field_name_matches
  // does (a leading underscore and case ignored); empty when none.
  virtual std::optional<std::string> column(const std::string& table, std::u16string_view field) const = 0;
  // The records named in `requests` (compared as the server compares the
  // column filename), every request in one statement; a name with no rows is
  // left out, a table is_infobase did not find is passed over. Every row is
  // sized on the server before its bytes are sent. With `summary`, the same
  // statement fills it from the tables besides config. Empty after a
  // failure, with the reason.
  virtual std::optional<std::vector<server_record>> fetch(const std::vector<server_request>& requests,
                                                          std::u16string& reason,
                                                          server_summary* summary = nullptr) = 0;
  // The rows of `table` with the values of `columns` (names as the server
  // gives them; an empty name gives absent values), in the order of the
  // column `order` (when not empty), in one statement, each value sized on
  // the server before it is sent; at most kMaxServerTableRows. None for a
  // table is_infobase did not find. Empty after a failure, with the reason.
  virtual std::optional<std::vector<std::vector<server_value>>> rows(const std::string& table,
                                                                     const std::vector<std::string>& columns,
                                                                     const std::string& order,
                                                                     std::u16string& reason) = 0;
  // True when `table` has no rows. Empty after a failure, with the reason.
  virtual std::optional<bool> is_empty(const std::string& table, std::u16string& reason) = 0;
  // Statements sent so far.
  virtual int statements() const = 0;
  // The kind of the last failure of a statement. After a timeout (the
  // statement timeout, or no answer within it and kStalledPeerGraceSeconds
  // more) the connection sends nothing more: every later call fails at once.
  virtual server_failure last_failure() const = 0;
};

}  // namespace idscout
