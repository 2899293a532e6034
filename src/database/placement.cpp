/*
 * Works out how many entries of a placement page a content uses, and turns the page's bytes into
 * page numbers in both layouts.
 */
#include "database/placement.h"

#include <algorithm>

#include "database/common.h"
#include "database/object.h"

namespace idscout {

placement_shape::placement_shape(int32_t kind, uint32_t page_size)
    : counted(kind == kind_data_82), slots(counted ? kPlacementSlots82 : page_size / 4) {}

uint64_t placement_shape::usable(uint64_t which, uint64_t content_pages) const {
  const uint64_t before = which * slots;
  // Comparing first keeps the unsigned subtraction from wrapping: with 1023 slots, 2000 content
  // pages use 1023 entries of page 0, 977 of page 1 and none of page 2.
  return content_pages > before ? std::min(slots, content_pages - before) : 0;
}

placement_list decode_placement(std::span<const uint8_t> bytes, const placement_shape& shape) {
  placement_list list;
  const size_t at = shape.entries_at();
  if (bytes.size() < at) return list;
  list.pages.reserve((bytes.size() - at) / 4);
  for (size_t offset = at; offset + 4 <= bytes.size(); offset += 4) list.pages.push_back(load_u32(bytes.data() + offset));
  if (!shape.counted) {
    list.count = static_cast<uint32_t>(list.pages.size());
    list.listed = list.pages.size();
    return list;
  }
  list.count = load_u32(bytes.data());
  // The bytes may hold fewer entries than the count word promises: a count of 1000 in 40 bytes
  // lists 9.
  list.listed = list.count > shape.slots ? 0 : std::min<uint64_t>(list.count, list.pages.size());
  return list;
}

}  // namespace idscout
