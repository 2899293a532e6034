// Runs the tool on every real file of the shared corpus (on a temporary copy)
// and compares its exact output and exit code with the manifest; the copy must
// be byte for byte unchanged afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "support/tool_runner.h"

namespace idscout {
namespace {

struct corpus_row {
  std::string file;
  int exit_code = 0;
  std::string output;
  std::string layout;
};

// Names the row by its file in test listings.
void PrintTo(const corpus_row& row, std::ostream* out) { *out << row.file; }

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<corpus_row> load_manifest() {
  std::vector<corpus_row> rows;
  std::filesystem::path dir = testing::corpus_dir();
  if (dir.empty()) return rows;
  std::ifstream in(dir / "expected.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> columns;
    std::stringstream fields(line);
    std::string column;
    while (std::getline(fields, column, '\t')) columns.push_back(column);
    if (columns.size() < 8) continue;
    rows.push_back({columns[0], std::stoi(columns[1]), unescape(columns[2]), columns[7]});
  }
  return rows;
}

std::vector<corpus_row> manifest_or_placeholder() {
  std::vector<corpus_row> rows = load_manifest();
  if (rows.empty()) rows.push_back({});  // one case that says the corpus is absent
  return rows;
}

class Corpus : public ::testing::TestWithParam<corpus_row> {};

TEST_P(Corpus, PrintsTheExpectedLineAndLeavesTheFileUnchanged) {
  const corpus_row& row = GetParam();
  if (row.file.empty()) {
    std::cout << "The shared corpus folder is absent: the real-file cases are skipped.\n";
    GTEST_SKIP() << "shared corpus absent";
  }
  std::filesystem::path original = testing::corpus_dir() / row.file;
  testing::temp_dir dir;
  std::vector<uint8_t> bytes = testing::read_file(original);
  std::filesystem::path copy = dir.write(original.filename().string(), bytes);
  testing::tool_result result = testing::run_tool({copy.string()});
  EXPECT_EQ(result.output, testing::console_bytes(row.output)) << row.file << " (" << row.layout << ")";
  EXPECT_EQ(result.exit_code, row.exit_code) << row.file;
  EXPECT_TRUE(testing::read_file(copy) == bytes) << row.file << " was changed";
}

std::string row_name(const ::testing::TestParamInfo<corpus_row>& info) {
  if (info.param.file.empty()) return "absent";
  std::string name = std::filesystem::path(info.param.file).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Corpus, ::testing::ValuesIn(manifest_or_placeholder()), row_name);

}  // namespace
}  // namespace idscout
