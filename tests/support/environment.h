#pragma once

#include <string>
#include <vector>

namespace idscout::testing {

// The variables of `inherited` ("NAME=value") with each entry of `additions`
// put in place of the inherited variable of the same name, or after them all
// when none has that name. Names compare exactly, or ignoring ASCII letter case
// when `names_ignore_case` (as on Windows). A name may begin with "=".
std::vector<std::string> merged_environment(const std::vector<std::string>& inherited,
                                            const std::vector<std::string>& additions, bool names_ignore_case);

}  // namespace idscout::testing
