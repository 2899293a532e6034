/*
 * Splits the corpus folder's tab-separated manifests into rows of cells, and turns JSON records
 * into cells of the same text form, so that a record can be compared with its manifest row key by
 * key. load_in_base takes its rows from manifest_rows and gives them names. in_base_cells works
 * from the record alone and joins nested facts with "|" and ";".
 */
#include "support/corpus_manifest.h"

#include <fstream>
#include <sstream>

#include "support/tool_runner.h"

namespace idscout::testing {

namespace {

// A text of a record, "" for null.
std::string text_of(const nlohmann::json& value) { return value.is_null() ? std::string() : value.get<std::string>(); }

}  // namespace

std::vector<std::vector<std::string>> manifest_rows(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::filesystem::path dir = corpus_dir();
  if (dir.empty()) return rows;
  std::ifstream in(dir / name);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> columns;
    // Splitting drops an empty cell after the last tab, and an empty line gives a row without
    // columns.
    std::stringstream fields(line);
    std::string column;
    while (std::getline(fields, column, '\t')) columns.push_back(column);
    rows.push_back(std::move(columns));
  }
  return rows;
}

std::vector<in_base_row> load_in_base() {
  static const char* const kColumns[] = {"main_configuration", "saved_records", "extensions", "platform_required",
                                         "users", "locale", "infobase_id"};
  std::vector<in_base_row> rows;
  for (std::vector<std::string> columns : manifest_rows("inbase.tsv")) {
    columns.resize(std::size(kColumns) + 1);  // a line ends without its empty cells
    // Column 0 is the file, so kColumns[i] takes its cell from column i + 1.
    in_base_row row{columns[0], {}};
    for (size_t i = 0; i < std::size(kColumns); ++i) row.values[kColumns[i]] = columns[i + 1];
    rows.push_back(std::move(row));
  }
  return rows;
}

// What a JSON record says of the inside of a base, in the manifest's cells.
std::map<std::string, std::string> in_base_cells(const nlohmann::json& record) {
  std::map<std::string, std::string> cells;
  // operator[] on a const json needs the key to exist, so a record has to carry all the keys read
  // here, with null for what is unknown.
  const nlohmann::json& main = record["main_configuration"];
  if (!main.is_null()) {
    for (const char* key : {"name", "synonym", "version", "vendor", "compatibility_mode"}) {
      // Later keys put a "|" first even when nothing precedes them, so null fields keep their
      // places: name "A" and version "1.2" alone give "A||1.2||".
      cells["main_configuration"] += (cells["main_configuration"].empty() && std::string(key) == "name" ? "" : "|") +
                                     text_of(main[key]);
    }
  }
  cells["saved"] = main.is_null() ? "no" : "yes";
  // The conditional yields a temporary array, which the range-for keeps alive for the loop; null
  // counts as no extensions.
  for (const nlohmann::json& extension : record["extensions"].is_null() ? nlohmann::json::array() : record["extensions"]) {
    if (!cells["extensions"].empty()) cells["extensions"] += ";";
    cells["extensions"] += text_of(extension["name"]) + "|" + text_of(extension["synonym"]) + "|" +
                           text_of(extension["version"]) + "|" + text_of(extension["purpose"]);
  }
  cells["platform_required"] = text_of(record["platform_required"]);
  // Zero users gives "0", which stays distinct from the "" of an unknown count.
  cells["users"] = record["users"].is_null() ? std::string() : std::to_string(record["users"].get<int64_t>());
  cells["locale"] = text_of(record["locale"]);
  cells["infobase_id"] = text_of(record["infobase_id"]);
  return cells;
}

}  // namespace idscout::testing
