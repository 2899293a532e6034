#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace idscout::testing {

// The records of a JSON Lines output, one object a line, in order; throws
// nlohmann::json::parse_error on a line that is not JSON.
std::vector<nlohmann::json> json_lines(const std::string& output);

}  // namespace idscout::testing
