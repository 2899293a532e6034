#pragma once

#include <string>
#include <vector>

namespace idscout::testing {

// How the names of environment variables compare: exactly (as on POSIX
// systems), or ignoring ASCII letter case (as on Windows).
enum class variable_names { exact, case_blind };

// The variables of `inherited` ("NAME=value") with each entry of `additions`
// put in place of the inherited variable of the same name, or after them all
// when none has that name. Names compare as `names` says; a name may begin
// with "=".
std::vector<std::string> merged_environment(const std::vector<std::string>& inherited,
                                            const std::vector<std::string>& additions, variable_names names);

}  // namespace idscout::testing
