#include "support/json_lines.h"

#include <sstream>

namespace idscout::testing {

std::vector<nlohmann::json> json_lines(const std::string& output) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

}  // namespace idscout::testing
