// idscout-scan's command line: help and version end with 0, a wrong command
// line with 2; paths that name nothing it can read each get a failed record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/dump_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// Runs the scanner through run_scan_tool and judges it by its exit code, its captured output and,
// in one case, what is left on disk. The exit codes checked are 0 for a run without failures, 1
// when a path got a failed record and 2 when the command line was refused. JSON output is read
// line by line, one record each, in the order the paths were given. Tests that need files build
// them in their own temp_dir, so no files pass from one test to another.
TEST(ScanCommandLine, HelpAndVersionEndWithZero) {
  testing::tool_result help = testing::run_scan_tool({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part : {"PATH", "--format", "--jobs", "--memory-budget", "--no-inventory", "--no-progress", "--version"}) {
    EXPECT_NE(help.output.find(part), std::string::npos) << part << " missing from\n" << help.output;
  }
  testing::tool_result version = testing::run_scan_tool({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "idscout-scan 1.0.0\n");
}

TEST(ScanCommandLine, WrongCommandLinesEndWithTwoAndPrintNoRecord) {
  // The empty list is a run with no arguments at all. No x.cf is made here: a missing .cf gives a
  // failed record and exit code 1 in the next test, so 2 with empty output shows that the refusal
  // comes from the arguments and not from the path.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"--format", "xml", "x.cf"}, {"-j", "0", "x.cf"}, {"--jobs", "many", "x.cf"}, {"--colour", "x.cf"},
      {"--memory-budget", "15M", "x.cf"}, {"--memory-budget", "lots", "x.cf"}};
  for (const std::vector<std::string>& arguments : wrong) {
    testing::tool_result run = testing::run_scan_tool(arguments);
    EXPECT_EQ(run.exit_code, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.output, "") << ::testing::PrintToString(arguments);
  }
}

TEST(ScanCommandLine, PathsThatNameNothingReadableAreFailedRecords) {
  testing::temp_dir dir;
  // Paths go in as UTF-8 because the JSON gives them back in UTF-8 and they are compared as whole
  // strings below.
  const std::string missing = utf16_to_utf8((dir.path() / "nothing here").u16string());
  const std::string other = utf16_to_utf8(dir.write("notes.txt", {'x'}).u16string());
  const std::string missing_list = utf16_to_utf8((dir.path() / "gone.v8i").u16string());
  const std::filesystem::path missing_file = dir.path() / "gone.cf";
  testing::tool_result run = testing::run_scan_tool(
      {"--format", "json", missing, other, missing_list, utf16_to_utf8(missing_file.u16string())});
  EXPECT_EQ(run.exit_code, 1);
  std::istringstream lines(run.output);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  // Stops here on a wrong count, since records[3] and the pairing with expected below go by
  // argument order.
  ASSERT_EQ(records.size(), 4u) << run.output;
  // A missing file of a kind the readers take is theirs to report, and is not created.
  EXPECT_EQ(records[3]["path"], utf16_to_utf8(missing_file.u16string()));
  EXPECT_EQ(records[3]["status"], "failed");
  EXPECT_EQ(records[3]["kind"], "configuration_file");
  EXPECT_EQ(records[3]["reports"][0]["text"], "Ошибка открытия файла");
  EXPECT_FALSE(std::filesystem::exists(missing_file));
  records.pop_back();
  // A missing .v8i is reported as a path not found with a null kind, while the missing .cf above
  // keeps its kind and gets an open error.
  const std::pair<std::string, std::string> expected[] = {
      {missing, "Путь не найден"}, {other, "Неподдерживаемое расширение файла"}, {missing_list, "Путь не найден"}};
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["path"], expected[i].first);
    EXPECT_EQ(records[i]["status"], "failed");
    EXPECT_TRUE(records[i]["kind"].is_null());
    EXPECT_EQ(records[i]["reports"][0]["text"], expected[i].second);
  }
}

// --no-inventory reads a database's or a dump's configuration alone: the
// keys of what the base holds besides it are null, every other key is what
// the scan with the inventory says.
TEST(ScanCommandLine, NoInventoryLeavesTheBasesContentsOutAndTheConfigurationAsItIs) {
  testing::configuration_model cfg;
  const std::vector<testing::stored_record> records = testing::configuration_records(cfg);
  testing::config_database_model db;
  db.records = records;
  db.users = {"Администратор", "Кассир"};
  testing::dump_model dump;
  dump.config = records;
  dump.users = db.users;
  testing::temp_dir dir;
  const std::string database = utf16_to_utf8(dir.write("1Cv8.1CD", testing::config_database(db)).u16string());
  const std::string dumped = utf16_to_utf8(dir.write("base.dt", testing::dump_file(dump)).u16string());
  // Takes the arguments by value so that the shared ones can be appended to its own copy. Each
  // call scans the database first and the dump second, so index i means the same input in both
  // results.
  const auto records_of = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--format", "json", "--no-progress", database, dumped});
    testing::tool_result run = testing::run_scan_tool(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::vector<nlohmann::json> found;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) found.push_back(nlohmann::json::parse(line));
    return found;
  };
  std::vector<nlohmann::json> with = records_of({});
  std::vector<nlohmann::json> without = records_of({"--no-inventory"});
  ASSERT_EQ(with.size(), 2u);
  ASSERT_EQ(without.size(), 2u);
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i]["status"], "identified") << with[i];
    // The inventory gives the number of users, not their names: two were stored.
    EXPECT_EQ(with[i]["users"], 2) << with[i];
    EXPECT_TRUE(with[i]["extensions"].is_array()) << with[i];
    for (const char* key : {"main_configuration", "extensions", "platform_required", "users", "locale", "infobase_id"}) {
      EXPECT_TRUE(without[i][key].is_null()) << key << " in " << without[i];
      // Blanking the key in the full record lets the comparison after the loop check all remaining
      // keys at once, without naming them.
      with[i][key] = nullptr;
    }
    EXPECT_EQ(without[i], with[i]);
  }
}

}  // namespace
}  // namespace idscout
