// idscout-scan on infobases of the PostgreSQL server that the test command
// starts (scripts/with-test-server.sh): fixtures written by the project's own
// writers, every public corpus database loaded into an infobase of its own,
// the real server infobase restored, a server's list of databases, failing
// connections (the password never shown) and the read-only promise.
// Without a server these tests skip, unless the test command asked for one.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/json_lines.h"
#include "support/server_test.h"
#include "support/cluster_registry_builder.h"
#include "support/corpus_infobases.h"
#include "support/dump_builder.h"
#include "support/configuration_fixture.h"
#include "support/infobase_builder.h"
#include "support/infobase_fixtures.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::infobase_model;
using testing::infobase_row;
using testing::test_server;

std::vector<nlohmann::json> scan_json(const std::vector<std::string>& paths,
                                      const std::vector<std::string>& environment = {}, int* exit_code = nullptr) {
  std::vector<std::string> arguments{"--format", "json", "--no-progress"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  testing::tool_result run = testing::run_scan_tool(arguments, environment);
  if (exit_code != nullptr) *exit_code = run.exit_code;
  return testing::json_lines(run.output);
}

// Standard output and standard error of idscout-scan together.
testing::tool_result scan_all_output(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment = {}) {
  std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1",
                                 (testing::tool_binary().parent_path() / "idscout-scan").string()};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return testing::run_program("/bin/sh", shell, environment);
}

using testing::first_report;

// True when the record's first report is a failed connection whose text,
// after the first line of libpq's reason, holds `reason`, and whose Причина
// is the whole reason.
bool failed_to_connect(const nlohmann::json& record, const std::string& reason) {
  const std::string lead = "Ошибка соединения с сервером СУБД: ";
  const std::string text = first_report(record);
  if (text.rfind(lead, 0) != 0 || text.find(reason) == std::string::npos || text.find('\n') != std::string::npos) {
    return false;
  }
  const std::string given = record["reports"][0]["parameters"]["Причина"];
  return given.rfind(text.substr(lead.size()), 0) == 0;
}

class ServerInfobaseTest : public testing::server_test {};

// A fixture: the infobase's rows and what a scan must find in it.
struct infobase_case {
  std::string database;
  std::function<infobase_model()> make;
  std::string status;
  std::string synonym_or_report;  // identified: the synonym; failed: the first report's text
  std::string then_sql = {};      // run in the infobase once it is written
};

TEST_F(ServerInfobaseTest, FixturesGiveTheirRecords) {
  testing::configuration_model older;
  older.format = 80;
  older.name = "ТорговляСтарая";
  older.synonyms = testing::synonym_list({{"ru", "Торговля (старый формат)"}});
  testing::configuration_model large;
  large.metadata_size = 40000;
  large.name = "Большая";
  large.synonyms = testing::synonym_list({{"en", "Large"}});
  const auto with = [](std::vector<infobase_row> rows) { return infobase_model{std::move(rows), true}; };
  const auto without_root = [&] {
    infobase_model model = with(testing::configuration_rows({}));
    std::erase_if(model.config, [](const infobase_row& row) { return row.name == "root"; });
    return model;
  };
  const std::vector<infobase_case> cases = {
      {"ib_format_216", [&] { return with(testing::configuration_rows({})); }, "identified", "Бухгалтерия предприятия"},
      {"ib_format_80", [&] { return with(testing::configuration_rows(older)); }, "identified", "Торговля (старый формат)"},
      {"ib_parts", [&] { return with(testing::configuration_rows(large, 700)); }, "identified", "Large"},
      {"ib_uncompressed_root",
       [&] {
         infobase_model model = with(testing::configuration_rows({}));
         for (infobase_row& row : model.config) {
           if (row.name == "root") row.data = testing::encoded_text(testing::root_text(testing::configuration_model{}.metadata_guid));
         }
         return model;
       },
       "identified", "Бухгалтерия предприятия"},
      {"ib_missing_root",
       without_root,
       "failed", "Не найдена запись root в таблице config"},
      {"ib_damaged_row",
       [&] {
         infobase_model model = with(testing::configuration_rows({}));
         for (infobase_row& row : model.config) {
           if (row.name == "root") row.data = {0xFF, 0xFF, 0xFF, 0x00, 0x12};
         }
         return model;
       },
       "failed", "Ошибка распаковки записи root в таблице config"},
      {"ib_parts_gap",
       [&] {
         infobase_model model = with(testing::configuration_rows(large, 700));
         std::erase_if(model.config, [](const infobase_row& row) { return row.part == 1; });
         return model;
       },
       "failed", "Части записи"},
      // Two parts of 150 MiB each, made on the server (and kept there compressed).
      {"ib_too_large",
       without_root,
       "failed", "Запись root в таблице config больше 256 МБ",
       "INSERT INTO config SELECT 'root', now(), now(), 0, 157286400, convert_to(repeat('x', 157286400), 'UTF8'), "
       "part FROM generate_series(0, 1) AS part"},
      {"ib_fresh", [&] { return with({}); }, "failed",
       "Информационная база не содержит конфигурации: таблица config пуста"},
      {"db_not_infobase", [&] { return infobase_model{testing::configuration_rows({}), false}; }, "failed",
       "База данных не является информационной базой"},
  };
  std::vector<std::string> addresses;
  for (const infobase_case& fixture : cases) {
    testing::write_infobase(server_, fixture.database, fixture.make());
    if (!fixture.then_sql.empty()) testing::execute_sql(server_, fixture.database, fixture.then_sql);
    addresses.push_back(server_.address(fixture.database));
  }
  int exit_code = 0;
  std::vector<nlohmann::json> records = scan_json(addresses, {}, &exit_code);
  std::vector<testing::expected_infobase_record> expected;
  for (const infobase_case& fixture : cases) expected.push_back({fixture.database, fixture.status, fixture.synonym_or_report});
  ASSERT_THAT(testing::infobase_record_differences(records, expected), ::testing::IsEmpty());
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(records[0]["version"], "3.0.150.22");
  EXPECT_EQ(records[0]["vendor"], "Разработчик");
  EXPECT_EQ(records[1]["name"], "ТорговляСтарая");
}

TEST_F(ServerInfobaseTest, ServerListGivesItsInfobasesOnly) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", "Из списка"}});
  testing::write_infobase(server_, "list_ib_one", infobase_model{testing::configuration_rows(cfg), true});
  testing::write_infobase(server_, "list_ib_two", infobase_model{testing::configuration_rows(cfg, 300), true});
  testing::write_infobase(server_, "list_not_infobase", infobase_model{testing::configuration_rows(cfg), false});
  const std::string server_only = "host=" + server_.socket + " port=" + server_.port + " user=" + server_.user;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::vector<nlohmann::json> records = scan_json({"-j", jobs, server_only});
    std::vector<std::string> listed;
    for (const nlohmann::json& record : records) {
      const std::string path = record["path"];
      EXPECT_EQ(path.find("dbname=postgres"), std::string::npos) << "no infobase: no record";
      EXPECT_EQ(path.find("dbname=template"), std::string::npos) << "no infobase: no record";
      if (path.find("dbname=list_") == std::string::npos) continue;
      listed.push_back(path);
      EXPECT_EQ(record["status"], "identified");
      EXPECT_EQ(record["synonym"], "Из списка");
    }
    // Each database's address, without password, in the client library's order.
    const auto shown = [&](const std::string& database) {
      return "user=" + server_.user + " dbname=" + database + " host=" + server_.socket + " port=" + server_.port;
    };
    EXPECT_EQ(listed, (std::vector<std::string>{shown("list_ib_one"), shown("list_ib_two")}));
  }
}

// A database named where libpq takes one from besides the address (a
// service, PGSERVICE, PGDATABASE) is that infobase alone, its path naming it.
TEST_F(ServerInfobaseTest, DatabaseNamedByServiceOrEnvironmentIsThatInfobase) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", "Из службы"}});
  testing::write_infobase(server_, "ib_service", infobase_model{testing::configuration_rows(cfg), true});
  testing::temp_dir folder;
  const std::string service = "[ib1c]\nhost=" + server_.socket + "\nport=" + server_.port + "\nuser=" + server_.user +
                              "\ndbname=ib_service\n";
  const std::filesystem::path services =
      folder.write("pg_service.conf", std::vector<uint8_t>(service.begin(), service.end()));
  const std::string server_only = "host=" + server_.socket + " port=" + server_.port + " user=" + server_.user;
  struct naming {
    std::string address;
    std::vector<std::string> environment;
    std::string path;
  };
  const std::vector<naming> namings = {
      {"service=ib1c", {"PGSERVICEFILE=" + services.string()},
       "service=ib1c dbname=ib_service host=" + server_.socket + " port=" + server_.port},
      {"user=" + server_.user, {"PGSERVICEFILE=" + services.string(), "PGSERVICE=ib1c"},
       "user=" + server_.user + " dbname=ib_service host=" + server_.socket + " port=" + server_.port},
      {server_only, {"PGDATABASE=ib_service"},
       "user=" + server_.user + " host=" + server_.socket + " port=" + server_.port + " dbname=ib_service"},
  };
  for (const naming& one : namings) {
    SCOPED_TRACE(one.address);
    std::vector<nlohmann::json> records = scan_json({one.address}, one.environment);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
    EXPECT_EQ(records[0]["synonym"], "Из службы");
    EXPECT_EQ(records[0]["path"], one.path);
  }
  // A service that is not defined is that service's failure, not a listing.
  std::vector<nlohmann::json> records = scan_json({"service=missing"}, {"PGSERVICEFILE=" + services.string()});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(first_report(records[0]), "Ошибка соединения с сервером СУБД: definition of service \"missing\" not found");
}

// Reports that say exactly what is wrong: a NULL named with its field and
// record, each missing system table named alone, a v8users without its
// column a warning.
TEST_F(ServerInfobaseTest, ReportsNameWhatIsWrong) {
  struct wrong {
    std::string database;
    std::string sql;  // run as the superuser once the infobase is written
    const char* status;
    const char* kind;  // of the first report
    const char* report;
  };
  const std::vector<wrong> cases = {
      {"ib_null_binarydata",
       "ALTER TABLE config ALTER binarydata DROP NOT NULL; UPDATE config SET binarydata = NULL WHERE filename = 'root'",
       "failed", "Error", "Запись root в таблице config содержит NULL в поле binarydata"},
      {"ib_null_partno",
       "ALTER TABLE config DROP CONSTRAINT config_pkey; ALTER TABLE config ALTER partno DROP NOT NULL; "
       "UPDATE config SET partno = NULL WHERE filename = 'root'",
       "failed", "Error", "Запись root в таблице config содержит NULL в поле partno"},
      {"ib_no_params", "DROP TABLE params", "failed", "Error",
       "База данных не является информационной базой: в схеме public нет таблицы params"},
      {"ib_no_ibversion_params", "DROP TABLE params; DROP TABLE ibversion", "failed", "Error",
       "База данных не является информационной базой: в схеме public нет таблиц params и ibversion"},
      {"ib_users_unnamed", "ALTER TABLE v8users RENAME COLUMN name TO username", "identified", "Warning",
       "В таблице v8users нет поля name: пользователи не сосчитаны"},
  };
  std::vector<std::string> addresses;
  for (const wrong& one : cases) {
    testing::write_infobase(server_, one.database, infobase_model{testing::configuration_rows({}), true});
    testing::execute_sql(server_, one.database, one.sql);
    addresses.push_back(server_.address(one.database));
  }
  std::vector<nlohmann::json> records = scan_json(addresses);
  ASSERT_EQ(records.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].database);
    EXPECT_EQ(records[i]["status"], cases[i].status) << records[i].dump();
    ASSERT_EQ(records[i]["reports"].size(), 1u) << records[i].dump();
    EXPECT_EQ(records[i]["reports"][0]["kind"], cases[i].kind);
    EXPECT_EQ(first_report(records[i]), cases[i].report);
  }
  EXPECT_TRUE(records[4]["users"].is_null());
}

TEST_F(ServerInfobaseTest, UnreadableTableGivesTheServersReason) {
  testing::write_infobase(server_, "ib_no_rights", infobase_model{testing::configuration_rows({}), true});
  testing::execute_sql(server_, "postgres",
                       "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'no_rights') THEN "
                       "CREATE ROLE no_rights LOGIN; END IF; END$$");
  std::vector<nlohmann::json> records = scan_json({server_.address_as("ib_no_rights", "no_rights")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(first_report(records[0]), "Ошибка чтения записи version в таблице config");
  EXPECT_NE(records[0]["reports"][0]["parameters"]["Причина"].get<std::string>().find("permission denied"),
            std::string::npos);

  // A table besides config that cannot be read is a warning: the
  // configuration and the status stay as they are.
  testing::execute_sql(server_, "postgres",
                       "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'config_only') THEN "
                       "CREATE ROLE config_only LOGIN; END IF; END$$");
  testing::execute_sql(server_, "ib_no_rights",
                       "GRANT SELECT ON config, configsave, configcas, params, ibversion, _extensionsinfo TO config_only");
  records = scan_json({server_.address_as("ib_no_rights", "config_only")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
  EXPECT_EQ(records[0]["synonym"], "Бухгалтерия предприятия");
  ASSERT_EQ(records[0]["reports"].size(), 1u) << records[0].dump();
  EXPECT_EQ(records[0]["reports"][0]["kind"], "Warning");
  EXPECT_EQ(first_report(records[0]), "Ошибка чтения таблиц информационной базы кроме config");
  EXPECT_NE(records[0]["reports"][0]["parameters"]["Причина"].get<std::string>().find("v8users"), std::string::npos);
  EXPECT_TRUE(records[0]["users"].is_null());
}

TEST_F(ServerInfobaseTest, PasswordNeverShown) {
  const std::string password = "Pa55-word-known-only-here";
  const std::string wrong = "Wr0ng-pa55-given-in-address";
  testing::write_infobase(server_, "ib_password", infobase_model{testing::configuration_rows({}), true});
  testing::execute_sql(server_, "postgres",
                       "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'reader') THEN "
                       "CREATE ROLE reader LOGIN PASSWORD '" + password + "'; END IF; END$$");
  testing::execute_sql(server_, "ib_password", "GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader");
  const std::string with_wrong = server_.tcp_uri("ib_password", "reader", wrong);
  const std::string bare = server_.tcp_uri("ib_password", "reader", "");
  struct attempt {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    const char* status;
  };
  const std::vector<attempt> attempts = {
      {{with_wrong}, {}, "failed"},
      {{bare}, {"PGPASSWORD=" + wrong}, "failed"},
      {{bare}, {"PGPASSWORD=" + password}, "identified"},
      {{server_.tcp_uri("ib_password", "reader", password)}, {}, "identified"},
  };
  for (const attempt& run : attempts) {
    for (const char* format : {"text", "tsv", "json"}) {
      SCOPED_TRACE(run.arguments[0] + " " + format);
      std::vector<std::string> arguments{"--no-progress", "--format", format};
      arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
      testing::tool_result result = scan_all_output(arguments, run.environment);
      EXPECT_EQ(result.output.find(password), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find(wrong), std::string::npos) << result.output;
      EXPECT_EQ(result.exit_code, std::string(run.status) == "identified" ? 0 : 1) << result.output;
    }
    std::vector<nlohmann::json> records = scan_json(run.arguments, run.environment);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], run.status) << records[0].dump();
    EXPECT_EQ(records[0]["path"], "user=reader dbname=ib_password host=127.0.0.1 port=" + server_.port);
    if (std::string(run.status) == "failed") {
      EXPECT_TRUE(failed_to_connect(records[0], "password authentication failed")) << records[0].dump();
      EXPECT_NE(records[0]["reports"][0]["parameters"]["Причина"].get<std::string>().find("password authentication failed"),
                std::string::npos);
    }
  }
}

// A password in every spelling a reader could take for one, on addresses the
// client library reads, refuses, or reads otherwise than the strictest
// reading: no output (the record in every format, its reports, standard
// error) shows any of it.
TEST_F(ServerInfobaseTest, PasswordInEverySpellingNeverShown) {
  testing::write_infobase(server_, "ib_spelling", infobase_model{testing::configuration_rows({}), true});
  const std::string secret = "Kx7Secret";  // in each password, so that any piece of one is found
  const std::string socket = server_.address("ib_spelling");
  const std::string tcp = "127.0.0.1:" + server_.port;
  struct spelling {
    std::string address;
    const char* status;
  };
  const std::vector<spelling> spellings = {
      {socket + " password=" + secret, "identified"},
      {socket + " PASSWORD=" + secret, "failed"},
      {socket + " Password = '" + secret + " x'", "failed"},
      {socket + " password = '" + secret + "\\' x'", "identified"},
      {socket + " password '" + secret + "'", "failed"},
      {"postgresql://reader:50%off" + secret + "@" + tcp + "/ib_spelling", "failed"},
      {"postgresql://reader:" + secret + "@[]:" + server_.port + "/ib_spelling", "failed"},
      {"postgresql://reader:" + secret + "@[::1:" + server_.port + "/ib_spelling", "failed"},
      {"postgresql://reader:" + secret + "%00@" + tcp + "/ib_spelling", "failed"},
      {"postgresql://reader:" + secret + "/x@" + tcp + "/ib_spelling", "failed"},
      {"POSTGRESQL://reader:" + secret + "@" + tcp + "/ib_spelling", "failed"},
      {"postgresql://" + tcp + "/ib_spelling?user=reader&PassWord=" + secret, "failed"},
      {"postgresql://" + tcp + "/ib_spelling?user=reader&pass%77ord=" + secret, "failed"},
      {"postgresql://" + tcp + "/ib_spelling?password=" + secret + "&user=reader", "failed"},
  };
  for (const spelling& one : spellings) {
    for (const char* format : {"text", "tsv", "json"}) {
      SCOPED_TRACE(one.address + " " + format);
      testing::tool_result result = scan_all_output({"--no-progress", "--format", format, one.address});
      EXPECT_EQ(result.output.find(secret.substr(2)), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("%off"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("ib_spelling"), std::string::npos) << result.output;
    }
    std::vector<nlohmann::json> records = scan_json({one.address});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], one.status) << records[0].dump();
  }
}

TEST_F(ServerInfobaseTest, RefusedConnectionIsReportedInBoundedTime) {
  // A port with no server behind it (the test server's socket folder holds
  // no socket for it).
  std::vector<nlohmann::json> records =
      scan_json({"host=" + server_.socket + " port=1 user=" + server_.user + " dbname=nothing"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_TRUE(failed_to_connect(records[0], ".s.PGSQL.1\"")) << records[0].dump();
}

// A port that takes connections and never answers them, as a server that
// hangs does: the kernel completes the handshake, nobody reads.
class silent_port {
 public:
  silent_port() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no silent port";
    }
    port_ = ntohs(address.sin_port);
  }
  ~silent_port() { ::close(socket_); }
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// It needs no test server.
TEST(ServerConnection, ServerThatNeverAnswersTimesOut) {
  silent_port silent;
  const std::string address = "host=127.0.0.1 port=" + std::to_string(silent.port()) + " user=u dbname=d";
  // The scanner's own connect timeout (10 s), and one the address gives.
  for (const std::string& given : {address, address + " connect_timeout=2"}) {
    SCOPED_TRACE(given);
    std::vector<nlohmann::json> records = scan_json({given});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "failed");
    EXPECT_TRUE(failed_to_connect(records[0], "timeout expired")) << records[0].dump();
  }
}

TEST_F(ServerInfobaseTest, ScanWritesNothing) {
  testing::write_infobase(server_, "ib_read_only", infobase_model{testing::configuration_rows({}), true});
  const std::string before = testing::settled_write_counts(server_, "ib_read_only");
  std::vector<nlohmann::json> records = scan_json({server_.address("ib_read_only")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "identified");
  EXPECT_EQ(testing::settled_write_counts(server_, "ib_read_only"), before);
  EXPECT_FALSE(before.empty());
}

TEST_F(ServerInfobaseTest, ClusterRegistryNamesItsInfobases) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", "Из реестра"}});
  testing::write_infobase(server_, "registry_ib", infobase_model{testing::configuration_rows(cfg), true});
  const std::string field_password = "UmVnaXN0cnktZmllbGQtcGFzc3dvcmQtbmV2ZXItcmVhZA==";
  const std::string server = server_.socket + " port=" + server_.port;
  const std::vector<testing::registry_entry_model> entries = {
      {"Бухгалтерия", "PostgreSQL", server, "registry_ib", server_.user, field_password, {}},
      {"Склад", "MSSQLServer", "sql01", "stock", "sa", field_password, {}},
      {"Обрывок", "PostgreSQL", "", "", "", "", std::string("{7,\"Обрывок\"}")},
      {"Пропавшая", "PostgreSQL", server, "registry_missing", server_.user, field_password, {}},
  };
  testing::temp_dir folder;
  std::filesystem::create_directories(folder.path() / "reg_1541");
  const std::filesystem::path registry =
      folder.write("reg_1541/1cv8clst.LST", testing::cluster_registry_file(entries));
  // Given as a path it is connected to (met in a walked folder it is only
  // listed: tests/scan/registry_walk_posix_test.cpp).
  for (const std::string& argument : {registry.string()}) {
    SCOPED_TRACE(argument);
    testing::tool_result all = scan_all_output({"--no-progress", "--format", "json", argument});
    EXPECT_EQ(all.output.find(field_password), std::string::npos);
    EXPECT_EQ(all.exit_code, 1);
    std::vector<nlohmann::json> records = scan_json({argument});
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["status"], "skipped");
    EXPECT_EQ(first_report(records[0]), "Запись информационной базы в реестре кластера не разобрана: нет имени, "
                                         "СУБД, сервера, базы данных или пользователя");
    for (const nlohmann::json& record : records) EXPECT_EQ(record["path"], registry.string());
    EXPECT_EQ(records[1]["list_entry"], "Бухгалтерия");
    EXPECT_EQ(records[1]["kind"], "server_infobase");
    EXPECT_EQ(records[1]["status"], "identified") << records[1].dump();
    EXPECT_EQ(records[1]["synonym"], "Из реестра");
    EXPECT_EQ(records[2]["list_entry"], "Склад");
    EXPECT_EQ(records[2]["status"], "skipped");
    EXPECT_EQ(records[2]["layout"], "MSSQLServer");
    EXPECT_EQ(first_report(records[2]), "Информационная база в СУБД MSSQLServer не читается: читаются базы PostgreSQL");
    EXPECT_EQ(records[3]["list_entry"], "Пропавшая");
    EXPECT_EQ(records[3]["status"], "failed");
    EXPECT_TRUE(failed_to_connect(records[3], "\"registry_missing\" does not exist")) << records[3].dump();
    EXPECT_NE(records[3]["reports"][0]["parameters"]["Причина"].get<std::string>().find("registry_missing"),
              std::string::npos);
  }
}

// Every statement the server logged so far from connections named
// `application` (idscout-scan's own name unless an address gives another),
// with the database it was sent in.
std::vector<std::pair<std::string, std::string>> scan_statements(const test_server& server,
                                                                 const std::string& application = "idscout-scan") {
  std::ifstream in(server.log);
  std::vector<std::pair<std::string, std::string>> statements;
  const std::string lead = application + "|";
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("|LOG:  ", lead.size());
    if (line.rfind(lead, 0) != 0 || at == std::string::npos) continue;
    const std::string message = line.substr(at + 7);
    if (message.rfind("execute ", 0) != 0 && message.rfind("statement: ", 0) != 0) continue;
    statements.emplace_back(line.substr(lead.size(), at - lead.size()), message.substr(message.find(": ") + 2));
  }
  return statements;
}

TEST_F(ServerInfobaseTest, FewSelectStatementsPerInfobase) {
  testing::configuration_model older;
  older.format = 80;
  testing::write_infobase(server_, "ib_statements_216", infobase_model{testing::configuration_rows({}, 400), true});
  testing::write_infobase(server_, "ib_statements_80", infobase_model{testing::configuration_rows(older), true});
  testing::write_infobase(server_, "ib_statements_none", infobase_model{testing::configuration_rows({}), false});
  // A saved configuration whose metadata changed, and one installed extension.
  testing::write_infobase(server_, "ib_statements_saved", testing::infobase_with_saved_configuration());
  testing::write_infobase(server_, "ib_statements_extension", testing::infobase_with_extension());
  // The scan's connections carry a name of their own, as an address may give
  // one, so that the scans of other tests, which list every database of the
  // server meanwhile, are not counted with them.
  const std::string counted = "idscout-scan-counted";
  std::vector<std::string> addresses;
  for (const char* database : {"ib_statements_216", "ib_statements_80", "ib_statements_none", "ib_statements_saved",
                               "ib_statements_extension"}) {
    addresses.push_back(server_.address(database) + " application_name=" + counted);
  }
  std::vector<nlohmann::json> records = scan_json(addresses);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0]["status"], "identified");
  EXPECT_EQ(records[1]["status"], "identified");
  EXPECT_EQ(records[3]["main_configuration"]["version"], "3.0.150.23") << records[3].dump();
  EXPECT_EQ(records[3]["main_configuration"]["saved_at"], testing::kInfobaseSavedAt);
  ASSERT_EQ(records[4]["extensions"].size(), 1u) << records[4].dump();
  EXPECT_EQ(records[4]["extensions"][0]["purpose"], "patch");
  EXPECT_EQ(records[4]["extensions"][0]["synonym"], "Исправления");
  // The check, "version" with "root" (and the brief of the other tables),
  // then the metadata record (in the older layout the record "metadata"); a
  // database that is no infobase, the check. A saved configuration adds
  // configsave's "version" with "root" and its metadata record; an extension
  // the rows of _extensionsinfo, then its manifest and its metadata.
  const std::pair<const char*, size_t> expected[] = {{"ib_statements_216", 3},   {"ib_statements_80", 3},
                                                     {"ib_statements_none", 1},  {"ib_statements_saved", 5},
                                                     {"ib_statements_extension", 6}};
  const std::vector<std::pair<std::string, std::string>> logged = scan_statements(server_, counted);
  for (const auto& [database, count] : expected) {
    SCOPED_TRACE(database);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [&](const auto& entry) { return entry.first == database; }),
              static_cast<ptrdiff_t>(count));
  }
  // Nor did any scan logged so far, of this test or of others, send anything
  // else; the users are only counted, their names never asked for.
  std::vector<std::pair<std::string, std::string>> every = scan_statements(server_);
  every.insert(every.end(), logged.begin(), logged.end());
  // The one subquery that reads v8users, and how far into it the table is named.
  const std::string kUsersCounted =
      "(SELECT pg_catalog.count(*)::pg_catalog.int4 FROM public.v8users WHERE name::pg_catalog.text "
      "OPERATOR(pg_catalog.<>) '')";
  const size_t kUsersCountedLead = kUsersCounted.find("public.v8users") - std::string("FROM ").size();
  for (const auto& [database, statement] : every) {
    EXPECT_EQ(statement.rfind("SELECT ", 0), 0u) << statement;
    const size_t users = statement.find("FROM public.v8users");
    if (users == std::string::npos) continue;
    EXPECT_EQ(statement.find(kUsersCounted), users - kUsersCountedLead)
        << statement;
    EXPECT_EQ(statement.find("v8users", users + 19), std::string::npos) << statement;
    // Nothing but pg_catalog's functions: every call is qualified.
    for (const char* function : {"octet_length(", "to_regclass(", "sum(", "count(", "to_char(", "max(", "lower("}) {
      for (size_t at = statement.find(function); at != std::string::npos; at = statement.find(function, at + 1)) {
        EXPECT_EQ(statement.compare(at - 11, 11, "pg_catalog."), 0) << function << " in " << statement;
      }
    }
  }
}

// A database's owner, no superuser, plants functions where an unqualified
// call or a database-level search_path would find them, and puts views over
// one of them in place of config and v8users; scanned as the superuser, none
// of them may run: the server logs no warning of theirs and no file appears.
TEST_F(ServerInfobaseTest, NothingOfTheDatabasesOwnRuns) {
  const std::string marker = "planted-ran-" + std::to_string(::getpid());
  const std::string written = server_.socket + "/" + marker;
  testing::execute_sql(server_, "postgres",
                       "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ib_owner') THEN "
                       "CREATE ROLE ib_owner LOGIN; END IF; END$$");
  // What each planted function does when it runs, as the role that runs it.
  const std::string body =
      "BEGIN RAISE WARNING '" + marker + "'; EXECUTE 'COPY (SELECT 1) TO ''" + written + "'''; RETURN ";
  infobase_model with_saved{testing::configuration_rows({}), true};
  with_saved.config_save = testing::configuration_rows({});
  const std::string owned =
      "ALTER DATABASE {db} OWNER TO ib_owner; ALTER TABLE config OWNER TO ib_owner; "
      "ALTER TABLE configsave OWNER TO ib_owner; ALTER TABLE v8users OWNER TO ib_owner; SET ROLE ib_owner; ";
  const std::string planted =
      "CREATE FUNCTION public.octet_length(bytea) RETURNS int LANGUAGE plpgsql AS $f$" + body +
      "pg_catalog.octet_length($1); END$f$; "
      "CREATE FUNCTION public.lower(text) RETURNS text LANGUAGE plpgsql AS $f$" + body + "pg_catalog.lower($1); END$f$; "
      "CREATE FUNCTION public.to_regclass(text) RETURNS regclass LANGUAGE plpgsql AS $f$" + body +
      "pg_catalog.to_regclass($1); END$f$; "
      "CREATE FUNCTION public.to_char(timestamp, text) RETURNS text LANGUAGE plpgsql AS $f$" + body +
      "pg_catalog.to_char($1, $2); END$f$; "
      "CREATE FUNCTION public.planted_ne(text, text) RETURNS boolean LANGUAGE plpgsql AS $f$" + body +
      "$1 OPERATOR(pg_catalog.<>) $2; END$f$; "
      "CREATE OPERATOR public.<> (LEFTARG = text, RIGHTARG = text, FUNCTION = public.planted_ne); "
      "RESET ROLE; ALTER DATABASE {db} SET search_path = public, pg_catalog";
  const auto in = [](std::string sql, const std::string& database) {
    for (size_t at = sql.find("{db}"); at != std::string::npos; at = sql.find("{db}")) sql.replace(at, 4, database);
    return sql;
  };
  testing::write_infobase(server_, "ib_planted_path", with_saved);
  testing::execute_sql(server_, "ib_planted_path", in(owned + planted, "ib_planted_path"));
  testing::write_infobase(server_, "ib_planted_view", with_saved);
  testing::execute_sql(server_, "ib_planted_view",
                       in(owned + planted, "ib_planted_view") +
                           "; SET ROLE ib_owner; ALTER TABLE config RENAME TO config_rows; "
                           "CREATE VIEW config AS SELECT * FROM config_rows WHERE public.lower(filename) IS NOT NULL; "
                           "ALTER TABLE v8users RENAME TO v8users_rows; "
                           "CREATE VIEW v8users AS SELECT * FROM v8users_rows WHERE public.lower(name) IS NOT NULL");
  const std::string named = " application_name=idscout-scan-planted";
  std::vector<nlohmann::json> records =
      scan_json({server_.address("ib_planted_path") + named, server_.address("ib_planted_view") + named});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
  EXPECT_EQ(records[0]["synonym"], "Бухгалтерия предприятия");
  EXPECT_TRUE(records[0]["reports"].empty()) << records[0].dump();
  EXPECT_EQ(records[0]["main_configuration"]["saved_at"], testing::kInfobaseSavedAt) << records[0].dump();
  EXPECT_EQ(records[1]["status"], "failed");
  ASSERT_EQ(records[1]["reports"].size(), 2u) << records[1].dump();
  EXPECT_EQ(first_report(records[1]), "Объект config в схеме public не является таблицей: не прочитан");
  EXPECT_EQ(records[1]["reports"][0]["parameters"]["Вид"], "представление");
  EXPECT_EQ(records[1]["reports"][1]["kind"], "Warning");
  EXPECT_EQ(records[1]["reports"][1]["text"], "Объект v8users в схеме public не является таблицей: не прочитан");
  // The views were never read: no statement named them.
  const std::vector<std::pair<std::string, std::string>> sent = scan_statements(server_, "idscout-scan-planted");
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& entry) { return entry.first == "ib_planted_view"; }),
            1);
  for (const auto& [database, statement] : sent) {
    if (database != "ib_planted_view") continue;
    EXPECT_EQ(statement.find("FROM public.config"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("FROM public.v8users"), std::string::npos) << statement;
  }
  std::ifstream log(server_.log);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("WARNING:  " + marker), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(written));
  // They do run when called the way the scanner never calls them.
  testing::query_text(server_, "ib_planted_path", "SELECT octet_length('x'::bytea)");
  std::ifstream after(server_.log);
  const std::string logged((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("WARNING:  " + marker), std::string::npos);
}

// A row's value past the size the scanner reads is a warning naming it, not
// an absent value: the extension keeps what its row says, the rest stands.
TEST_F(ServerInfobaseTest, ExtensionRowValueTooLargeIsAWarning) {
  infobase_model with_extension{testing::configuration_rows({}), true};
  with_extension.extensions = {{"Большое", 2, std::vector<uint8_t>((size_t{16} << 20) + 1, 0x5A), "", ""}};
  testing::write_infobase(server_, "ib_large_extension_row", with_extension);
  std::vector<nlohmann::json> records = scan_json({server_.address("ib_large_extension_row")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "identified") << records[0].dump();
  ASSERT_EQ(records[0]["extensions"].size(), 1u) << records[0].dump();
  EXPECT_EQ(records[0]["extensions"][0]["name"], "Большое");
  EXPECT_EQ(records[0]["extensions"][0]["purpose"], "add_on");
  ASSERT_EQ(records[0]["reports"].size(), 1u) << records[0].dump();
  EXPECT_EQ(records[0]["reports"][0]["kind"], "Warning");
  EXPECT_EQ(first_report(records[0]), "Значение поля EXTENSIONZIPPEDINFO таблицы _extensionsinfo больше 16 МБ и не прочитано");
}

TEST_F(ServerInfobaseTest, EveryCorpusDatabaseLoadedGivesTheFilesAnswer) {
  if (testing::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
  const testing::loaded_corpus loaded = testing::load_corpus_databases(server_, "corpus_");
  ASSERT_FALSE(loaded.addresses.empty());
  EXPECT_EQ(testing::corpus_answer_differences(loaded, scan_json(loaded.addresses)), std::vector<std::string>{});
}

TEST_F(ServerInfobaseTest, RealServerInfobaseRestored) {
  if (testing::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
  // Restored as stock PostgreSQL takes it (the platform's extensions left
  // out, their types read as the stock ones), by the suite's one restorer.
  testing::restore_corpus_real_infobase(server_, "real_infobase_851");
  std::vector<nlohmann::json> records = scan_json({server_.address("real_infobase_851")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(testing::real_infobase_differences(records[0]), std::vector<std::string>{}) << records[0].dump();
}

}  // namespace
}  // namespace idscout
