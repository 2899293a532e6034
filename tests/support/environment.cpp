/*
 * Overlays "NAME=value" entries on a copy of an inherited environment, one addition at a time, so
 * a later addition of the same name replaces an earlier one.
 */
#include "support/environment.h"

#include <algorithm>
#include <string_view>

namespace idscout::testing {

namespace {

// The search starts at index 1, so "=C:=C:\dir" has the name "=C:", and an entry without a later
// "=" is all name.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=', 1)); }

char folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool same_name(std::string_view a, std::string_view b, variable_names names) {
  if (names == variable_names::exact) return a == b;
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace

std::vector<std::string> merged_environment(const std::vector<std::string>& inherited,
                                            const std::vector<std::string>& additions, variable_names names) {
  std::vector<std::string> merged = inherited;
  for (const std::string& addition : additions) {
    auto same = [&](const std::string& entry) { return same_name(name_of(entry), name_of(addition), names); };
    auto found = std::find_if(merged.begin(), merged.end(), same);
    if (found == merged.end()) {
      merged.push_back(addition);
    } else {
      *found = addition;
      // Later entries of that name go too, leaving one value for it.
      merged.erase(std::remove_if(std::next(found), merged.end(), same), merged.end());
    }
  }
  return merged;
}

}  // namespace idscout::testing
