// The Windows program reads server infobases as the Linux one does, through
// the client library linked into it, against the PostgreSQL server that the
// test command starts (scripts/with-test-server.sh), reached as a Windows
// client reaches a DBMS: over TCP on 127.0.0.1 with a password (SCRAM, and
// the roles the server lets in by MD5 and by plain password): fixtures of both
// layouts, every public corpus database loaded, the real server infobase, a
// server's list, a cluster registry, the password files of the client
// library's Windows conventions, failing connections (no password ever shown)
// and the read-only promise.
// Without a server these tests skip, unless the test command asked for one.
#include <windows.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/json_lines.h"
#include "support/cluster_registry_builder.h"
#include "support/configuration_fixture.h"
#include "support/corpus_infobases.h"
#include "support/infobase_builder.h"
#include "support/infobase_fixtures.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::infobase_model;
using testing::infobase_of;
using testing::infobase_tables;
using testing::infobase_row;
using testing::test_server;

std::vector<nlohmann::json> scan_json(const std::vector<std::string>& paths,
                                      const std::vector<std::string>& environment = {}) {
  std::vector<std::string> arguments{"--format", "json", "--no-progress"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  return testing::json_lines(testing::run_scan_tool(arguments, environment).output);
}

using testing::first_report;

std::string reason(const nlohmann::json& record) {
  if (record["reports"].empty() || !record["reports"][0]["parameters"].contains("Причина")) return {};
  return record["reports"][0]["parameters"]["Причина"].get<std::string>();
}

class ServerScanWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<test_server> found = testing::test_server_from_environment();
    if (!found || found->password.empty()) {
      if (testing::test_server_required()) FAIL() << "the test command started no PostgreSQL server with a password";
      GTEST_SKIP() << "No PostgreSQL test server: run the suite through scripts/with-test-server.sh";
    }
    server_ = *found;
  }

  // An address as records show it: the client library's order, no password.
  std::string shown(const std::string& database, const std::string& role = {}) const {
    return "user=" + (role.empty() ? server_.user : role) + " dbname=" + database + " host=127.0.0.1 port=" +
           server_.port;
  }

  test_server server_;
};

TEST_F(ServerScanWindows, FixturesOfBothLayoutsGiveTheirRecords) {
  testing::configuration_model older;
  older.format = 80;
  older.name = "ТорговляСтарая";
  older.synonyms = testing::synonym_list({{"ru", "Торговля (старый формат)"}});
  testing::configuration_model large;
  large.metadata_size = 40000;
  large.synonyms = testing::synonym_list({{"en", "Large"}});
  infobase_model without_root = infobase_of(testing::configuration_rows({}));
  std::erase_if(without_root.config, [](const infobase_row& row) { return row.name == "root"; });
  struct infobase_case {
    std::string database;
    infobase_model model;
    std::string status;
    std::string synonym_or_report;  // identified: the synonym; failed: the first report's start
  };
  const std::vector<infobase_case> cases = {
      {"win_format_216", infobase_of(testing::configuration_rows({})), "identified", "Бухгалтерия предприятия"},
      {"win_format_80", infobase_of(testing::configuration_rows(older)), "identified", "Торговля (старый формат)"},
      {"win_parts", infobase_of(testing::configuration_rows(large, 700)), "identified", "Large"},
      {"win_missing_root", without_root, "failed", "Не найдена запись root в таблице config"},
      {"win_fresh", infobase_of({}), "failed", "Информационная база не содержит конфигурации"},
      {"win_not_infobase", infobase_of(testing::configuration_rows({}), infobase_tables::config_only), "failed", "База данных не является информационной базой"},
  };
  std::vector<std::string> addresses;
  for (const infobase_case& fixture : cases) {
    testing::write_infobase(server_, fixture.database, fixture.model);
    addresses.push_back(server_.address(fixture.database));
  }
  std::vector<nlohmann::json> records = scan_json(addresses);
  std::vector<testing::expected_infobase_record> expected;
  for (const infobase_case& fixture : cases) expected.push_back({fixture.database, fixture.status, fixture.synonym_or_report});
  ASSERT_THAT(testing::infobase_record_differences(records, expected), ::testing::IsEmpty());
  // The path is the address as given, without its password.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(records[i]["path"], shown(cases[i].database));
  EXPECT_EQ(records[0]["version"], "3.0.150.22");
  EXPECT_EQ(records[0]["vendor"], "Разработчик");
  EXPECT_EQ(records[1]["name"], "ТорговляСтарая");
}

TEST_F(ServerScanWindows, ServerListGivesItsInfobasesOnly) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", "Из списка"}});
  testing::write_infobase(server_, "winlist_ib_one", infobase_of(testing::configuration_rows(cfg)));
  testing::write_infobase(server_, "winlist_ib_two", infobase_of(testing::configuration_rows(cfg, 300)));
  testing::write_infobase(server_, "winlist_not_infobase", infobase_of(testing::configuration_rows(cfg), infobase_tables::config_only));
  const std::string server_only =
      "host=127.0.0.1 port=" + server_.port + " user=" + server_.user + " password=" + server_.password;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::vector<std::string> arguments{"--format", "json", "--no-progress", "-j", jobs, server_only};
    testing::tool_result all = testing::run_scan_tool(arguments, {}, testing::captured_streams::output_and_errors);
    EXPECT_EQ(all.output.find(server_.password), std::string::npos);
    std::vector<std::string> listed;
    for (const nlohmann::json& record : testing::json_lines(testing::run_scan_tool(arguments).output)) {
      const std::string path = record["path"];
      EXPECT_EQ(path.find("dbname=postgres"), std::string::npos) << "no infobase: no record";
      if (path.find("dbname=winlist_") == std::string::npos) continue;
      listed.push_back(path);
      EXPECT_EQ(record["status"], "identified") << record.dump();
      EXPECT_EQ(record["synonym"], "Из списка");
    }
    EXPECT_EQ(listed, (std::vector<std::string>{shown("winlist_ib_one"), shown("winlist_ib_two")}));
  }
}

TEST_F(ServerScanWindows, ClusterRegistryNamesItsInfobases) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", "Из реестра"}});
  testing::write_infobase(server_, "win_registry_ib", infobase_of(testing::configuration_rows(cfg)));
  const std::string field_password = "UmVnaXN0cnktZmllbGQtcGFzc3dvcmQtbmV2ZXItcmVhZA==";
  const std::string server = "127.0.0.1 port=" + server_.port;
  testing::temp_dir folder;
  std::filesystem::create_directories(folder.path() / "reg_1541");
  const std::filesystem::path registry = folder.path() / "reg_1541" / "1CV8Clst.lst";
  folder.write(
      "reg_1541/1CV8Clst.lst",
      testing::cluster_registry_file({{"Бухгалтерия", "PostgreSQL", server, "win_registry_ib", server_.user, field_password, {}},
                                      {"Склад", "MSSQLServer", "sql01", "stock", "sa", field_password, {}},
                                      {"Пропавшая", "PostgreSQL", server, "win_registry_missing", server_.user, field_password,
                                       {}}}));
  // The password comes from the client library's own places, here PGPASSFILE;
  // the registry's password field is never read.
  const std::string pass_file = (folder.path() / "pgpass.conf").string();
  std::ofstream(pass_file) << "127.0.0.1:" << server_.port << ":*:" << server_.user << ":" << server_.password << "\n";
  const std::vector<std::string> environment{"PGPASSFILE=" + pass_file};
  // A registry met in a walked folder is listed, never connected to.
  for (const nlohmann::json& record : scan_json({folder.path().string()}, environment)) {
    EXPECT_EQ(record["status"], "skipped") << record.dump();
  }
  {
    const std::string argument = registry.string();
    testing::tool_result all = testing::run_scan_tool({"--no-progress", "--format", "tsv", argument}, environment,
                                                      testing::captured_streams::output_and_errors);
    EXPECT_EQ(all.output.find(field_password), std::string::npos);
    EXPECT_EQ(all.output.find(server_.password), std::string::npos);
    EXPECT_EQ(all.exit_code, 1) << all.output;
    std::vector<nlohmann::json> records = scan_json({argument}, environment);
    ASSERT_EQ(records.size(), 3u);
    for (const nlohmann::json& record : records) EXPECT_EQ(record["path"], registry.string());
    EXPECT_EQ(records[0]["list_entry"], "Бухгалтерия");
    EXPECT_EQ(records[0]["kind"], "server_infobase");
    EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
    EXPECT_EQ(records[0]["synonym"], "Из реестра");
    EXPECT_EQ(records[1]["status"], "skipped");
    EXPECT_EQ(records[1]["layout"], "MSSQLServer");
    EXPECT_EQ(records[2]["list_entry"], "Пропавшая");
    EXPECT_EQ(records[2]["status"], "failed");
    EXPECT_EQ(first_report(records[2]).rfind("Ошибка соединения с сервером СУБД: ", 0), 0u) << records[2].dump();
    EXPECT_NE(reason(records[2]).find("win_registry_missing"), std::string::npos) << records[2].dump();
  }
}

// The user's own password file, %APPDATA%\postgresql\pgpass.conf, as every
// client of the library on Windows reads it (the test writes it only where
// the user has none, as in a fresh Wine prefix, and removes it again), and a
// service file.
TEST_F(ServerScanWindows, PasswordFileOfTheUsersApplicationDataAndServiceFile) {
  wchar_t folder[MAX_PATH];
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder), S_OK);
  const std::filesystem::path file = std::filesystem::path(folder) / "postgresql" / "pgpass.conf";
  if (std::filesystem::exists(file)) GTEST_SKIP() << "the user has a password file of their own: " << file.string();
  testing::write_infobase(server_, "win_appdata_ib", infobase_of(testing::configuration_rows({})));
  std::filesystem::create_directories(file.parent_path());
  {
    struct remover {
      std::filesystem::path file;
      // The scans of other tests that run meanwhile read the file too; while
      // one holds it open, Windows deletes it only once it is closed.
      ~remover() {
        for (int tries = 0; tries < 100; ++tries) {
          std::error_code ignored;
          std::filesystem::remove(file, ignored);
          if (!std::filesystem::exists(file, ignored)) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
    } removed{file};
    std::ofstream(file) << "127.0.0.1:" << server_.port << ":win_appdata_ib:" << server_.user << ":"
                        << server_.password << "\n";
    const std::string bare = "host=127.0.0.1 port=" + server_.port + " user=" + server_.user + " dbname=win_appdata_ib";
    std::vector<nlohmann::json> records = scan_json({bare});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
    EXPECT_EQ(records[0]["path"], shown("win_appdata_ib"));
  }
  ASSERT_FALSE(std::filesystem::exists(file));

  // A service file's settings (PGSERVICEFILE), the password among them.
  testing::temp_dir services;
  const std::string service_file = (services.path() / "pg_service.conf").string();
  std::ofstream(service_file) << "[inventory]\nhost=127.0.0.1\nport=" << server_.port << "\nuser=" << server_.user
                              << "\npassword=" << server_.password << "\n";
  testing::tool_result run = testing::run_scan_tool({"--no-progress", "--format", "json", "service=inventory dbname=win_appdata_ib"},
                                                    {"PGSERVICEFILE=" + service_file},
                                                    testing::captured_streams::output_and_errors);
  EXPECT_EQ(run.output.find(server_.password), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("\"status\":\"identified\""), std::string::npos) << run.output;
}

// Password authentication by every method the server offers a Windows
// client: SCRAM-SHA-256 (how the server keeps the superuser's password), MD5
// and the plain password (for the roles the test server lets in so); a wrong
// password, in the address or in PGPASSWORD, fails without being shown in any
// format, nor is the right one.
TEST_F(ServerScanWindows, PasswordsOfEveryMethodAndNeverShown) {
  // What the program writes to standard error is looked at too.
  EXPECT_EQ(testing::run_scan_tool({"--no-progress"}).output, "");
  EXPECT_NE(testing::run_scan_tool({"--no-progress"}, {}, testing::captured_streams::output_and_errors).output, "");
  EXPECT_EQ(testing::query_text(server_, "postgres",
                                "SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = '" + server_.user + "'"),
            "SCRAM-SHA-256$");
  const std::string password = "Pa55-word-known-only-here";
  const std::string wrong = "Wr0ng-pa55-given-in-address";
  testing::write_infobase(server_, "win_password", infobase_of(testing::configuration_rows({})));
  // The roles the test server authenticates by MD5 and by plain password.
  for (const char* role : {"idscout_md5", "idscout_password"}) {
    testing::execute_sql(server_, "postgres",
                         std::string("SET password_encryption = '") +
                             (std::string(role) == "idscout_md5" ? "md5" : "scram-sha-256") +
                             "'; DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + role +
                             "') THEN CREATE ROLE " + role + " LOGIN; END IF; END$$; ALTER ROLE " + role +
                             " PASSWORD '" + password + "'");
    testing::execute_sql(server_, "win_password", std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ") + role);
  }
  struct attempt {
    std::string role;
    std::string address;
    std::vector<std::string> environment;
    const char* status;
  };
  const std::string uri = "@127.0.0.1:" + server_.port + "/win_password";
  const std::vector<attempt> attempts = {
      {server_.user, "postgresql://" + server_.user + ":" + wrong + uri, {}, "failed"},
      {server_.user, "postgresql://" + server_.user + uri, {"PGPASSWORD=" + wrong}, "failed"},
      {server_.user, "postgresql://" + server_.user + uri, {"PGPASSWORD=" + server_.password}, "identified"},
      {"idscout_md5", "postgresql://idscout_md5:" + password + uri, {}, "identified"},
      {"idscout_md5", "postgresql://idscout_md5" + uri, {"PGPASSWORD=" + wrong}, "failed"},
      {"idscout_password", "postgresql://idscout_password:" + password + uri, {}, "identified"},
      {"idscout_password", "postgresql://idscout_password:" + wrong + uri, {}, "failed"},
  };
  for (const attempt& run : attempts) {
    SCOPED_TRACE(run.role + (run.environment.empty() ? "" : " " + run.environment[0].substr(0, 11)));
    for (const char* format : {"text", "tsv", "json"}) {
      SCOPED_TRACE(format);
      testing::tool_result result = testing::run_scan_tool({"--no-progress", "--format", format, run.address},
                                                           run.environment, testing::captured_streams::output_and_errors);
      for (const std::string& secret : {password, wrong, server_.password}) {
        EXPECT_EQ(result.output.find(secret), std::string::npos) << result.output;
      }
      EXPECT_EQ(result.exit_code, std::string(run.status) == "identified" ? 0 : 1) << result.output;
    }
    std::vector<nlohmann::json> records = scan_json({run.address}, run.environment);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], run.status) << records[0].dump();
    EXPECT_EQ(records[0]["path"], shown("win_password", run.role));
    if (std::string(run.status) == "failed") {
      EXPECT_EQ(first_report(records[0]).rfind("Ошибка соединения с сервером СУБД: ", 0), 0u) << records[0].dump();
      EXPECT_NE(reason(records[0]).find("password authentication failed"), std::string::npos) << records[0].dump();
    }
  }
}

// A port nobody listens on, and an address that requires SSL, which this
// build's client library has not: one failed record each, naming the cause.
TEST_F(ServerScanWindows, RefusedPortAndRequiredSslAreReported) {
  const std::string base = "host=127.0.0.1 user=" + server_.user + " dbname=postgres";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {base + " port=1", "Connection refused"},
      {base + " port=" + server_.port + " sslmode=require", "SSL support is not compiled in"},
      {base + " port=" + server_.port + " sslmode=verify-ca", "SSL support is not compiled in"},
      {base + " port=" + server_.port + " sslmode=verify-full", "SSL support is not compiled in"},
  };
  for (const auto& [address, cause] : cases) {
    SCOPED_TRACE(address);
    std::vector<nlohmann::json> records = scan_json({address});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "failed");
    ASSERT_EQ(records[0]["reports"].size(), 1u) << records[0].dump();
    EXPECT_EQ(first_report(records[0]).rfind("Ошибка соединения с сервером СУБД: ", 0), 0u) << records[0].dump();
    EXPECT_NE(reason(records[0]).find(cause), std::string::npos) << records[0].dump();
  }
  // SSL required by the environment instead of the address.
  std::vector<nlohmann::json> records =
      scan_json({base + " port=" + server_.port + " password=" + server_.password}, {"PGSSLMODE=require"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(reason(records[0]).find("SSL support is not compiled in"), std::string::npos) << records[0].dump();
}

TEST_F(ServerScanWindows, ScanWritesNothing) {
  testing::write_infobase(server_, "win_read_only", infobase_of(testing::configuration_rows({})));
  const std::string before = testing::settled_write_counts(server_, "win_read_only");
  std::vector<nlohmann::json> records = scan_json({server_.address("win_read_only")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "identified");
  EXPECT_EQ(testing::settled_write_counts(server_, "win_read_only"), before);
  EXPECT_FALSE(before.empty());
}

TEST_F(ServerScanWindows, EveryCorpusDatabaseLoadedGivesTheFilesAnswer) {
  if (testing::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
  const testing::loaded_corpus loaded = testing::load_corpus_databases(server_, "win_corpus_");
  ASSERT_FALSE(loaded.addresses.empty());
  EXPECT_EQ(testing::corpus_answer_differences(loaded, scan_json(loaded.addresses)), std::vector<std::string>{});
}

TEST_F(ServerScanWindows, RealServerInfobaseRestored) {
  if (testing::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
  testing::restore_corpus_real_infobase(server_, "win_real_infobase_851");
  std::vector<nlohmann::json> records = scan_json({server_.address("win_real_infobase_851")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["path"], shown("win_real_infobase_851"));
  EXPECT_EQ(testing::real_infobase_differences(records[0]), std::vector<std::string>{}) << records[0].dump();
}

}  // namespace
}  // namespace idscout
