/*
 * Makes small PostgreSQL databases for the server tests over the server's socket, and reads the
 * CONFIG records of a file database into the same row form. infobase_rows or file_database_rows
 * supplies rows; write_infobase puts a model's config rows into a database made afresh, with the
 * other system tables left empty but for ibversion's fixed row. SQL results pass through check,
 * which turns a failed one into an exception, and the smart pointers then close what was open.
 */
#include "support/infobase_builder.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "database/common.h"
#include "database/database.h"
#include "database/field.h"
#include "database/table.h"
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

// The connection belongs to its unique_ptr from the first line, so the throw on a failed status
// also closes it.
connection_ptr connect(const test_server& server, const std::string& database) {
  connection_ptr connection(PQconnectdb(server.address(database).c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot connect to the test server: " + std::string(PQerrorMessage(connection.get())));
  }
  // The server's notices (a database dropped that did not exist) are not the tests' output.
  PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
  return connection;
}

void check(PGconn* connection, const result_ptr& result, const std::string& what) {
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(what + ": " + PQerrorMessage(connection));
  }
}

// The error quotes only the first 80 bytes of the SQL, which keeps a long CREATE TABLE out of the
// message.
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

// No password goes into the address, so the server has to let the role in through the socket
// without one from here.
std::string test_server::address_as(const std::string& database, const std::string& role) const {
  return "host=" + address_value(socket) + " port=" + port + " user=" + address_value(role) + " dbname=" + address_value(database);
}

std::string test_server::tcp_uri(const std::string& database, const std::string& role,
                                 const std::string& password) const {
  return "postgresql://" + role + (password.empty() ? "" : ":" + password) + "@127.0.0.1:" + port + "/" + database;
}

std::optional<test_server> test_server_from_environment() {
  const char* socket = std::getenv("IDSCOUT_TEST_PG_SOCKET");
  const char* port = std::getenv("IDSCOUT_TEST_PG_PORT");
  const char* user = std::getenv("IDSCOUT_TEST_PG_USER");
  const char* log = std::getenv("IDSCOUT_TEST_PG_LOG");
  // One absent variable of the four is enough for no server; one set but empty still counts as
  // present.
  if (socket == nullptr || port == nullptr || user == nullptr || log == nullptr) return std::nullopt;
  return test_server{socket, port, user, log};
}

bool test_server_required() { return std::getenv("IDSCOUT_TEST_PG_REQUIRED") != nullptr; }

void execute_sql(const test_server& server, const std::string& database, const std::string& sql) {
  connection_ptr connection = connect(server, database);
  run(connection.get(), sql);
}

std::string query_text(const test_server& server, const std::string& database, const std::string& sql) {
  connection_ptr connection = connect(server, database);
  result_ptr result(PQexec(connection.get(), sql.c_str()));
  // Here the whole SQL goes into the error, unlike run's 80 bytes.
  check(connection.get(), result, sql);
  if (PQntuples(result.get()) == 0 || PQgetisnull(result.get(), 0, 0)) return {};
  return PQgetvalue(result.get(), 0, 0);
}

std::vector<infobase_row> infobase_rows(const std::vector<stored_record>& records, size_t part_size) {
  std::vector<infobase_row> rows;
  for (const stored_record& record : records) {
    const std::vector<uint8_t> stored = record.raw_blob ? *record.raw_blob : raw_deflate(record.content);
    // A part_size of 0 makes the step the whole blob, so the loop runs once. With 10 stored bytes
    // and a part_size of 3, parts 0 to 3 hold 3, 3, 3 and 1 bytes.
    const size_t step = part_size == 0 ? std::max<size_t>(stored.size(), 1) : part_size;
    int32_t part = 0;
    // An empty blob enters through part == 0 and gives one empty row, so no record vanishes.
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

void write_infobase(const test_server& server, const std::string& name, const infobase_model& model) {
  {
    connection_ptr admin = connect(server, "postgres");
    run(admin.get(), "DROP DATABASE IF EXISTS \"" + name + "\"");
    run(admin.get(), "CREATE DATABASE \"" + name + "\"");
  }
  connection_ptr connection = connect(server, name);
  // From here to COMMIT it is all or nothing: a throw closes the connection, the server rolls back
  // and the database stays without tables.
  run(connection.get(), "BEGIN");
  run(connection.get(), std::string("CREATE TABLE config") + kFileTable);
  if (model.system_tables) {
    run(connection.get(), std::string("CREATE TABLE configsave") + kFileTable);
    run(connection.get(), std::string("CREATE TABLE params") + kFileTable);
    run(connection.get(), "CREATE TABLE ibversion (ibversion integer NOT NULL, platformversionreq integer NOT NULL)");
    run(connection.get(), "INSERT INTO ibversion VALUES (7, 80313)");
  }
  // The primary key is (filename, partno), so two rows with the same name and part make the whole
  // write fail.
  for (const infobase_row& row : model.config) {
    const std::string part = std::to_string(row.part);
    const std::string size = std::to_string(row.data.size());
    const char* values[] = {row.name.c_str(), size.c_str(), reinterpret_cast<const char*>(row.data.data()),
                            part.c_str()};
    const int lengths[] = {0, 0, static_cast<int>(row.data.size()), 0};
    // Format 1 sends binarydata as raw bytes with the length given above; as text it would be cut
    // at the first zero byte.
    const int formats[] = {0, 0, 1, 0};
    result_ptr result(PQexecParams(connection.get(),
                                   "INSERT INTO config VALUES ($1, '2024-01-01', '2024-01-01', 0, $2, $3, $4)", 4,
                                   nullptr, values, lengths, formats, 0));
    check(connection.get(), result, "INSERT INTO config");
  }
  run(connection.get(), "COMMIT");
}

std::vector<infobase_row> file_database_rows(const std::filesystem::path& path) {
  report_recorder quiet;
  T_1CD database(utf8_to_utf16(path.string()), &quiet, true);
  std::vector<infobase_row> rows;
  // A file that does not open, or a null table_config, gives an empty list and not an exception.
  if (!database.is_open() || database.table_config == nullptr) return rows;
  table& config = *database.table_config;
  if (config.field_count() < 6) return rows;
  std::vector<uint8_t> record(static_cast<size_t>(config.record_length()));
  field* filename = config.field_by_number(0);
  field* binary = config.field_by_number(5);
  for (uint32_t number = 0; number < config.record_count(); ++number) {
    // An unreadable record stops the loop but keeps the rows before it.
    if (config.read_record(number, record.data()) == nullptr) break;
    if (record[0] != 0) continue;  // deleted
    const size_t offset = static_cast<size_t>(binary->offset());
    // Two 32-bit values are read at the offset, so eight bytes must fit: in a record of 100 bytes
    // offset 92 passes and 93 is skipped. The sign is tested on the field's own value, since the
    // cast makes a negative one huge.
    if (binary->offset() < 0 || offset + 8 > record.size()) continue;
    memory_stream blob;
    config.read_blob(blob, load_u32(record.data() + offset), load_u32(record.data() + offset + 4), true);
    rows.push_back({utf16_to_utf8(filename->value_presentation(record)), blob.release(), 0});
  }
  return rows;
}

}  // namespace idscout::testing
