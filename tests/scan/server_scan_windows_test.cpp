// The Windows program reads no server infobases: a server address and the
// PostgreSQL entries of a cluster registry get one clear failed record, and a
// password given in an address is not shown; the rest of a registry is read
// as elsewhere.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/cluster_registry_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

constexpr char kNoServers[] =
    "Эта сборка программы не читает информационные базы на сервере СУБД (в ней нет клиентской библиотеки "
    "PostgreSQL): запустите программу для Linux";

std::vector<nlohmann::json> scan_json(const std::vector<std::string>& paths) {
  std::vector<std::string> arguments{"--format", "json", "--no-progress"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  std::istringstream lines(testing::run_scan_tool(arguments).output);
  std::vector<nlohmann::json> records;
  std::string line;
  while (std::getline(lines, line)) records.push_back(nlohmann::json::parse(line));
  return records;
}

TEST(ServerScanWindows, ServerInfobasesGetOneClearReport) {
  testing::temp_dir folder;
  const std::filesystem::path registry = folder.write(
      "1CV8Clst.lst", testing::cluster_registry_file({{"Касса", "PostgreSQL", "db01 port=5433", "cash", "u", "", {}},
                                                      {"Склад", "MSSQLServer", "sql01", "stock", "sa", "", {}}}));
  std::vector<nlohmann::json> records =
      scan_json({"postgresql://scan:Secret-Never-Shown@db01:5433/acc", "host=db01", registry.string()});
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["path"], "postgresql://scan@db01:5433/acc");
  EXPECT_EQ(records[0]["reports"].dump().find("Secret-Never-Shown"), std::string::npos);
  EXPECT_EQ(records[1]["path"], "host=db01");
  EXPECT_EQ(records[2]["list_entry"], "Касса");
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["kind"], "server_infobase");
    EXPECT_EQ(records[i]["status"], "failed");
    ASSERT_EQ(records[i]["reports"].size(), 1u);
    EXPECT_EQ(records[i]["reports"][0]["text"], kNoServers);
  }
  EXPECT_EQ(records[3]["status"], "skipped");
  EXPECT_EQ(records[3]["layout"], "MSSQLServer");
}

}  // namespace
}  // namespace idscout
