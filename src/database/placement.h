#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace idscout {

// Data pages one placement page lists in the "1CDBOBV8" layout.
inline constexpr uint32_t kPlacementSlots82 = 1023;

// The shape of the placement pages of an object: the content pages each lists
// (`slots`), after a count word in the "1CDBOBV8" layout (`counted`), or
// filling the page in the 8.3.8.0 layout.
struct placement_shape {
  bool counted;
  uint64_t slots;

  // The shape for objects of `kind` (an object_kind_t) on pages of `page_size` bytes.
  placement_shape(int32_t kind, uint32_t page_size);

  // The entries of placement page `which` that a content of `content_pages`
  // pages uses (0 past its end).
  uint64_t usable(uint64_t which, uint64_t content_pages) const;
  // Where the entries start, and the bytes that hold `entries` of them.
  size_t entries_at() const { return counted ? 4 : 0; }
  size_t bytes_for(uint64_t entries) const { return static_cast<size_t>(entries * 4) + entries_at(); }
};

// What the first bytes of a placement page say.
struct placement_list {
  std::vector<uint32_t> pages;  // every entry the bytes hold whole, in order
  uint32_t count = 0;           // the count word (counted layout); else the entries held
  uint64_t listed = 0;          // how many of `pages` are content pages
};

// Decodes the first bytes of a placement page of `shape`: the count word, then
// the entries the bytes hold whole (a word cut off at their end is left out).
// The pages listed are the entries held, as far as the count word says in the
// counted layout; a count word above the slots tells a damaged page, which
// lists none. A pure function.
placement_list decode_placement(std::span<const uint8_t> bytes, const placement_shape& shape);

}  // namespace idscout
