#pragma once

#include <string_view>

namespace idscout::scan {

// Compares two versions part by part, runs of digits as numbers and other
// runs as text, so that "3.0.9" comes before "3.0.10" and "8.3" before
// "8.3.1": below 0 when `a` is older, 0 when the same, above 0 when newer.
int compare_versions(std::u16string_view a, std::u16string_view b);

}  // namespace idscout::scan
