// What only POSIX file systems allow: a file name that is not UTF-8, and a
// folder the user may not read; each gets its record and the walk goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

std::vector<nlohmann::json> records_of(const std::string& output) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

TEST(ScanWalkPosix, NameThatIsNotUtf8IsWrittenWithReplacementAndReported) {
  testing::temp_dir dir;
  const std::string name = dir.path().string() + "/bad\xFF" "name.cf";
  {
    std::vector<uint8_t> bytes = testing::configuration_file(testing::configuration_model{});
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  dir.write("good.cf", testing::configuration_file(testing::configuration_model{}));
  testing::tool_result run = testing::run_scan_tool({"--format", "json", dir.path().string()});
  std::vector<nlohmann::json> records = records_of(run.output);
  ASSERT_EQ(records.size(), 2u) << run.output;
  EXPECT_EQ(records[0]["path"], dir.path().string() + "/bad\xEF\xBF\xBDname.cf");
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(records[0]["reports"][0]["text"], "Имя файла содержит байты, не составляющие текст UTF-8: файл не прочитан");
  EXPECT_EQ(records[1]["status"], "identified");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(ScanWalkPosix, UnreadableFolderIsReportedAndTheWalkGoesOn) {
  testing::temp_dir dir;
  const std::filesystem::path closed = dir.path() / "closed";
  std::filesystem::create_directory(closed);
  dir.write("closed/inside.cf", testing::configuration_file(testing::configuration_model{}));
  dir.write("z.cf", testing::configuration_file(testing::configuration_model{}));
  ::chmod(closed.c_str(), 0);
  if (::access(closed.c_str(), R_OK) == 0) {
    ::chmod(closed.c_str(), 0700);
    GTEST_SKIP() << "the user may read any folder (root)";
  }
  testing::tool_result run = testing::run_scan_tool({"--format", "json", dir.path().string()});
  ::chmod(closed.c_str(), 0700);
  std::vector<nlohmann::json> records = records_of(run.output);
  ASSERT_EQ(records.size(), 2u) << run.output;
  EXPECT_EQ(records[0]["path"], closed.string());
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(records[0]["reports"][0]["text"], "Ошибка чтения папки");
  EXPECT_EQ(records[1]["status"], "identified");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace idscout
