// Eight bases whose main metadata record inflates to 1.1 GB, past the 1 GiB
// limit of inflation, scanned at eight jobs: each is reported as one alone is,
// and the process's peak resident memory stays within the memory budget's
// bound rather than growing with the jobs (eight such records held at once
// would take 8 GiB). The peak is the child's own (ru_maxrss from wait4).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"
#include "support/infobase_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

constexpr uint64_t kBombBytes = 1'100'000'000;
constexpr int kBases = 8;

// The bound the scan must keep: the default budget of 1.5 GiB and what the
// process needs besides (1496 MiB peak in all, measured under
// AddressSanitizer), far below the 7.3 GiB measured with no budget to speak of.
constexpr int64_t kBound = int64_t{2} << 30;

const std::vector<uint8_t>& bomb() {
  static const std::vector<uint8_t> packed = testing::deflated_zeros(kBombBytes);
  return packed;
}

// The records of a configuration whose main metadata record is the bomb.
std::vector<testing::stored_record> bomb_records(std::vector<testing::stored_record> records) {
  const testing::configuration_model cfg;
  for (testing::stored_record& record : records) {
    if (record.name == cfg.metadata_guid) record.raw_blob = bomb();
  }
  return records;
}

std::string write_database(const testing::temp_dir& dir, int i) {
  testing::config_database_model model;
  model.records = bomb_records(testing::configuration_records(testing::configuration_model{}));
  return dir.write("base" + std::to_string(i) + ".1CD", testing::config_database(model)).string();
}

std::string write_dump(const testing::temp_dir& dir, int i) {
  testing::dump_model model;
  model.config = bomb_records(testing::dump_records(testing::configuration_model{}));
  return dir.write("base" + std::to_string(i) + ".dt", testing::dump_file(model)).string();
}

std::string write_configuration_file(const testing::temp_dir& dir, int i) {
  const testing::configuration_model cfg;
  std::vector<testing::container_entry> files = testing::configuration_files(cfg);
  for (testing::container_entry& file : files) {
    if (file.name == std::u16string(cfg.metadata_guid.begin(), cfg.metadata_guid.end())) file.raw_content = bomb();
  }
  return dir.write("base" + std::to_string(i) + ".cf", testing::configuration_file(files)).string();
}

std::string write_server_infobase(const testing::temp_dir&, int i) {
  std::optional<testing::test_server> server = testing::test_server_from_environment();
  if (!server) return {};
  const std::string name = "budget_ib_" + std::to_string(i);
  testing::infobase_model model;
  model.config = testing::infobase_rows(bomb_records(testing::configuration_records(testing::configuration_model{})));
  testing::write_infobase(*server, name, model);
  return server->address(name);
}

// A content that alone needs more than the lead's three quarters of a small
// budget is refused at once, the same at one job and at four, and is read as
// ever under the default budget.
TEST(MemoryBudgetScan, ARecordPastTheBudgetAloneIsReportedAtAnyJobs) {
  const testing::configuration_model cfg;
  std::vector<testing::container_entry> files = testing::configuration_files(cfg);
  for (testing::container_entry& file : files) {
    if (file.name == u"root") file.raw_content = testing::deflated_zeros(uint64_t{40} << 20);
  }
  testing::temp_dir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(dir.write("large" + std::to_string(i) + ".cf", testing::configuration_file(files)).string());
  }
  const char* refused = "Превышен бюджет памяти: одно задание может занять не больше 24 МиБ";
  std::string first;
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> arguments{"--no-progress", "--format", "json", "-j", jobs, "--memory-budget", "32M"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    const testing::tool_result scanned = testing::run_scan_tool(arguments);
    EXPECT_EQ(scanned.exit_code, 1);
    std::istringstream lines(scanned.output);
    size_t records = 0;
    for (std::string line; std::getline(lines, line); ++records) {
      EXPECT_NE(line.find(refused), std::string::npos) << line;
    }
    EXPECT_EQ(records, paths.size());
    if (first.empty()) first = scanned.output;
    EXPECT_EQ(scanned.output, first) << "-j " << jobs;
  }
  const testing::tool_result by_default = testing::run_scan_tool({"--no-progress", "--format", "json", paths[0]});
  EXPECT_EQ(by_default.output.find("Превышен бюджет памяти"), std::string::npos) << by_default.output;
  EXPECT_NE(by_default.output.find("\"status\":\"failed\""), std::string::npos) << by_default.output;
}

// What a base's record says: the report every one of a kind gets.
struct bomb_kind {
  // Writes base `i`; returns the PATH naming it, empty when there is no server.
  std::function<std::string(const testing::temp_dir&, int)> write;
  const char* report;
};

// Two bases of each kind, one scan: one budget for files, dumps and servers.
TEST(MemoryBudgetScan, EightBombsAtEightJobsStayUnderTheBound) {
  const bomb_kind kinds[] = {
      {write_database, "Ошибка распаковки записи 5c8d1f3a-2b7e-4d90-a6c1-3f0e9b7d2a64 в таблице CONFIG"},
      {write_dump, "Ошибка распаковки записи 5c8d1f3a-2b7e-4d90-a6c1-3f0e9b7d2a64 в папке Config"},
      {write_configuration_file, "Ошибка распаковки данных: распакованные данные превышают 1 ГиБ"},
      {write_server_infobase, "Ошибка распаковки записи 5c8d1f3a-2b7e-4d90-a6c1-3f0e9b7d2a64 в таблице config"},
  };
  testing::temp_dir dir;
  std::vector<std::string> arguments{"--no-progress", "--format", "json", "-j", "8"};
  std::vector<const char*> reports;
  for (int i = 0; i < kBases; ++i) {
    const bomb_kind* kind = &kinds[i % 4];
    std::string path = kind->write(dir, i);
    if (path.empty()) {
      // No test server: a database in the infobase's place.
      if (testing::test_server_required()) FAIL() << "the test command started no PostgreSQL server";
      kind = &kinds[0];
      path = kind->write(dir, i);
    }
    arguments.push_back(path);
    reports.push_back(kind->report);
  }
  const testing::tool_result scanned = testing::run_scan_tool(arguments);
  EXPECT_EQ(scanned.exit_code, 1) << scanned.output;
  std::istringstream lines(scanned.output);
  size_t records = 0;
  for (std::string line; std::getline(lines, line); ++records) {
    EXPECT_NE(line.find("\"status\":\"failed\""), std::string::npos) << line;
    if (records < reports.size()) EXPECT_NE(line.find(reports[records]), std::string::npos) << line;
  }
  EXPECT_EQ(records, reports.size());
  if (scanned.peak_resident_bytes < 0) GTEST_SKIP() << "the child's peak memory is not measured here";
  EXPECT_LT(scanned.peak_resident_bytes, kBound) << "peak resident MiB: " << (scanned.peak_resident_bytes >> 20);
  RecordProperty("peak_resident_mib", std::to_string(scanned.peak_resident_bytes >> 20));
}

}  // namespace
}  // namespace idscout
