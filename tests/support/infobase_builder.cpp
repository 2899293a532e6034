/*
 * Fills PostgreSQL databases for the server tests and reads values back from them. Model rows come
 * from records, deflated and cut by infobase_rows, or from a file database through
 * file_database_infobase; write_infobase then stores a model, while restore_real_infobase rewrites
 * a dump and feeds it to run_sql_script. The functions that talk to the server open their own
 * connections through connect, so no session lasts between calls. Smart pointers own connections
 * and results and release them when check throws.
 */
#include "support/infobase_builder.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "database/common.h"
#include "database/database.h"
#include "database/field.h"
#include "database/table.h"
#include "frontend/base_tables.h"
#include "frontend/identify_database.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "server/server_address.h"
#include "support/container_builder.h"
#include "support/report_recorder.h"

namespace idscout::testing {

namespace {

struct connection_closer {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using connection_ptr = std::unique_ptr<PGconn, connection_closer>;

struct result_clearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using result_ptr = std::unique_ptr<PGresult, result_clearer>;

// PQconnectdb hands back an object even when connecting fails, so the status has to be asked, and
// the error text is read from that object before the pointer closes it.
connection_ptr connect(const test_server& server, const std::string& database) {
  connection_ptr connection(PQconnectdb(server.address(database).c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to the test server: " + std::string(PQerrorMessage(connection.get())));
  }
  // The server's notices (a database dropped that did not exist) are not the tests' output.
  PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
  return connection;
}

// Any status but a finished command, with or without rows, throws: an open COPY, an empty query,
// and a null result too, which PQresultStatus reports as a fatal error. Call it before the
// connection's next command, which replaces the error text.
void check(PGconn* connection, const result_ptr& result, const std::string& what) {
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(what + ": " + PQerrorMessage(connection));
  }
}

// Several statements in one string run as one transaction unless they hold their own BEGIN or
// COMMIT. PQexec stops at the first failure and returns the last result, so checking that one is
// enough.
void run(PGconn* connection, const std::string& sql) {
  result_ptr result(PQexec(connection, sql.c_str()));
  check(connection, result, sql.substr(0, 80));
}

constexpr char kFileTable[] =
    " (filename varchar(128) NOT NULL, creation timestamp NOT NULL, modified timestamp NOT NULL, "
    "attributes integer NOT NULL, datasize bigint NOT NULL, binarydata bytea NOT NULL, partno integer NOT NULL, "
    "PRIMARY KEY (filename, partno))";

}  // namespace

std::string test_server::address(const std::string& database) const { return address_as(database, user); }

std::string test_server::host() const {
#if defined(_WIN32)
  return "127.0.0.1";
#else
  return socket;
#endif
}

std::string test_server::address_as(const std::string& database, const std::string& role) const {
  std::string text = "host=" + address_value(host()) + " port=" + port + " user=" + address_value(role) +
                     " dbname=" + address_value(database);
  // Outside Windows host() returns socket itself, so the first test fails and no password is ever
  // written there.
  if (host() != socket && role == user && !password.empty()) text += " password=" + address_value(password);
  return text;
}

// The parts are joined without percent-encoding, so a role, password or database with characters
// such as "@", ":" or "/" must come already encoded.
std::string test_server::tcp_uri(const std::string& database, const std::string& role,
                                 const std::string& password) const {
  return "postgresql://" + role + (password.empty() ? "" : ":" + password) + "@127.0.0.1:" + port + "/" + database;
}

std::optional<test_server> test_server_from_environment() {
  const char* socket = std::getenv("IDSCOUT_TEST_PG_SOCKET");
  const char* port = std::getenv("IDSCOUT_TEST_PG_PORT");
  const char* user = std::getenv("IDSCOUT_TEST_PG_USER");
  const char* log = std::getenv("IDSCOUT_TEST_PG_LOG");
  // All four must be set, though an empty value passes; the password alone is optional and becomes
  // an empty string.
  if (socket == nullptr || port == nullptr || user == nullptr || log == nullptr) return std::nullopt;
  const char* password = std::getenv("IDSCOUT_TEST_PG_PASSWORD");
  return test_server{socket, port, user, log, password != nullptr ? password : ""};
}

bool test_server_required() { return std::getenv("IDSCOUT_TEST_PG_REQUIRED") != nullptr; }

void execute_sql(const test_server& server, const std::string& database, const std::string& sql) {
  connection_ptr connection = connect(server, database);
  run(connection.get(), sql);
}

std::string query_text(const test_server& server, const std::string& database, const std::string& sql) {
  connection_ptr connection = connect(server, database);
  result_ptr result(PQexec(connection.get(), sql.c_str()));
  check(connection.get(), result, sql);
  // No row, a null and an empty string all come out as the same empty text.
  if (PQntuples(result.get()) == 0 || PQgetisnull(result.get(), 0, 0)) return {};
  return PQgetvalue(result.get(), 0, 0);
}

std::string settled_write_counts(const test_server& server, const std::string& database) {
  const std::string counters =
      "SELECT sum(n_tup_ins + n_tup_upd + n_tup_del)::text || '/' || sum(n_mod_since_analyze)::text "
      "FROM pg_stat_user_tables";
  std::string last;
  // Fifty readings with 100 ms after each make the five seconds; without agreement the last
  // reading is returned, not an error. Each reading uses a new session, so none sees a statistics
  // snapshot cached by an earlier one. Without user tables the sums are null, so the first reading
  // equals the empty `last` and returns at once.
  for (int i = 0; i < 50; ++i) {
    std::string now = query_text(server, database, counters);
    if (now == last) return now;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return last;
}

// Lines matter only for finding each COPY; the text between gathers in `statements` and goes out
// as one string, so a statement may span lines. One connection serves the whole script, because a
// dump's SET commands hold for their session.
void run_sql_script(const test_server& server, const std::string& database, const std::string& script) {
  connection_ptr connection = connect(server, database);
  std::string statements;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    at = end + 1;
    statements += line + "\n";
    if (line.rfind("COPY ", 0) != 0 || !line.ends_with(" FROM stdin;")) continue;
    // The statements so far run up to the COPY, which then takes its rows.
    result_ptr copy(PQexec(connection.get(), statements.c_str()));
    statements.clear();
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) throw std::runtime_error(line + ": " + PQerrorMessage(connection.get()));
    while (at < script.size()) {
      end = script.find('\n', at);
      if (end == std::string::npos) end = script.size();
      // The row keeps its newline, which ends a row in COPY's text format; a last line of the
      // script may lack one, hence the two spellings of the end mark below.
      const std::string row = script.substr(at, end - at + 1);
      at = end + 1;
      if (row == "\\.\n" || row == "\\.") break;
      if (PQputCopyData(connection.get(), row.data(), static_cast<int>(row.size())) != 1) {
        throw std::runtime_error(line + ": " + PQerrorMessage(connection.get()));
      }
    }
    if (PQputCopyEnd(connection.get(), nullptr) != 1) throw std::runtime_error(line + ": " + PQerrorMessage(connection.get()));
    // libpq takes no new command until PQgetResult has returned null, so the loop drains it; rows
    // the server refuses show up here rather than at PQputCopyData.
    while (PGresult* done = PQgetResult(connection.get())) {
      result_ptr result(done);
      check(connection.get(), result, line);
    }
  }
  // Blank text would come back as an empty query, which check rejects, so a script ending in a
  // COPY sends nothing more.
  if (statements.find_first_not_of(" \n") != std::string::npos) run(connection.get(), statements);
}

void restore_real_infobase(const test_server& server, const std::string& name, const std::filesystem::path& dump) {
  std::ifstream in(dump, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + dump.string());
  std::string script;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("\\restrict", 0) == 0 || line.rfind("\\unrestrict", 0) == 0) continue;
    if (line.rfind("SET transaction_timeout", 0) == 0) continue;
    if ((line.rfind("CREATE EXTENSION", 0) == 0 || line.rfind("COMMENT ON EXTENSION", 0) == 0) &&
        (line.find("mchar") != std::string::npos || line.find("fulleq") != std::string::npos ||
         line.find("fasttrun") != std::string::npos)) {
      continue;
    }
    // The schema goes along with the type: "public.mvarchar(10)" becomes "varchar(10)".
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"public.mvarchar", "varchar"},
                                   std::pair<std::string, std::string>{"public.mchar", "char"}}) {
      for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
        line.replace(at, from.size(), to);
      }
    }
    script += line + "\n";
  }
  // Roles belong to the whole server, so one made by an earlier restore outlives the database
  // dropped below.
  execute_sql(server, "postgres",
              "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'one_c_db_user') THEN "
              "CREATE ROLE one_c_db_user; END IF; END$$");
  // Neither command may run in a transaction block, and statements sent in one string share one,
  // so each goes alone. The name is not escaped and must hold no double quote.
  execute_sql(server, "postgres", "DROP DATABASE IF EXISTS \"" + name + "\"");
  execute_sql(server, "postgres", "CREATE DATABASE \"" + name + "\"");
  run_sql_script(server, name, script);
}

// Ten stored bytes with a part_size of 4 give parts 0, 1 and 2 of 4, 4 and 2 bytes; eight bytes
// give just two parts.
std::vector<infobase_row> infobase_rows(const std::vector<stored_record>& records, size_t part_size) {
  std::vector<infobase_row> rows;
  for (const stored_record& record : records) {
    const std::vector<uint8_t> stored = record.raw_blob ? *record.raw_blob : raw_deflate(record.content);
    const size_t step = part_size == 0 ? std::max<size_t>(stored.size(), 1) : part_size;
    int32_t part = 0;
    // The test for part 0 lets an empty blob in once, so it still gives one row with no data.
    for (size_t at = 0; at < stored.size() || part == 0; at += step) {
      const size_t end = std::min(stored.size(), at + step);
      rows.push_back({record.name, std::vector<uint8_t>(stored.begin() + static_cast<ptrdiff_t>(std::min(at, end)),
                                                        stored.begin() + static_cast<ptrdiff_t>(end)),
                      part++});
      if (end == stored.size()) break;
    }
  }
  return rows;
}

namespace {

void insert_rows(PGconn* connection, const std::string& table, const std::vector<infobase_row>& rows,
                 const std::string& modified) {
  const std::string statement = "INSERT INTO " + table + " VALUES ($1, '2024-01-01', '" + modified + "', 0, $2, $3, $4)";
  for (const infobase_row& row : rows) {
    const std::string part = std::to_string(row.part);
    // datasize gets the length of this part, not of the whole record: ten bytes cut by four store
    // 4, 4 and 2.
    const std::string size = std::to_string(row.data.size());
    const char* values[] = {row.name.c_str(), size.c_str(), reinterpret_cast<const char*>(row.data.data()),
                            part.c_str()};
    // libpq reads a length only for a binary parameter. The data goes in binary (format 1) so that
    // zero bytes survive; the others are null-terminated text.
    const int lengths[] = {0, 0, static_cast<int>(row.data.size()), 0};
    const int formats[] = {0, 0, 1, 0};
    result_ptr result(PQexecParams(connection, statement.c_str(), 4, nullptr, values, lengths, formats, 0));
    check(connection, result, "INSERT INTO " + table);
  }
}

}  // namespace

infobase_model infobase_of(std::vector<infobase_row> config, infobase_tables tables) {
  infobase_model model;
  model.config = std::move(config);
  model.system_tables = tables == infobase_tables::system;
  return model;
}

// Tables and rows go in under one transaction: when a statement fails, check throws, the
// connection closes and the server rolls back, leaving the new database empty. Dropping needs the
// session on "postgres", as no database can be dropped from within.
void write_infobase(const test_server& server, const std::string& name, const infobase_model& model) {
  {
    connection_ptr admin = connect(server, "postgres");
    run(admin.get(), "DROP DATABASE IF EXISTS \"" + name + "\"");
    run(admin.get(), "CREATE DATABASE \"" + name + "\"");
  }
  connection_ptr connection = connect(server, name);
  run(connection.get(), "BEGIN");
  run(connection.get(), std::string("CREATE TABLE config") + kFileTable);
  insert_rows(connection.get(), "config", model.config, "2024-01-01");
  if (model.system_tables) {
    for (const char* table : {"configsave", "configcas", "params"}) {
      run(connection.get(), std::string("CREATE TABLE ") + table + kFileTable);
    }
    insert_rows(connection.get(), "configsave", model.config_save, kInfobaseSavedAt);
    insert_rows(connection.get(), "configcas", model.config_cas, "2024-01-01");
    insert_rows(connection.get(), "params", model.params, "2024-01-01");
    run(connection.get(), "CREATE TABLE ibversion (ibversion integer NOT NULL, platformversionreq integer NOT NULL)");
    // Without a value the table ibversion exists but has no row.
    if (model.platform_required) {
      run(connection.get(), "INSERT INTO ibversion VALUES (7, " + std::to_string(*model.platform_required) + ")");
    }
    if (model.users_table) {
      run(connection.get(),
          "CREATE TABLE v8users (id bytea NOT NULL, name varchar(64) NOT NULL, descr varchar(128) NOT NULL)");
    }
    // Users need users_table to be true; otherwise the INSERT meets no table and the whole write
    // fails.
    for (const std::string& user : model.users) {
      const char* values[] = {user.c_str()};
      result_ptr result(PQexecParams(connection.get(), "INSERT INTO v8users VALUES ('\\x00', $1, '')", 1, nullptr,
                                     values, nullptr, nullptr, 0));
      check(connection.get(), result, "INSERT INTO v8users");
    }
    run(connection.get(),
        "CREATE TABLE _extensionsinfo (_idrref bytea NOT NULL, _extensionorder numeric(9,0) NOT NULL, _extname "
        "varchar(255) NOT NULL, _updatetime timestamp NOT NULL, _extensionusepurpose numeric(2,0) NOT NULL, "
        "_extensionscope numeric(2,0) NOT NULL, _extensionzippedinfo bytea NOT NULL, _masternode varchar NOT NULL, "
        "_usedindistributedinfobase boolean NOT NULL, _version integer NOT NULL)");
    int order = 0;
    for (const extension_row_model& extension : model.extensions) {
      const std::string number = std::to_string(++order);
      const std::string purpose = std::to_string(extension.purpose);
      const char* values[] = {number.c_str(), extension.name.c_str(), purpose.c_str(),
                              reinterpret_cast<const char*>(extension.zipped.data())};
      const int lengths[] = {0, 0, 0, static_cast<int>(extension.zipped.size())};
      const int formats[] = {0, 0, 0, 1};
      result_ptr result(PQexecParams(connection.get(),
                                     "INSERT INTO _extensionsinfo VALUES ('\\x00', $1, $2, '2024-01-01', $3, 1, $4, "
                                     "'0:00', false, 0)",
                                     4, nullptr, values, lengths, formats, 0));
      check(connection.get(), result, "INSERT INTO _extensionsinfo");
    }
  }
  run(connection.get(), "COMMIT");
}

namespace {

// The live records of the file table `t` by name: FILENAME and BINARYDATA.
std::vector<infobase_row> file_table_rows(table* t) {
  std::vector<infobase_row> rows;
  // Field 5 is read below, so a table needs six fields; a null table gives no rows rather than an
  // error.
  if (t == nullptr || t->field_count() < 6) return rows;
  std::vector<uint8_t> record(static_cast<size_t>(t->record_length()));
  field* filename = t->field_by_number(0).value();
  field* binary = t->field_by_number(5).value();
  failures dropped;  // the fixture copies what reads
  for (uint32_t number = 0; number < t->record_count(); ++number) {
    // A record that cannot be read ends the copy with the rows gathered so far, while a deleted
    // one or one without a blob location is only skipped.
    if (t->read_record(number, record.data(), dropped) == nullptr) break;
    if (record[0] != 0) continue;  // deleted
    const std::optional<blob_location> location = binary->blob_of(record);
    if (!location) continue;
    memory_stream blob;
    t->read_blob(blob, location->first_block, location->length, blob_target::emptied, dropped);
    rows.push_back({utf16_to_utf8(filename->value_presentation(record)), blob.release(), 0});
  }
  return rows;
}

}  // namespace

infobase_model file_database_infobase(const std::filesystem::path& path) {
  report_recorder quiet;
  T_1CD database(utf8_to_utf16(path.string()),
                 {open_failure_text::with_reason,
                  {u"CONFIG", u"CONFIGSAVE", u"CONFIGCAS", u"PARAMS", u"_EXTENSIONSINFO", u"IBVERSION", u"V8USERS"},
                  {},
                  {}});
  infobase_model model;
  // The default is 80313, so it is cleared first: empty then means that no version was found. A
  // database that does not open returns with system_tables and users_table still true.
  model.platform_required.reset();
  if (!database.is_open()) return model;
  model.config = file_table_rows(database.table_config);
  model.config_save = file_table_rows(database.table_named(u"CONFIGSAVE"));
  model.config_cas = file_table_rows(database.table_named(u"CONFIGCAS"));
  model.params = file_table_rows(database.table_named(u"PARAMS"));
  std::unique_ptr<base_tables> tables = database_base_tables(database);
  static constexpr std::u16string_view kExtensionFields[] = {u"EXTNAME", u"EXTENSIONUSEPURPOSE",
                                                             u"EXTENSIONZIPPEDINFO"};
  for (const table_row& row : tables->rows(u"_EXTENSIONSINFO", kExtensionFields, quiet).value_or(std::vector<table_row>{})) {
    model.extensions.push_back({utf16_to_utf8(row[0].text), parse_int32(row[1].text).value_or(-1), row[2].bytes, "", ""});
  }
  static constexpr std::u16string_view kUserFields[] = {u"NAME"};
  std::optional<std::vector<table_row>> users = tables->rows(u"V8USERS", kUserFields, quiet);
  // An empty optional clears users_table, while a present but empty list keeps it true, so
  // write_infobase then makes v8users without rows.
  model.users_table = users.has_value();
  for (const table_row& row : users.value_or(std::vector<table_row>{})) model.users.push_back(utf16_to_utf8(row[0].text));
  static constexpr std::u16string_view kVersionFields[] = {u"PLATFORMVERSIONREQ"};
  std::vector<table_row> versions = tables->rows(u"IBVERSION", kVersionFields, quiet).value_or(std::vector<table_row>{});
  // Only the first row counts; a version not present, or text that is no number, leaves the value
  // empty, so write_infobase adds no row.
  if (!versions.empty() && versions[0][0].present) model.platform_required = parse_int32(versions[0][0].text);
  return model;
}

}  // namespace idscout::testing
