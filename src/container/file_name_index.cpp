/*
 * Finds a file by name without regard to case, first by scanning the list and later through a hash
 * map. Both routes apply the same equality and give the last of several equal names, so the switch
 * between them does not change an answer. The count of lookups kept by find decides the route, and
 * the map is filled on the first lookup past the limit.
 */
#include "container/file_name_index.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "container/catalog_file.h"
#include "platform/text.h"

namespace idscout {

namespace {

bool is_ascii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

char16_t ascii_upper(char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit; }

bool equal_ascii_upper(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return ascii_upper(x) == ascii_upper(y); });
}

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

// Lookups that walk the files before the index is built.
constexpr int kWalkedLookups = 8;

}  // namespace

size_t file_name_index::upper_hash::operator()(std::u16string_view name) const {
  // Either branch hashes the same capitals, so names that compare equal hash alike even when just
  // one of them is ASCII; the map would miss such matches otherwise.
  if (plain_ascii && is_ascii(name)) return hash_units(name, ascii_upper);
  return hash_units(to_upper(name), [](char16_t unit) { return unit; });
}

bool file_name_index::upper_equal::operator()(std::u16string_view a, std::u16string_view b) const {
  if (plain_ascii && is_ascii(a) && is_ascii(b)) return equal_ascii_upper(a, b);
  return to_upper(a) == to_upper(b);
}

file_name_index::file_name_index(std::span<v8file* const> files)
    : files_(files), plain_ascii_(plain_ascii_upper_case()) {}

v8file* file_name_index::find(std::u16string_view name) {
  if (++lookups_ <= kWalkedLookups) {
    // As upper_equal, with the query upper-cased once.
    const bool ascii_query = plain_ascii_ && is_ascii(name);
    std::optional<std::u16string> upper_query;
    // Walks from the back so that the later of two equal names wins, as insert_or_assign makes it
    // in the map.
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
      const std::u16string_view candidate = (*file)->name();
      if (ascii_query && is_ascii(candidate)) {
        if (equal_ascii_upper(candidate, name)) return *file;
        continue;
      }
      // Made at the first pair that is not plain ASCII; an all-ASCII walk does without this
      // string.
      if (!upper_query) upper_query = to_upper(name);
      if (to_upper(candidate) == *upper_query) return *file;
    }
    return nullptr;
  }
  if (by_name_.empty() && !files_.empty()) {
    by_name_ = decltype(by_name_)(files_.size(), upper_hash{plain_ascii_}, upper_equal{plain_ascii_});
    for (v8file* file : files_) by_name_.insert_or_assign(file->name(), file);
  }
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}

}  // namespace idscout
