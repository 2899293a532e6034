/*
 * Shifts the offsets of reads, single or batched, by a fixed start and passes them to the base
 * stream. The size is worked out from the base at each call, and is zero when the start lies past
 * the base's end.
 */
#include "container/region_stream.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/fault.h"

namespace idscout {

region_stream::region_stream(stream& base, int64_t offset) : base_(base), offset_(std::max<int64_t>(offset, 0)) {}

int64_t region_stream::size() const { return std::max<int64_t>(0, base_.size() - offset_); }

void region_stream::set_size(int64_t) { throw fault(u"Вложенный контейнер открыт только для чтения"); }

size_t region_stream::read_at(int64_t offset, void* destination, size_t count) {
  // Tested by subtraction, as the sum itself could overflow; offset_ is never negative.
  if (offset < 0 || offset > std::numeric_limits<int64_t>::max() - offset_) return 0;
  return base_.read_at(offset_ + offset, destination, count);
}

void region_stream::read_together(std::span<read_request> reads) {
  std::vector<read_request> shifted;
  std::vector<size_t> shifted_of;
  for (size_t i = 0; i < reads.size(); ++i) {
    read_request& r = reads[i];
    r.got = 0;
    if (r.offset < 0 || r.offset > std::numeric_limits<int64_t>::max() - offset_) continue;
    shifted.push_back({offset_ + r.offset, r.length, r.destination, 0});
    // Skipped requests shift the numbering: if reads[1] is dropped, shifted[1] answers reads[2].
    shifted_of.push_back(i);
  }
  base_.read_together(shifted);
  for (size_t i = 0; i < shifted.size(); ++i) reads[shifted_of[i]].got = shifted[i].got;
}

void region_stream::write_at(int64_t, const void*, size_t) {
  throw fault(u"Вложенный контейнер открыт только для чтения");
}

}  // namespace idscout
