// Runs the tool on every real file of the shared corpus (on a temporary copy)
// and compares its exact output and exit code with the manifest; the copy must
// be byte for byte unchanged afterwards. idscout-scan, run once over the whole
// folder, must give back the same answers and reports in its JSON records, and
// find in every file of every kind what the inventory manifest states.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "messages/messager.h"
#include "platform/text.h"
#include "support/corpus_manifest.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::in_base_cells;
using testing::in_base_row;
using testing::load_in_base;
using testing::manifest_rows;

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

// The rows of a manifest of the corpus (`name` in its folder), each split at
// tabs, the header line left out; none when the corpus is absent.
std::vector<corpus_row> load_manifest() {
  std::vector<corpus_row> rows;
  for (const std::vector<std::string>& columns : manifest_rows("expected.tsv")) {
    if (columns.size() < 8) continue;
    rows.push_back({columns[0], std::stoi(columns[1]), unescape(columns[2]), columns[7]});
  }
  return rows;
}

// One row of the inventory manifest: what a scan must find in a file.
struct inventory_row {
  std::string file;
  std::map<std::string, std::string> values;  // kind, status, name, synonym, version, vendor, compatibility_mode
};

std::vector<inventory_row> load_inventory() {
  static const char* const kColumns[] = {"kind", "status", "name", "synonym", "version", "vendor",
                                         "compatibility_mode"};
  std::vector<inventory_row> rows;
  for (const std::vector<std::string>& columns : manifest_rows("scan.tsv")) {
    if (columns.size() < 8) continue;
    inventory_row row{columns[0], {}};
    for (size_t i = 0; i < std::size(kColumns); ++i) row.values[kColumns[i]] = columns[i + 1];
    rows.push_back(std::move(row));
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

// The reports of a JSON record printed as idscout prints them, each text and
// parameter line cut as its console sink cuts it, with the answer line put in
// at `answer_at` (no answer when negative).
std::string printed_reports(const nlohmann::json& record, int answer_at) {
  std::string out;
  const nlohmann::json& reports = record["reports"];
  for (size_t i = 0; i <= reports.size(); ++i) {
    if (static_cast<int>(i) == answer_at) {
      out += record["synonym"].get<std::string>() + " (" + record["version"].get<std::string>() + ")\n";
    }
    if (i == reports.size()) break;
    const nlohmann::json& report = reports[i];
    out += "<" + report["kind"].get<std::string>() + "> " +
           to_console_text(utf8_to_utf16(report["text"].get<std::string>()), "UTF-8") + "\n";
    for (const auto& [name, value] : report["parameters"].items()) {
      out += "\t" + to_console_text(utf8_to_utf16(name + " = " + value.get<std::string>()), "UTF-8") + "\n";
    }
  }
  return out;
}


// idscout-scan over the whole folder of real files, read in place: one JSON
// record per file, of every kind, holding what the inventory manifest
// states (a failed file's parts are not compared), and for configuration files
// and databases answers and reports that give back exactly what idscout prints
// for them; nothing is written to any file.
TEST(CorpusScan, EveryRecordHoldsTheInventoryAndGivesBackTheToolsOutput) {
  std::vector<corpus_row> rows = load_manifest();
  std::vector<inventory_row> inventory = load_inventory();
  if (rows.empty() || inventory.empty()) GTEST_SKIP() << "shared corpus absent";
  const std::filesystem::path folder = testing::corpus_dir() / "files";
  std::map<std::filesystem::path, std::filesystem::file_time_type> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) written[entry.path()] = entry.last_write_time();

  testing::tool_result result =
      testing::run_scan_tool({"--format", "json", "--no-progress", utf16_to_utf8(folder.u16string())});
  std::map<std::string, nlohmann::json> records;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    records[utf16_to_utf8(std::filesystem::path(utf8_to_utf16(record["path"].get<std::string>())).filename().u16string())] =
        record;
  }
  bool any_failure = false;
  // What lies inside every database and dump, row by row.
  for (const in_base_row& row : load_in_base()) {
    const std::string name = std::filesystem::path(row.file).filename().string();
    ASSERT_EQ(records.count(name), 1u) << name << " has no record";
    std::map<std::string, std::string> found = in_base_cells(records[name]);
    for (const char* key : {"main_configuration", "extensions", "platform_required", "users", "locale", "infobase_id"}) {
      EXPECT_EQ(found[key], row.values.at(key)) << name << ": " << key;
    }
    EXPECT_EQ(found["saved"], row.values.at("saved_records") == "0" ? "no" : "yes") << name;
  }
  for (const inventory_row& row : inventory) {
    const std::string name = std::filesystem::path(row.file).filename().string();
    ASSERT_EQ(records.count(name), 1u) << name << " has no record";
    const nlohmann::json& record = records[name];
    EXPECT_EQ(record["kind"], row.values.at("kind")) << name;
    EXPECT_EQ(record["status"], row.values.at("status")) << name;
    const bool identified = record["status"] == "identified";
    const bool versioned = row.values.at("kind") != "external_data_processor" && row.values.at("kind") != "external_report";
    EXPECT_EQ(identified, !record["name"].is_null() && !record["synonym"].is_null() &&
                              (!versioned || !record["version"].is_null()))
        << name;
    any_failure = any_failure || !identified || !record["reports"].empty();
    if (!identified) continue;
    for (const char* key : {"name", "synonym", "version", "vendor", "compatibility_mode"}) {
      const std::string found = record[key].is_null() ? std::string() : record[key].get<std::string>();
      EXPECT_EQ(found, row.values.at(key)) << name << ": " << key;
    }
  }
  EXPECT_EQ(records.size(), inventory.size());
  for (const corpus_row& row : rows) {
    const std::string name = std::filesystem::path(row.file).filename().string();
    ASSERT_EQ(records.count(name), 1u) << name << " has no record";
    const nlohmann::json& record = records[name];
    const bool identified = record["status"] == "identified";
    if (!identified && !record["main_configuration"].is_null()) {
      // Saved and never applied: idscout finds no version in CONFIG, the
      // scan says why in one report naming the main configuration.
      EXPECT_NE(row.output.find("Не найдена запись version"), std::string::npos) << name;
      ASSERT_EQ(record["reports"].size(), 1u) << name;
      EXPECT_EQ(record["reports"][0]["parameters"]["Основная конфигурация"], record["main_configuration"]["synonym"])
          << name;
      continue;
    }
    bool matches = false;
    for (int at = identified ? 0 : -1; at <= (identified ? static_cast<int>(record["reports"].size()) : -1); ++at) {
      matches = matches || printed_reports(record, at) == row.output;
    }
    EXPECT_TRUE(matches) << name << ": expected\n" << row.output << "got " << record.dump();
  }
  EXPECT_EQ(result.exit_code, any_failure ? 1 : 0);
  for (const auto& [path, time] : written) EXPECT_EQ(std::filesystem::last_write_time(path), time) << path << " written";
}

}  // namespace
}  // namespace idscout
