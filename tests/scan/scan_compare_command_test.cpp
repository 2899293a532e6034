// --compare as the program runs it: an earlier run that is no JSON Lines
// output of idscout-scan ends the run before any scanning, a good one marks
// the records in every format, and gone records do not fail the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "platform/visible_text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// Runs the scanner to get genuine output, stores it in a temp_dir and hands it to later runs
// through --compare. The first test feeds back files that cannot be read as an earlier run and
// expects nothing printed. The second changes the set of files between two runs and checks the
// marks in text and TSV, so the order of its steps matters: scan, store, delete, add, scan again.
TEST(ScanCompareCommand, AnEarlierRunOfAnotherKindEndsTheRunWithTwo) {
  testing::temp_dir dir;
  const std::string base = dir.write("a.cf", testing::configuration_file(testing::configuration_model{})).string();
  const std::string tsv = dir.write("earlier.tsv", {}).string();
  const testing::tool_result tsv_run = testing::run_scan_tool({"--format", "tsv", "--no-progress", base});
  // Binary mode keeps the line ends as captured, and the temporary stream closes at the end of
  // this statement, so the file is complete before a run reads it.
  std::ofstream(tsv, std::ios::binary) << tsv_run.output;
  const std::vector<std::string> bad = {tsv, (dir.path() / "missing.jsonl").string(),
                                        dir.write("deep.jsonl", std::vector<uint8_t>(100, '[')).string()};
  for (const std::string& earlier : bad) {
    for (const char* format : {"text", "json", "html"}) {
      const testing::tool_result run =
          testing::run_scan_tool({"--compare", earlier, "--format", format, "--no-progress", base});
      EXPECT_EQ(run.exit_code, 2) << earlier << " " << format;
      // Even HTML must print nothing, so no page opening may go out before the earlier run has
      // been read.
      EXPECT_EQ(run.output, "") << earlier << " " << format;
    }
  }
}

TEST(ScanCompareCommand, MarksEveryRecordAndGoneOnesDoNotFailTheRun) {
  testing::temp_dir dir;
  const std::string kept = dir.write("kept.cf", testing::configuration_file(testing::configuration_model{})).string();
  const std::string removed = dir.write("removed.cf", testing::configuration_file(testing::configuration_model{})).string();
  const testing::tool_result first = testing::run_scan_tool({"--format", "json", "--no-progress", kept, removed});
  ASSERT_EQ(first.exit_code, 0);
  const std::string earlier = dir.write("earlier.jsonl", std::vector<uint8_t>(first.output.begin(), first.output.end())).string();
  std::filesystem::remove(removed);
  testing::configuration_model newer;
  newer.version = "3.0.150.23";
  const std::string added = dir.write("added.cf", testing::configuration_file(newer)).string();
  const testing::tool_result text = testing::run_scan_tool({"--compare", earlier, "--no-progress", kept, added});
  EXPECT_EQ(text.exit_code, 0);
  // A text line shows its path made visible: a Windows path's backslashes doubled.
  const auto shown = [](const std::string& path) { return utf16_to_utf8(visible_text(utf8_to_utf16(path))); };
  // The unchanged record carries no mark, and the gone one comes last with its version from the
  // earlier run, as its file no longer exists.
  EXPECT_EQ(text.output, testing::console_bytes(shown(kept) + ": Бухгалтерия предприятия (3.0.150.22)\n" + shown(added) +
                                                ": Бухгалтерия предприятия (3.0.150.23) [new]\n" + shown(removed) +
                                                ": Бухгалтерия предприятия (3.0.150.22) [gone]\n"));
  const testing::tool_result tsv =
      testing::run_scan_tool({"--compare", earlier, "--format", "tsv", "--no-progress", kept, added});
  // The leading tab and the newline pin these to the last two columns; changed_fields stays empty
  // for unchanged and gone records.
  EXPECT_NE(tsv.output.find("\tchange\tchanged_fields\n"), std::string::npos);
  EXPECT_NE(tsv.output.find("\tunchanged\t\n"), std::string::npos);
  EXPECT_NE(tsv.output.find("\tgone\t\n"), std::string::npos);
}

}  // namespace
}  // namespace idscout
