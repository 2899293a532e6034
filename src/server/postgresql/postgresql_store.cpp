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

// A statement's answer (the library's result), owned.
struct answer_deleter {
  void operator()(PGresult* answer) const { PQclear(answer); }
};
using answer_ptr = std::unique_ptr<PGresult, answer_deleter>;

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

// Waits until the socket of `connection` is ready as asked, or until
// `deadline` when one is given; false when the deadline came first.
bool wait_socket(PGconn* connection, socket_readiness readiness, std::optional<steady_clock::time_point> deadline) {
  const int socket = PQsocket(connection);
  if (socket < 0) return true;  // the library reports what is wrong
  return wait_for_socket(socket, readiness, deadline);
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

constexpr char16_t kWrongColumns[] = u"Сервер прислал не те столбцы, что запрошены";
constexpr char16_t kNotAsked[] = u"Сервер прислал не то, что запрошено";
constexpr char16_t kTooManyRows[] = u"Сервер прислал больше строк, чем их может быть";

// The column types of a fetch's rows: a record's five, then with the
// summary its five.
const std::vector<Oid>& fetch_columns(fetch_summary summary) {
  static const std::vector<Oid> kRecord = {kTextType, kTextType, kInt4Type, kInt4Type, kByteaType};
  static const std::vector<Oid> kWithSummary = {kTextType, kTextType, kInt4Type, kInt4Type, kByteaType,
                                                kInt4Type, kInt4Type, kInt4Type, kTextType,  kInt4Type};
  return summary == fetch_summary::with ? kWithSummary : kRecord;
}

// The statement that looks once at the catalogue: the system tables of
// schema public that an identification and an inventory read, what kind of
// relation each is, with their columns (lookups in the catalogue cache and
// its index of columns, no join to plan).
std::string catalogue_statement() {
  const sql_dialect& dialect = postgresql_dialect();
  std::string tables;
  for (const system_table& table : system_tables()) {
    const std::string name(table.name);
    tables += std::string(tables.empty() ? "" : ", ") + "(" + dialect.literal(name) + ", pg_catalog.to_regclass(" +
              dialect.literal("public." + name) + "))";
  }
  return "SELECT t.name, c.relkind::pg_catalog.text, a.attname::pg_catalog.text, a.atttypid OPERATOR(pg_catalog.=) 17 "
         "FROM (VALUES " + tables + ") AS t(name, id) "
         "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.id "
         "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid "
         "AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped ORDER BY t.name, a.attnum";
}

// The text of the value at `row`, `field` of `answer`.
std::string value_text(const PGresult* answer, int row, int field) {
  return std::string(PQgetvalue(answer, row, field), static_cast<size_t>(PQgetlength(answer, row, field)));
}

// The values of row `row` of `answer` as cells (views into the answer).
std::vector<row_cell> cells_of(const PGresult* answer, int row) {
  std::vector<row_cell> cells;
  for (int field = 0; field < PQnfields(answer); ++field) {
    if (PQgetisnull(answer, row, field)) {
      cells.emplace_back();
    } else {
      cells.emplace_back(std::string_view(PQgetvalue(answer, row, field),
                                          static_cast<size_t>(PQgetlength(answer, row, field))));
    }
  }
  return cells;
}

// True when the columns of `answer` have the types `types`, in binary form.
bool has_columns(const PGresult* answer, const std::vector<Oid>& types) {
  if (PQnfields(answer) != static_cast<int>(types.size())) return false;
  for (size_t i = 0; i < types.size(); ++i) {
    if (PQftype(answer, static_cast<int>(i)) != types[i] || PQfformat(answer, static_cast<int>(i)) != 1) {
      return false;
    }
  }
  return true;
}

// Succeeds when `answer` is one row of one value, not null, of `length`
// bytes.
outcome one_value(const PGresult* answer, int length) {
  if (PQntuples(answer) == 1 && !PQgetisnull(answer, 0, 0) && PQgetlength(answer, 0, 0) == length) return succeeded();
  return failure(kNotAsked);
}

// The statement's parameters as the library takes them (views of
// `parameters`, which outlive them).
std::vector<const char*> parameter_values(const std::vector<std::string>& parameters) {
  std::vector<const char*> values;
  for (const std::string& value : parameters) values.push_back(value.c_str());
  return values;
}

// What a relation of kind `kind` (pg_class.relkind) is, as a report names it.
std::u16string kind_name(char kind) {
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
bool same_field(std::string_view column, std::u16string_view field) {
  if (!column.empty() && column.front() == '_') column.remove_prefix(1);
  if (!field.empty() && field.front() == u'_') field.remove_prefix(1);
  return equal_ignore_case(utf8_to_utf16(column), field);
}

// A relation the catalogue showed: its name, columns and which of them are
// bytea, and its kind.
struct table_columns : known_table {
  char kind = 'r';  // pg_class.relkind
};

// The relations of the catalogue's answer (catalogue_statement), in its
// order; fails when the answer holds more rows than the tables can have
// columns, or rows not of its shape.
result<std::vector<table_columns>> catalogue_tables(const PGresult* answer) {
  // A table has at most 1600 columns; a few more for those dropped.
  const auto most_columns = static_cast<int>(system_tables().size() * 1700);
  if (PQntuples(answer) > most_columns) return failure(kTooManyRows);
  std::vector<table_columns> tables;
  for (int row = 0; row < PQntuples(answer); ++row) {
    if (PQgetisnull(answer, row, 0) || PQgetlength(answer, row, 1) != 1 ||
        PQgetisnull(answer, row, 2) != PQgetisnull(answer, row, 3) ||
        (!PQgetisnull(answer, row, 3) && PQgetlength(answer, row, 3) != 1)) {
      return failure(kNotAsked);
    }
    std::string table = value_text(answer, row, 0);
    if (tables.empty() || tables.back().name != table) {
      tables.push_back({{std::move(table), {}, {}}, PQgetvalue(answer, row, 1)[0]});
    }
    if (PQgetisnull(answer, row, 2)) continue;
    tables.back().columns.push_back(value_text(answer, row, 2));
    tables.back().binary.push_back(PQgetvalue(answer, row, 3)[0] != 0);
  }
  return tables;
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

  result<std::vector<std::string>> databases() override {
    result<answer_ptr> answer = run(
        "SELECT datname::pg_catalog.text FROM pg_catalog.pg_database WHERE datallowconn ORDER BY datname", {}, {kTextType});
    if (!answer) return std::move(answer).error();
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(answer->get()); ++row) names.push_back(value_text(answer->get(), row, 0));
    return names;
  }

  result<bool> is_infobase() override {
    result<answer_ptr> answer = run(catalogue_statement(), {}, {kTextType, kTextType, kTextType, kBoolType});
    if (!answer) return std::move(answer).error();
    tables_.clear();
    result<std::vector<table_columns>> tables = catalogue_tables(answer->get());
    if (!tables) return std::move(tables).error();
    tables_ = std::move(*tables);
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

  result<std::vector<std::vector<server_value>>> rows(const std::string& table, const std::vector<std::string>& columns,
                                                      const std::string& order) override {
    const table_columns* found = find_table(table);
    if (found == nullptr) return std::vector<std::vector<server_value>>{};
    const rows_statement statement = statements_of().rows(*found, columns, order);
    std::vector<Oid> types;
    for (bool bytes : statement.binary) types.push_back(bytes ? kByteaType : kTextType);
    types.push_back(kInt4Type);
    // Each value is held against the memory budget as its row comes.
    std::vector<std::vector<server_value>> rows;
    outcome read = read_rows(statement.text, {}, [&](const PGresult* row) -> outcome {
      if (rows.size() == kMaxServerTableRows) return failure(kTooManyRows);
      if (!has_columns(row, types)) return failure(kWrongColumns);
      result<std::vector<server_value>> values = take_value_row(cells_of(row, 0), statement.binary);
      if (!values) return std::move(values).error();
      rows.push_back(std::move(*values));
      return succeeded();
    });
    if (!read) return std::move(read).error();
    return rows;
  }

  result<bool> is_empty(const std::string& table) override {
    result<answer_ptr> answer = run(statements_of().is_empty(table), {}, {kBoolType});
    if (!answer) return std::move(answer).error();
    if (outcome one = one_value(answer->get(), 1); !one) return std::move(one).error();
    return PQgetvalue(answer->get(), 0, 0)[0] != 0;
  }

  result<server_fetch> fetch(const std::vector<server_request>& requests, fetch_summary summary) override {
    const fetch_statement statement = statements_of().fetch(requests, summary);
    if (statement.text.empty()) return server_fetch{};
    record_assembly assembly(requests, summary, kMaxServerRecordSize * statement.names);
    const std::vector<Oid>& types = fetch_columns(summary);
    outcome read = read_rows(statement.text, parameter_values(statement.parameters), [&](const PGresult* row) -> outcome {
      if (outcome counted = assembly.count_row(); !counted) return counted;
      if (!has_columns(row, types)) return failure(kWrongColumns);
      return assembly.take(cells_of(row, 0));
    });
    if (!read) return std::move(read).error();
    return assembly.finish();
  }

  int statements() const override { return statements_; }
  server_failure last_failure() const override { return failure_; }

 private:
  // Sends `statement` with its values and reads its answer a row at a time,
  // so that the client library holds one row at once: `take` gets each row
  // (an answer of one row), and once it fails no more are taken: the
  // statement is then cancelled and its answer read to the end. Fails when
  // the statement could not be sent or its answer failed to come in time,
  // else with the first failure of the answer or of `take`.
  outcome read_rows(const std::string& statement, const std::vector<const char*>& values,
                    const std::function<outcome(const PGresult*)>& take) {
    if (outcome sent = send(statement, values); !sent) return sent;
    if (PQsetSingleRowMode(connection_) == 0) {
      failure met(reason_text(PQerrorMessage(connection_), secrets_));
      drain();
      return met;
    }
    std::optional<failure> problem;
    for (;;) {
      result<answer_ptr> next = next_answer();
      if (!next) return std::move(next).error();
      const answer_ptr answer = std::move(*next);
      if (answer == nullptr) break;
      const ExecStatusType status = PQresultStatus(answer.get());
      if (status == PGRES_TUPLES_OK) continue;  // the end of the rows
      if (status != PGRES_SINGLE_TUPLE) {
        if (!problem) problem = failure(failure_reason(answer.get()));
        continue;
      }
      if (problem) continue;
      if (outcome taken = take(answer.get()); !taken) {
        problem = std::move(taken).error();
        cancel();
      }
    }
    if (problem) return std::move(*problem);
    return succeeded();
  }

  // Sends `statement` with its values (rows in binary form) and sets the
  // time by which its answer must have come; fails when it cannot be sent,
  // or when the connection stopped answering before.
  outcome send(const std::string& statement, const std::vector<const char*>& values) {
    if (stalled_) return failure(stalled_reason());
    failure_ = server_failure::other;
    ++statements_;
    deadline_ = steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(statement_timeout_ * 1000)) +
                std::chrono::seconds(kStalledPeerGraceSeconds);
    if (PQsendQueryParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 1) == 0) {
      failure met(reason_text(PQerrorMessage(connection_), secrets_));
      drain();
      return met;
    }
    return succeeded();
  }

  // The next answer of the statement sent, waiting for it no longer than
  // the statement's deadline (none when the statement timeout is off); null
  // after the last. Fails when the deadline passed: the server is taken for
  // one that stopped answering, and the connection is used no more.
  result<answer_ptr> next_answer() {
    while (PQisBusy(connection_) != 0) {
      if (!wait_socket(connection_, socket_readiness::readable,
                       statement_timeout_ > 0 ? std::optional(deadline_) : std::nullopt)) {
        stalled_ = true;
        failure_ = server_failure::timed_out;
        return failure(stalled_reason());
      }
      if (PQconsumeInput(connection_) == 0) break;  // PQgetResult reports the failure
    }
    return answer_ptr(PQgetResult(connection_));
  }

  std::u16string stalled_reason() const {
    return u"Сервер СУБД не ответил за " + utf8_to_utf16(std::to_string(static_cast<int64_t>(statement_timeout_))) +
           u" с (statement_timeout) и ещё " + utf8_to_utf16(std::to_string(kStalledPeerGraceSeconds)) +
           u" с: соединение оставлено";
  }

  // The reason of a failed answer, its kind kept: a statement cancelled
  // (SQLSTATE 57014, as the statement timeout cancels one) is a timeout.
  std::u16string failure_reason(const PGresult* answer) {
    const char* code = PQresultErrorField(answer, PG_DIAG_SQLSTATE);
    if (code != nullptr && std::strcmp(code, "57014") == 0) failure_ = server_failure::timed_out;
    std::u16string reason = reason_text(PQresultErrorMessage(answer), secrets_);
    if (reason.empty()) reason = reason_text(PQerrorMessage(connection_), secrets_);
    return reason;
  }

  // Sends `statement` and takes its whole answer, checking that its columns
  // have the types `types`.
  result<answer_ptr> run(const std::string& statement, const std::vector<const char*>& values,
                         const std::vector<Oid>& types) {
    if (outcome sent = send(statement, values); !sent) return std::move(sent).error();
    answer_ptr answer;
    for (;;) {
      result<answer_ptr> next = next_answer();
      if (!next) return std::move(next).error();
      if (*next == nullptr) break;
      if (answer == nullptr || PQresultStatus(next->get()) != PGRES_TUPLES_OK) answer = std::move(*next);
    }
    if (answer == nullptr || PQresultStatus(answer.get()) != PGRES_TUPLES_OK) {
      return failure(answer != nullptr ? failure_reason(answer.get()) : reason_text(PQerrorMessage(connection_), secrets_));
    }
    if (!has_columns(answer.get(), types)) return failure(kWrongColumns);
    return answer;
  }

  // The statements of this database's infobase, in PostgreSQL's dialect,
  // naming what is_infobase found.
  infobase_statements statements_of() const {
    return infobase_statements(postgresql_dialect(), [this](const std::string& table) -> const known_table* {
      return find_table(table);
    });
  }

  // The table `table` when is_infobase found it an ordinary table (a
  // partitioned one included); null for a missing one and for any other
  // kind of relation, which is never read.
  const table_columns* find_table(const std::string& table) const {
    for (const table_columns& found : tables_) {
      if (found.name == table) return found.kind == 'r' || found.kind == 'p' ? &found : nullptr;
    }
    return nullptr;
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
      result<answer_ptr> next = next_answer();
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

std::u16string shown_postgresql_address(const server_target& target) {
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
// carries its SQLSTATE. Fails with the reason, `kind` set to its kind.
result<PGconn*> connect_once(const std::vector<const char*>& keywords, const std::vector<const char*>& values,
                             const std::vector<std::string>& secrets, server_failure& kind) {
  kind = server_failure::other;
  PGconn* connection = PQconnectStartParams(keywords.data(), values.data(), 1);
  if (connection == nullptr) return failure(u"Недостаточно памяти");
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
  bool timed_out = false;
  if (PQstatus(connection) != CONNECTION_BAD) {
    const int seconds = connect_seconds(connection);
    const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(seconds);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
      const socket_readiness readiness =
          state == PGRES_POLLING_WRITING ? socket_readiness::writable : socket_readiness::readable;
      if (!wait_socket(connection, readiness, seconds > 0 ? std::optional(deadline) : std::nullopt)) {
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
  std::u16string reason;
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
  return failure(std::move(reason));
}

// The settings a connection to an address passes the library, and the
// strings they point into: defaults the address may override, the address
// itself (as dbname, expanded by the library), the target's database, then
// the scanner's own.
struct connection_settings {
  std::string server_options;  // scanner_options over the address's or PGOPTIONS's
  std::vector<const char*> keywords;
  std::vector<const char*> values;  // each null-terminated list ends with a null

  connection_settings(const connection_settings&) = delete;
  connection_settings& operator=(const connection_settings&) = delete;

  // The settings of `target`, whose address the library read as `options`.
  // `target` outlives them.
  connection_settings(const server_target& target, const PQconninfoOption* options) {
    // The scanner's server settings ride on the options the address or
    // PGOPTIONS already gives (scanner_options).
    if (const char* given = option_value(options, "options")) {
      server_options = given;
    } else if (const char* environment = std::getenv("PGOPTIONS")) {
      server_options = environment;
    }
    server_options = scanner_options(server_options);
    if (option_value(options, "connect_timeout") == nullptr && std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
      add("connect_timeout", "10");
    }
    // A peer that is gone is noticed while a connection waits, unless the
    // address sets these itself.
    add("keepalives", "1");
    add("keepalives_idle", "30");
    add("keepalives_interval", "10");
    add("keepalives_count", "3");
    // The name a server's activity and logs show, unless the address or
    // PGAPPNAME gives one, as libpq's own programs name themselves.
    add("fallback_application_name", "idscout-scan");
    add("dbname", target.address.c_str());
    if (target.database) add("dbname", target.database->c_str());
    add("options", server_options.c_str());
    add("client_encoding", "UTF8");
    add(nullptr, nullptr);
  }

 private:
  void add(const char* keyword, const char* value) {
    keywords.push_back(keyword);
    values.push_back(value);
  }
};

// The passwords that may be in play for `address` (read by the library as
// `options`), kept out of every reason.
std::vector<std::string> secrets_of(const std::string& address, const PQconninfoOption* options) {
  std::vector<std::string> secrets = address_passwords(address);
  if (const char* password = option_value(options, "password")) secrets.emplace_back(password);
  if (const char* password = std::getenv("PGPASSWORD")) secrets.emplace_back(password);
  return secrets;
}

// Connects with `settings` to `server` (as the limiter names it), tried
// again with a growing pause while the server has no connection slot free,
// within kSlotWaitSeconds; each try holds a count of the limiter, which the
// connection made keeps. Fails with the last try's reason, `kind` set to
// its kind.
result<PGconn*> connect_within_slots(const connection_settings& settings, const std::string& server,
                                     const std::vector<std::string>& secrets, server_failure& kind) {
  connection_limiter& limiter = connection_limiter::shared();
  const steady_clock::time_point give_up = steady_clock::now() + std::chrono::seconds(kSlotWaitSeconds);
  auto pause = std::chrono::milliseconds(250);
  for (;;) {
    limiter.acquire(server);
    result<PGconn*> connection = connect_once(settings.keywords, settings.values, secrets, kind);
    if (connection) return connection;
    limiter.release(server);
    if (kind != server_failure::no_free_slots) return connection;
    // Fewer connections at once, and this one again after a while.
    limiter.narrow(server);
    if (steady_clock::now() + pause > give_up) return connection;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(5000));
  }
}

}  // namespace

outcome usable_address(const std::string& address) {
  std::string error;
  option_list options = parse_address(address, error);
  if (options == nullptr) return failure(unparsed_address_reason(error));
  if (!password_read_alike(address, options.get())) return failure(kAmbiguousPasswordReason);
  return succeeded();
}

result<std::unique_ptr<infobase_store>> open_postgresql_store(const server_target& target, server_failure& kind) {
  kind = server_failure::other;
  if (outcome usable = usable_address(target.address); !usable) return std::move(usable).error();
  std::string error;
  option_list options = parse_address(target.address, error);  // parsed above: it reads
  if (options == nullptr) return failure(unparsed_address_reason(error));
  std::vector<std::string> secrets = secrets_of(target.address, options.get());
  const connection_settings settings(target, options.get());
  option_list resolved = resolved_settings(target.address);
  const std::string server = server_key(resolved ? resolved.get() : options.get());
  result<PGconn*> connection = connect_within_slots(settings, server, secrets, kind);
  if (!connection) return std::move(connection).error();
  return std::unique_ptr<infobase_store>(std::make_unique<pq_connection>(
      *connection, std::move(secrets), server, statement_timeout_seconds(settings.server_options, kStatementTimeoutSeconds)));
}

}  // namespace idscout
