#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace idscout::testing {

// The rows of the corpus manifest `name` (a TSV file of the corpus folder),
// split at tabs, the header left out; empty without a corpus.
std::vector<std::vector<std::string>> manifest_rows(const std::string& name);

// One row of the manifest of what lies inside bases: the main configuration
// ("name|synonym|version|vendor|compatibility_mode"), the live saved records,
// the extensions ("name|synonym|version|purpose" joined by ";") and the facts.
struct in_base_row {
  std::string file;
  std::map<std::string, std::string> values;
};

// Every row of inbase.tsv.
std::vector<in_base_row> load_in_base();

// What a JSON record says of the inside of a base, in the manifest's cells
// (and "saved": "yes" or "no").
std::map<std::string, std::string> in_base_cells(const nlohmann::json& record);

}  // namespace idscout::testing
