// idscout-scan identifying many files at once: the output is the same under
// one job and under eight, in the order of the walk. The ThreadSanitizer build
// runs this test too, so a data race in the core or the scanner fails it.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/text.h"
#include "support/scan_tree.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

namespace fs = std::filesystem;

TEST(ScanThreads, OneJobAndEightJobsGiveTheSameRecordsInOrder) {
  testing::temp_dir dir;
  // The tree four times over, so that eight jobs have files of every kind to share.
  std::vector<testing::scan_tree> trees;
  std::vector<std::string> arguments{"--no-progress", "--format", "json"};
  std::vector<testing::expected_record> expected;
  for (int copy = 0; copy < 4; ++copy) {
    trees.emplace_back(dir.path() / ("copy " + std::to_string(copy)));
    for (const std::string& path : trees.back().paths()) arguments.push_back(path);
    expected.insert(expected.end(), trees.back().expected().begin(), trees.back().expected().end());
  }
  std::vector<std::string> one = arguments;
  one.insert(one.begin(), {"-j", "1"});
  std::vector<std::string> eight = arguments;
  eight.insert(eight.begin(), {"-j", "8"});

  testing::tool_result serial = testing::run_scan_tool(one);
  testing::tool_result parallel = testing::run_scan_tool(eight);
  EXPECT_EQ(parallel.output, serial.output);
  EXPECT_EQ(serial.exit_code, 1);
  EXPECT_EQ(parallel.exit_code, 1);

  std::istringstream lines(parallel.output);
  size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(testing::record_of_json_line(line), expected[i]) << line;
  }
  EXPECT_EQ(i, expected.size());
}

}  // namespace
}  // namespace idscout
