#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/configuration_fixture.h"

namespace idscout::testing {

// The PostgreSQL server that the test command started for the suite
// (scripts/with-test-server.sh), as its environment names it.
struct test_server {
  std::string socket;  // the folder of its socket
  std::string port;
  std::string user;  // a superuser, reached through the socket without password
  std::string log;   // the server's log, every statement logged as "application|database|LOG:  …"
  std::string password;  // the superuser's over TCP (empty when the environment gives none)

  // A keyword=value address of `database` for the superuser: over the
  // socket, or on Windows, whose client reaches no socket of this machine,
  // over TCP on 127.0.0.1 with the superuser's password.
  std::string address(const std::string& database) const;
  // The same for `role`, through the socket (no password asked there); on
  // Windows over TCP, with a password only for the superuser.
  std::string address_as(const std::string& database, const std::string& role) const;
  // Where address_as reaches the server: the socket's folder, or 127.0.0.1.
  std::string host() const;
  // A postgresql:// URI of `database` over TCP on 127.0.0.1 (a password is
  // asked there); `password` goes into the URI when not empty.
  std::string tcp_uri(const std::string& database, const std::string& role, const std::string& password) const;
};

// The test server, or empty when the environment names none.
std::optional<test_server> test_server_from_environment();
// True when the test command asks the server tests to fail rather than skip
// without a server (IDSCOUT_TEST_PG_REQUIRED is set).
bool test_server_required();

// Runs `sql` in `database` as the superuser; raises std::runtime_error with
// the server's message when it fails.
void execute_sql(const test_server& server, const std::string& database, const std::string& sql);
// Runs a plain SQL script in `database` as the superuser, as pg_dump writes
// one: statements, and after each `COPY … FROM stdin;` line its rows up to a
// line "\."; stops at the first error with std::runtime_error.
void run_sql_script(const test_server& server, const std::string& database, const std::string& script);
// The real server infobase of the corpus (server/infobase-8.5.1.sql, a
// pg_dump), restored into the database `name` made afresh, as stock
// PostgreSQL takes it: the platform's extensions left out, their types read as
// the stock ones, newer servers' commands dropped, the role owning its tables
// made when missing.
void restore_real_infobase(const test_server& server, const std::string& name, const std::filesystem::path& dump);
// The first column of the first row `sql` gives, as text; empty for none or null.
std::string query_text(const test_server& server, const std::string& database, const std::string& sql);
// The rows inserted, updated and deleted in the tables of `database` as the
// server's statistics count them ("inserted+updated+deleted/modified since
// analyze"), once they have settled: a writer's counts reach the statistics
// only after its session ends, so they are read until two readings agree
// (five seconds at the most).
std::string settled_write_counts(const test_server& server, const std::string& database);

// One row of a file table of an infobase.
struct infobase_row {
  std::string name;
  std::vector<uint8_t> data;  // binarydata as stored
  int32_t part = 0;
};

// An infobase as its database holds it.
struct infobase_model {
  std::vector<infobase_row> config;
  // The tables params and ibversion beside config; false: a database with a
  // table config only, which is no infobase.
  bool system_tables = true;
  // With system_tables, the other system tables of the platform, each made
  // (empty when no rows are given): configsave, configcas and params with
  // config's columns, _extensionsinfo in the platform's layout, v8users by
  // name ("" the nameless row every base has), and ibversion's one row.
  std::vector<infobase_row> config_save;
  std::vector<infobase_row> config_cas;
  std::vector<infobase_row> params;
  std::vector<extension_row_model> extensions;
  std::vector<std::string> users;
  bool users_table = true;  // false: no table v8users
  std::optional<int32_t> platform_required = 80313;
};

// Which tables a model infobase holds: the platform's system tables, or the
// table config alone (a database that is no infobase).
enum class infobase_tables { system, config_only };

// An infobase whose config holds `config`, with the tables `tables` names and
// everything else as the model's defaults give it.
infobase_model infobase_of(std::vector<infobase_row> config, infobase_tables tables = infobase_tables::system);

// When write_infobase's configsave rows were last modified.
inline constexpr char kInfobaseSavedAt[] = "2024-03-05T06:07:08";

// The rows of `records`: each content raw-deflated (or its raw blob as it
// is) and cut into parts of at most `part_size` bytes (0: one part each).
std::vector<infobase_row> infobase_rows(const std::vector<stored_record>& records, size_t part_size = 0);

// Makes the database `name` afresh (dropped first when it exists) holding the
// model's tables, with the platform's columns (filename as varchar(128)).
void write_infobase(const test_server& server, const std::string& name, const infobase_model& model);

// The file database at `path` as an infobase holds it: CONFIG, CONFIGSAVE,
// CONFIGCAS and PARAMS record by record, the rows of _EXTENSIONSINFO, V8USERS
// and IBVERSION, all read by the project's own table reader.
infobase_model file_database_infobase(const std::filesystem::path& path);

}  // namespace idscout::testing
