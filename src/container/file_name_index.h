#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <unordered_map>

namespace idscout {

class v8file;

// The files of a catalog by name, two names being the same when to_upper makes
// them equal (under the user's locale). The first few lookups walk the files,
// which costs less than indexing thousands of names for the handful of
// lookups an identification makes; later ones build a hash index and use it.
// Names that are plain ASCII, as nearly all are, are compared and hashed by
// their ASCII capitals where that gives to_upper's answer, without
// upper-casing them into new strings. Holds views of the files' names and
// links to the files, which it does not own and which must outlive it
// unchanged.
class file_name_index {
 public:
  // Looks up in `files`: of two with the same name the later wins.
  explicit file_name_index(std::span<v8file* const> files);

  // The file named `name`, or null.
  v8file* find(std::u16string_view name);

 private:
  // Hashes and compares names as upper-cased; `plain_ascii` is
  // plain_ascii_upper_case() taken when the index was built.
  struct upper_hash {
    bool plain_ascii;
    size_t operator()(std::u16string_view name) const;
  };
  struct upper_equal {
    bool plain_ascii;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };

  std::span<v8file* const> files_;
  bool plain_ascii_;
  int lookups_ = 0;
  // Empty until built.
  std::unordered_map<std::u16string_view, v8file*, upper_hash, upper_equal> by_name_;
};

}  // namespace idscout
