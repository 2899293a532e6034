#include "server/postgresql/postgresql_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

#include "platform/fault.h"
#include "platform/text.h"
#include "server/connection_limiter.h"
#include "server/infobase_schema.h"
#include "server/infobase_statements.h"
#include "server/postgresql/postgresql_dialect.h"
#include "server/postgresql/record_assembly.h"
#include "server/server_address.h"
#include "server/socket_wait.h"

namespace idscout {

namespace {

// Type numbers of the columns a fetch asks for (fixed in every server).
constexpr Oid kTextType = 25;
constexpr Oid kInt4Type = 23;
constexpr Oid kBoolType = 16;
constexpr Oid kByteaType = 17;
// The longest a statement may run on the server unless the address's options
// or PGOPTIONS say otherwise.
constexpr const char* kStatementTimeout = "300s";
constexpr double kStatementTimeoutSeconds = 300;

using steady_clock = std::chrono::steady_clock;

struct option_list_deleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using option_list = std::unique_ptr<PQconninfoOption, option_list_deleter>;

struct result_deleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using result_ptr = std::unique_ptr<PGresult, result_deleter>;

// The settings of `address` as the library reads them; null with the
// library's message in `error` when it cannot.
option_list parse_address(const std::string& address, std::string& error) {
  char* message = nullptr;
  option_list options(PQconninfoParse(address.c_str(), &message));
  if (options == nullptr) {
    error = message != nullptr ? message : "out of memory";
    if (message != nullptr) PQfreemem(message);
  }
  return options;
}

const char* option_value(const PQconninfoOption* options, std::string_view keyword) {
  for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
    if (keyword == option->keyword) return option->val;
  }
  return nullptr;
}

// The library's or the server's message as a reason: UTF-8 to UTF-16, the
// trailing line break dropped, and any of the passwords in play replaced.
std::u16string reason_text(std::string message, const std::vector<std::string>& secrets) {
  return utf8_to_utf16(without_secrets(std::move(message), secrets));
}

// The server settings of a connection: the statement timeout a default that
// `given` (the address's options, or PGOPTIONS) may override; after them,
// what no address overrides: read-only transactions, the search path pinned
// to pg_catalog (so that no function or operator of a database's own schema
// is ever found in place of the system's), and no row-level security policy
// applied (a query a policy would change fails instead of running the
// policy's expressions).
std::string scanner_options(const std::string& given) {
  return std::string("-c statement_timeout=") + kStatementTimeout + (given.empty() ? "" : " ") + given +
         " -c default_transaction_read_only=on -c search_path=pg_catalog -c row_security=off";
}

// True when the library reads in `options` the one password the strictest
// reading finds in `address`, or none where that finds none.
bool password_read_alike(const std::string& address, const PQconninfoOption* options) {
  const char* password = option_value(options, "password");
  for (const std::string& found : address_passwords(address)) {
    if (password == nullptr || found != password) return false;
  }
  return true;
}

// Waits until the socket of `connection` can be read (or written), or until
// `deadline` when `bounded`; false when the deadline came first.
bool wait_socket(PGconn* connection, bool for_write, bool bounded, steady_clock::time_point deadline) {
  const int socket = PQsocket(connection);
  if (socket < 0) return true;  // the library reports what is wrong
  return wait_for_socket(socket, for_write ? socket_readiness::writable : socket_readiness::readable,
                         bounded ? std::optional(deadline) : std::nullopt);
}

// The server a connection goes to, as the limiter names it: its hosts, host
// addresses and ports among `settings` (as the address and, when resolved,
// a service file and the environment give them).
std::string server_key(const PQconninfoOption* settings) {
  std::string key;
  for (const char* keyword : {"host", "hostaddr", "port"}) {
    const char* value = option_value(settings, keyword);
    key += std::string(value != nullptr ? value : "") + "|";
  }
  return key;
}

class pq_connection : public infobase_store {
 public:
  // Owns `connection` and the limiter's count for `server`.
  pq_connection(PGconn* connection, std::vector<std::string> secrets, std::string server, double statement_timeout)
      : connection_(connection),
        secrets_(std::move(secrets)),
        server_(std::move(server)),
        statement_timeout_(statement_timeout) {}
  ~pq_connection() override {
    PQfinish(connection_);
    connection_limiter::shared().release(server_);
  }

  std::optional<std::vector<std::string>> databases(std::u16string& reason) override {
    result_ptr result = run("SELECT datname::pg_catalog.text FROM pg_catalog.pg_database WHERE datallowconn ORDER BY datname", {},
                            {kTextType}, reason);
    if (result == nullptr) return std::nullopt;
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      names.emplace_back(PQgetvalue(result.get(), row, 0), static_cast<size_t>(PQgetlength(result.get(), row, 0)));
    }
    return names;
  }

  std::optional<bool> is_infobase(std::u16string& reason) override {
    // One look at the catalogue: the system tables of schema public that an
    // identification and an inventory read, what kind of relation each is,
    // with their columns (lookups in the catalogue cache and its index of
    // columns, no join to plan).
    std::string tables;
    for (const system_table& table : system_tables()) {
      const std::string name(table.name);
      const sql_dialect& dialect = postgresql_dialect();
      tables += std::string(tables.empty() ? "" : ", ") + "(" + dialect.literal(name) + ", pg_catalog.to_regclass(" +
                dialect.literal("public." + name) + "))";
    }
    result_ptr result = run(
        "SELECT t.name, c.relkind::pg_catalog.text, a.attname::pg_catalog.text, a.atttypid OPERATOR(pg_catalog.=) 17 "
        "FROM (VALUES " + tables + ") AS t(name, id) "
        "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.id "
        "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid "
        "AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped ORDER BY t.name, a.attnum",
        {}, {kTextType, kTextType, kTextType, kBoolType}, reason);
    if (result == nullptr) return std::nullopt;
    tables_.clear();
    // A table has at most 1600 columns; a few more for those dropped.
    const auto most_columns = static_cast<int>(system_tables().size() * 1700);
    if (PQntuples(result.get()) > most_columns) {
      reason = u"Сервер прислал больше строк, чем их может быть";
      return std::nullopt;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      if (PQgetisnull(result.get(), row, 0) || PQgetlength(result.get(), row, 1) != 1 ||
          PQgetisnull(result.get(), row, 2) != PQgetisnull(result.get(), row, 3) ||
          (!PQgetisnull(result.get(), row, 3) && PQgetlength(result.get(), row, 3) != 1)) {
        reason = u"Сервер прислал не то, что запрошено";
        return std::nullopt;
      }
      std::string table(PQgetvalue(result.get(), row, 0), static_cast<size_t>(PQgetlength(result.get(), row, 0)));
      if (tables_.empty() || tables_.back().name != table) {
        tables_.push_back({{std::move(table), {}, {}}, PQgetvalue(result.get(), row, 1)[0]});
      }
      if (PQgetisnull(result.get(), row, 2)) continue;
      tables_.back().columns.emplace_back(PQgetvalue(result.get(), row, 2),
                                          static_cast<size_t>(PQgetlength(result.get(), row, 2)));
      tables_.back().binary.push_back(PQgetvalue(result.get(), row, 3)[0] != 0);
    }
    return holds_infobase([&](std::string_view table) { return has_table(std::string(table)); });
  }

  std::optional<std::u16string> other_relation(const std::string& table) const override {
    for (const table_columns& found : tables_) {
      if (found.name == table) return found.kind == 'r' || found.kind == 'p' ? std::nullopt : std::optional(kind_name(found.kind));
    }
    return std::nullopt;
  }

  bool has_table(const std::string& table) const override { return find_table(table) != nullptr; }

  std::optional<std::string> column(const std::string& table, std::u16string_view field) const override {
    const table_columns* found = find_table(table);
    if (found == nullptr) return std::nullopt;
    for (const std::string& name : found->columns) {
      if (same_field(name, field)) return name;
    }
    return std::nullopt;
  }

  std::optional<std::vector<std::vector<server_value>>> rows(const std::string& table,
                                                             const std::vector<std::string>& columns,
                                                             const std::string& order,
                                                             std::u16string& reason) override {
    const table_columns* found = find_table(table);
    if (found == nullptr) return std::vector<std::vector<server_value>>{};
    const rows_statement statement = statements_of().rows(*found, columns, order);
    std::vector<Oid> types;
    for (bool bytes : statement.binary) types.push_back(bytes ? kByteaType : kTextType);
    types.push_back(kInt4Type);
    // Each value is held against the memory budget as its row comes.
    std::vector<std::vector<server_value>> rows;
    std::optional<std::u16string> problem = read_rows(
        statement.text, {},
        [&](const PGresult* row, std::u16string& found) {
          if (rows.size() == kMaxServerTableRows) {
            found = u"Сервер прислал больше строк, чем их может быть";
            return false;
          }
          if (!has_columns(row, types)) {
            found = u"Сервер прислал не те столбцы, что запрошены";
            return false;
          }
          return take_value_row(cells_of(row, 0), statement.binary, rows.emplace_back(), found);
        },
        reason);
    if (!problem) return std::nullopt;
    if (!problem->empty()) {
      reason = std::move(*problem);
      return std::nullopt;
    }
    return rows;
  }

  std::optional<bool> is_empty(const std::string& table, std::u16string& reason) override {
    result_ptr result = run(statements_of().is_empty(table), {}, {kBoolType}, reason);
    if (result == nullptr) return std::nullopt;
    if (!one_value(result.get(), 1, reason)) return std::nullopt;
    return PQgetvalue(result.get(), 0, 0)[0] != 0;
  }

  std::optional<std::vector<server_record>> fetch(const std::vector<server_request>& requests, std::u16string& reason,
                                                  server_summary* summary) override {
    const fetch_statement statement =
        statements_of().fetch(requests, summary != nullptr ? fetch_summary::with : fetch_summary::without);
    if (statement.text.empty()) return std::vector<server_record>{};
    std::vector<const char*> values;
    for (const std::string& value : statement.parameters) values.push_back(value.c_str());
    record_assembly assembly(requests, summary, kMaxServerRecordSize * statement.names);
    static const std::vector<Oid> kColumns = {kTextType, kTextType, kInt4Type, kInt4Type, kByteaType};
    const std::vector<Oid>& types = summary != nullptr ? summarized_columns() : kColumns;
    std::optional<std::u16string> read = read_rows(
        statement.text, values,
        [&](const PGresult* row, std::u16string& found) {
          if (!assembly.count_row(found)) return false;
          if (!has_columns(row, types)) {
            found = u"Сервер прислал не те столбцы, что запрошены";
            return false;
          }
          return assembly.take(cells_of(row, 0), found);
        },
        reason);
    if (!read) return std::nullopt;
    std::u16string problem = std::move(*read);
    if (problem.empty()) assembly.finish(problem);
    if (!problem.empty()) {
      reason = std::move(problem);
      return std::nullopt;
    }
    return assembly.take_records();
  }

  int statements() const override { return statements_; }
  server_failure last_failure() const override { return failure_; }

 private:
  // Sends `statement` with its values and reads its answer a row at a time,
  // so that the client library holds one row at once: `take` gets each row
  // (a result of one row) and returns false, setting its problem, to take no
  // more: the statement is then cancelled and its answer read to the end. Empty, with
  // the reason, when the statement could not be sent or its answer failed to
  // come in time; else the first problem of the answer or of `take` (empty
  // when there was none).
  std::optional<std::u16string> read_rows(const std::string& statement, const std::vector<const char*>& values,
                                          const std::function<bool(const PGresult*, std::u16string&)>& take,
                                          std::u16string& reason) {
    if (!send(statement, values, reason)) return std::nullopt;
    if (PQsetSingleRowMode(connection_) == 0) {
      reason = reason_text(PQerrorMessage(connection_), secrets_);
      drain();
      return std::nullopt;
    }
    std::u16string problem;
    for (;;) {
      std::optional<result_ptr> next = next_result(reason);
      if (!next) return std::nullopt;
      result_ptr result = std::move(*next);
      if (result == nullptr) break;
      const ExecStatusType status = PQresultStatus(result.get());
      if (status == PGRES_TUPLES_OK) continue;  // the end of the rows
      if (status != PGRES_SINGLE_TUPLE) {
        if (problem.empty()) problem = failure_reason(result.get());
        continue;
      }
      if (!problem.empty()) continue;
      if (!take(result.get(), problem)) cancel();
    }
    return problem;
  }

  // Sends `statement` with its values (rows in binary form) and sets the
  // time by which its answer must have come; false with the reason when it
  // cannot be sent, or when the connection stopped answering before.
  bool send(const std::string& statement, const std::vector<const char*>& values, std::u16string& reason) {
    if (stalled_) {
      reason = stalled_reason();
      return false;
    }
    failure_ = server_failure::other;
    ++statements_;
    deadline_ = steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(statement_timeout_ * 1000)) +
                std::chrono::seconds(kStalledPeerGraceSeconds);
    if (PQsendQueryParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 1) == 0) {
      reason = reason_text(PQerrorMessage(connection_), secrets_);
      drain();
      return false;
    }
    return true;
  }

  // The next result of the statement sent, waiting for it no longer than
  // the statement's deadline (none when the statement timeout is off); null
  // after the last. Empty when the deadline passed: the server is taken for
  // one that stopped answering, and the connection is used no more.
  std::optional<result_ptr> next_result(std::u16string& reason) {
    while (PQisBusy(connection_) != 0) {
      if (!wait_socket(connection_, false, statement_timeout_ > 0, deadline_)) {
        stalled_ = true;
        failure_ = server_failure::timed_out;
        reason = stalled_reason();
        return std::nullopt;
      }
      if (PQconsumeInput(connection_) == 0) break;  // PQgetResult reports the failure
    }
    return result_ptr(PQgetResult(connection_));
  }

  std::u16string stalled_reason() const {
    return u"Сервер СУБД не ответил за " + utf8_to_utf16(std::to_string(static_cast<int64_t>(statement_timeout_))) +
           u" с (statement_timeout) и ещё " + utf8_to_utf16(std::to_string(kStalledPeerGraceSeconds)) +
           u" с: соединение оставлено";
  }

  // The reason of a failed result, its kind kept: a statement cancelled
  // (SQLSTATE 57014, as the statement timeout cancels one) is a timeout.
  std::u16string failure_reason(const PGresult* result) {
    const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (code != nullptr && std::strcmp(code, "57014") == 0) failure_ = server_failure::timed_out;
    std::u16string reason = reason_text(PQresultErrorMessage(result), secrets_);
    if (reason.empty()) reason = reason_text(PQerrorMessage(connection_), secrets_);
    return reason;
  }

  // Sends `statement` and takes its whole result, checking that its columns
  // have the types `types`; null after a failure, with the reason.
  result_ptr run(const std::string& statement, const std::vector<const char*>& values,
                 const std::vector<Oid>& types, std::u16string& reason) {
    if (!send(statement, values, reason)) return nullptr;
    result_ptr result;
    for (;;) {
      std::optional<result_ptr> next = next_result(reason);
      if (!next) return nullptr;
      if (*next == nullptr) break;
      if (result == nullptr || PQresultStatus(next->get()) != PGRES_TUPLES_OK) result = std::move(*next);
    }
    if (result == nullptr || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      reason = result != nullptr ? failure_reason(result.get()) : reason_text(PQerrorMessage(connection_), secrets_);
      return nullptr;
    }
    if (!has_columns(result.get(), types)) {
      reason = u"Сервер прислал не те столбцы, что запрошены";
      return nullptr;
    }
    return result;
  }

  // The values of row `row` of `result` as cells (views into the result).
  static std::vector<row_cell> cells_of(const PGresult* result, int row) {
    std::vector<row_cell> cells;
    for (int field = 0; field < PQnfields(result); ++field) {
      if (PQgetisnull(result, row, field)) {
        cells.emplace_back();
      } else {
        cells.emplace_back(std::string_view(PQgetvalue(result, row, field),
                                            static_cast<size_t>(PQgetlength(result, row, field))));
      }
    }
    return cells;
  }

  static bool has_columns(const PGresult* result, const std::vector<Oid>& types) {
    if (PQnfields(result) != static_cast<int>(types.size())) return false;
    for (size_t i = 0; i < types.size(); ++i) {
      if (PQftype(result, static_cast<int>(i)) != types[i] || PQfformat(result, static_cast<int>(i)) != 1) {
        return false;
      }
    }
    return true;
  }

  static bool one_value(const PGresult* result, int length, std::u16string& reason) {
    if (PQntuples(result) == 1 && !PQgetisnull(result, 0, 0) && PQgetlength(result, 0, 0) == length) return true;
    reason = u"Сервер прислал не то, что запрошено";
    return false;
  }

  // The statements of this database's infobase, in PostgreSQL's dialect,
  // naming what is_infobase found.
  infobase_statements statements_of() const {
    return infobase_statements(postgresql_dialect(), [this](const std::string& table) -> const known_table* {
      return find_table(table);
    });
  }

  // The column types of every row of a fetch that carries the summary: a
  // record's five, then the summary's five.
  static const std::vector<Oid>& summarized_columns() {
    static const std::vector<Oid> kSummarized = {kTextType, kTextType, kInt4Type, kInt4Type, kByteaType,
                                                 kInt4Type, kInt4Type, kInt4Type, kTextType,  kInt4Type};
    return kSummarized;
  }

  // A relation is_infobase found: its name, columns and which of them are
  // bytea, and its kind.
  struct table_columns : known_table {
    char kind = 'r';  // pg_class.relkind
  };

  // The table `table` when is_infobase found it an ordinary table (a
  // partitioned one included); null for a missing one and for any other
  // kind of relation, which is never read.
  const table_columns* find_table(const std::string& table) const {
    for (const table_columns& found : tables_) {
      if (found.name == table) return found.kind == 'r' || found.kind == 'p' ? &found : nullptr;
    }
    return nullptr;
  }

  // What a relation of kind `kind` (pg_class.relkind) is, as a report names it.
  static std::u16string kind_name(char kind) {
    switch (kind) {
      case 'v': return u"представление";
      case 'm': return u"материализованное представление";
      case 'f': return u"внешняя таблица";
      case 'S': return u"последовательность";
      case 'c': return u"составной тип";
      case 'i':
      case 'I': return u"индекс";
      default: return u"relkind " + utf8_to_utf16(std::string(1, kind));
    }
  }

  // A column's name against a field's: case and one leading underscore
  // ignored ("_extname" and "EXTNAME").
  static bool same_field(std::string_view column, std::u16string_view field) {
    if (!column.empty() && column.front() == '_') column.remove_prefix(1);
    if (!field.empty() && field.front() == u'_') field.remove_prefix(1);
    return equal_ignore_case(utf8_to_utf16(column), field);
  }

  void cancel() {
    if (PGcancel* handle = PQgetCancel(connection_)) {
      char message[256];
      PQcancel(handle, message, sizeof message);
      PQfreeCancel(handle);
    }
  }

  void drain() {
    for (;;) {
      std::u16string ignored;
      std::optional<result_ptr> next = next_result(ignored);
      if (!next || *next == nullptr) return;
    }
  }

  PGconn* connection_;
  std::vector<std::string> secrets_;  // passwords that may be in play, kept out of reasons
  std::string server_;                // as the limiter names it
  double statement_timeout_;          // seconds; 0: none
  steady_clock::time_point deadline_;  // by when the statement sent must be answered
  bool stalled_ = false;               // the server stopped answering: nothing more is sent
  server_failure failure_ = server_failure::other;
  int statements_ = 0;
  std::vector<table_columns> tables_;  // as is_infobase found them
};

}  // namespace

namespace {

// The user a probe of resolved_settings names, so that a database named
// nowhere shows as this name, which the library takes for the database then.
constexpr char kProbeUser[] = "idscout-probe: no database named";

// The settings the library resolves for `address` from the address itself,
// a service file (its service= or PGSERVICE) and the environment (PGDATABASE,
// PGHOST, PGPORT, …), the user set to kProbeUser: read without connecting,
// through a start with an sslmode of its own that the library refuses
// before it reaches any server. Null when the library resolves nothing (a
// service that is not defined, say): the connection then says why.
option_list resolved_settings(const std::string& address) {
  const char* keywords[] = {"dbname", "user", "sslmode", nullptr};
  const char* values[] = {address.c_str(), kProbeUser, "idscout-probe-never-connects", nullptr};
  PGconn* probe = PQconnectStartParams(keywords, values, 1);
  if (probe == nullptr) return nullptr;
  if (PQstatus(probe) != CONNECTION_BAD) {  // never so; closed at once if it were
    PQfinish(probe);
    return nullptr;
  }
  option_list settings(PQconninfo(probe));
  PQfinish(probe);
  const char* user = settings ? option_value(settings.get(), "user") : nullptr;
  if (user == nullptr || std::strcmp(user, kProbeUser) != 0) return nullptr;
  return settings;
}

}  // namespace

std::u16string server_record_path(const server_target& target) {
  std::string error;
  option_list options = parse_address(target.address, error);
  if (options == nullptr || !password_read_alike(target.address, options.get())) {
    return address_text_with_database(target.address, target.database);
  }
  // What a service or the environment adds to the address: where the
  // connection goes, and the database unless the target names its own.
  option_list resolved = resolved_settings(target.address);
  std::string text;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    const bool dbname = std::strcmp(option->keyword, "dbname") == 0;
    const char* value = dbname && target.database ? target.database->c_str() : option->val;
    if (value == nullptr || std::strchr(option->dispchar, '*') != nullptr) continue;
    // A value that is itself written as settings (a database named
    // "host=… password=…") keeps nothing from a password-like word on.
    const std::string shown = std::strchr(value, '=') != nullptr ? text_before_password_word(value) : value;
    if (!text.empty()) text += ' ';
    text += std::string(option->keyword) + "=" + address_value(shown);
  }
  for (const char* keyword : {"dbname", "host", "hostaddr", "port"}) {
    const char* given = option_value(options.get(), keyword);
    const char* added = resolved ? option_value(resolved.get(), keyword) : nullptr;
    if ((given != nullptr && *given != '\0') || added == nullptr || *added == '\0') continue;
    if (std::strcmp(keyword, "dbname") == 0 && (target.database || std::strcmp(added, kProbeUser) == 0)) continue;
    const std::string shown = std::strchr(added, '=') != nullptr ? text_before_password_word(added) : added;
    text += std::string(text.empty() ? "" : " ") + keyword + "=" + address_value(shown);
  }
  return utf8_to_utf16(text);
}

bool address_names_database(const std::string& address) {
  std::string error;
  option_list options = parse_address(address, error);
  if (options == nullptr || !password_read_alike(address, options.get())) return true;
  const char* dbname = option_value(options.get(), "dbname");
  if (dbname != nullptr && *dbname != '\0') return true;
  // Named by a service or PGDATABASE, as libpq takes it.
  option_list resolved = resolved_settings(address);
  if (resolved == nullptr) return true;
  const char* found = option_value(resolved.get(), "dbname");
  return found != nullptr && *found != '\0' && std::strcmp(found, kProbeUser) != 0;
}

namespace {

// The seconds the connection being made may take: the connect timeout it
// resolved (at least 2 s, as the library takes it) for each of its hosts; 0
// for none.
int connect_seconds(PGconn* connection) {
  PQconninfoOption* resolved = PQconninfo(connection);
  if (resolved == nullptr) return 0;
  int seconds = 0;
  int hosts = 1;
  for (const PQconninfoOption* option = resolved; option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    if (std::strcmp(option->keyword, "connect_timeout") == 0) seconds = std::atoi(option->val);
    if (std::strcmp(option->keyword, "host") == 0 || std::strcmp(option->keyword, "hostaddr") == 0) {
      hosts = std::max(hosts, 1 + static_cast<int>(std::count(option->val, option->val + std::strlen(option->val), ',')));
    }
  }
  PQconninfoFree(resolved);
  if (seconds <= 0) return 0;
  return std::max(seconds, 2) * hosts;
}

// One attempt at a connection with the settings `keywords` and `values`,
// made step by step so that what the server says is never printed by the
// library's own notice processor (notices are dropped) and a server error
// carries its SQLSTATE. Null after a failure, with the reason and its kind.
PGconn* connect_once(const std::vector<const char*>& keywords, const std::vector<const char*>& values,
                     const std::vector<std::string>& secrets, std::u16string& reason, server_failure& kind) {
  kind = server_failure::other;
  PGconn* connection = PQconnectStartParams(keywords.data(), values.data(), 1);
  if (connection == nullptr) {
    reason = u"Недостаточно памяти";
    return nullptr;
  }
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
  bool timed_out = false;
  if (PQstatus(connection) != CONNECTION_BAD) {
    const int seconds = connect_seconds(connection);
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(seconds);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
      if (!wait_socket(connection, state == PGRES_POLLING_WRITING, seconds > 0, deadline)) {
        timed_out = true;
        break;
      }
      state = PQconnectPoll(connection);
    }
    if (!timed_out && state == PGRES_POLLING_OK && PQstatus(connection) == CONNECTION_OK) {
      PQsetErrorVerbosity(connection, PQERRORS_DEFAULT);
      return connection;
    }
  }
  if (timed_out) {
    kind = server_failure::timed_out;
    reason = u"timeout expired: сервер СУБД не ответил за время connect_timeout";
  } else {
    std::vector<std::string> codes;
    reason = reason_text(plain_server_message(PQerrorMessage(connection), codes), secrets);
    if (std::find(codes.begin(), codes.end(), "53300") != codes.end()) kind = server_failure::no_free_slots;
    if (reason.find(u"timeout expired") != std::u16string::npos) kind = server_failure::timed_out;
  }
  PQfinish(connection);
  return nullptr;
}

}  // namespace

std::optional<std::u16string> unusable_address_reason(const std::string& address) {
  std::string error;
  option_list options = parse_address(address, error);
  if (options == nullptr) return unparsed_address_reason(error);
  if (!password_read_alike(address, options.get())) return kAmbiguousPasswordReason;
  return std::nullopt;
}

std::unique_ptr<infobase_store> open_postgresql_store(const server_target& target, std::u16string& reason,
                                                      server_failure* failure) {
  server_failure ignored = server_failure::other;
  server_failure& kind = failure != nullptr ? *failure : ignored;
  kind = server_failure::other;
  if (std::optional<std::u16string> unusable = unusable_address_reason(target.address)) {
    reason = std::move(*unusable);
    return nullptr;
  }
  std::string error;
  option_list options = parse_address(target.address, error);  // parsed above: it reads
  if (options == nullptr) {
    reason = unparsed_address_reason(error);
    return nullptr;
  }
  std::vector<std::string> secrets = address_passwords(target.address);
  if (const char* password = option_value(options.get(), "password")) secrets.emplace_back(password);
  if (const char* password = std::getenv("PGPASSWORD")) secrets.emplace_back(password);
  // The scanner's server settings ride on the options the address or
  // PGOPTIONS already gives (scanner_options).
  std::string server_options;
  if (const char* given = option_value(options.get(), "options")) {
    server_options = given;
  } else if (const char* environment = std::getenv("PGOPTIONS")) {
    server_options = environment;
  }
  server_options = scanner_options(server_options);
  // Settings before the expanded address are defaults it may override; those
  // after it are the scanner's own.
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  if (option_value(options.get(), "connect_timeout") == nullptr && std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keywords.push_back("connect_timeout");
    values.push_back("10");
  }
  // A peer that is gone is noticed while a connection waits, unless the
  // address sets these itself.
  for (const auto& [keyword, value] : {std::pair{"keepalives", "1"}, std::pair{"keepalives_idle", "30"},
                                       std::pair{"keepalives_interval", "10"}, std::pair{"keepalives_count", "3"}}) {
    keywords.push_back(keyword);
    values.push_back(value);
  }
  // The name a server's activity and logs show, unless the address or
  // PGAPPNAME gives one, as libpq's own programs name themselves.
  keywords.push_back("fallback_application_name");
  values.push_back("idscout-scan");
  keywords.push_back("dbname");
  values.push_back(target.address.c_str());
  if (target.database) {
    keywords.push_back("dbname");
    values.push_back(target.database->c_str());
  }
  keywords.push_back("options");
  values.push_back(server_options.c_str());
  keywords.push_back("client_encoding");
  values.push_back("UTF8");
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  option_list resolved = resolved_settings(target.address);
  const std::string server = server_key(resolved ? resolved.get() : options.get());
  connection_limiter& limiter = connection_limiter::shared();
  const steady_clock::time_point give_up = steady_clock::now() + std::chrono::seconds(kSlotWaitSeconds);
  auto pause = std::chrono::milliseconds(250);
  for (;;) {
    limiter.acquire(server);
    PGconn* connection = connect_once(keywords, values, secrets, reason, kind);
    if (connection != nullptr) {
      return std::make_unique<pq_connection>(connection, std::move(secrets), server,
                                             statement_timeout_seconds(server_options, kStatementTimeoutSeconds));
    }
    limiter.release(server);
    if (kind != server_failure::no_free_slots) return nullptr;
    // Fewer connections at once, and this one again after a while.
    limiter.narrow(server);
    if (steady_clock::now() + pause > give_up) return nullptr;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(5000));
  }
}

}  // namespace idscout
