#include "container/file_name_index.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "container/catalog_file.h"
#include "platform/text.h"

namespace idscout {

namespace {

bool is_ascii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

char16_t ascii_upper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit; }

// FNV-1a over the code units of `text`, each mapped by `map` first.
template <class Map>
size_t hash_units(std::u16string_view text, Map map) {
  uint64_t hash = 14695981039346656037ULL;
  for (char16_t unit : text) {
    hash ^= map(unit);
    hash *= 1099511628211ULL;
  }
  return static_cast<size_t>(hash);
}

}  // namespace

size_t file_name_index::upper_hash::operator()(std::u16string_view name) const {
  if (plain_ascii && is_ascii(name)) return hash_units(name, ascii_upper);
  return hash_units(to_upper(name), [](char16_t unit) { return unit; });
}

bool file_name_index::upper_equal::operator()(std::u16string_view a, std::u16string_view b) const {
  if (plain_ascii && is_ascii(a) && is_ascii(b)) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return ascii_upper(x) == ascii_upper(y); });
  }
  return to_upper(a) == to_upper(b);
}

file_name_index::file_name_index(std::span<v8file* const> files) {
  const bool plain_ascii = plain_ascii_upper_case();
  files_ = decltype(files_)(files.size(), upper_hash{plain_ascii}, upper_equal{plain_ascii});
  for (v8file* file : files) files_.insert_or_assign(file->name(), file);
}

v8file* file_name_index::find(std::u16string_view name) const {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second;
}

}  // namespace idscout
