/*
 * Serves a read from memory when one kept read covers it whole, and passes it to the base stream
 * otherwise. A fetch leaves out what is kept, plans the rest, trims the plan against the kept
 * reads and the budget, reads into the buffer and records what arrived for later lookups. The
 * lookups are binary searches, so kept_ must stay sorted and free of overlaps. Its entries hold
 * positions in the buffer rather than pointers, which lets the buffer be replaced as it grows.
 * Nothing is locked here.
 */
#include "platform/prefetch_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/fault.h"

namespace idscout {

prefetch_stream::prefetch_stream(stream& base, size_t budget) : base_(base), size_(base.size()), budget_(budget) {}

void prefetch_stream::set_size(int64_t) { throw fault(u"Поток открыт только для чтения"); }

void prefetch_stream::write_at(int64_t, const void*, size_t) { throw fault(u"Поток открыт только для чтения"); }

const uint8_t* prefetch_stream::find(int64_t offset, size_t count) const {
  // The last kept read that starts at or before `offset`: kept reads do not
  // overlap, so it is the only one that can hold the bytes.
  auto after = std::upper_bound(kept_.begin(), kept_.end(), offset,
                                [](int64_t at, const kept_read& kept) { return at < kept.offset; });
  if (after == kept_.begin()) return nullptr;
  const kept_read& kept = *(after - 1);
  // With 50 bytes kept from offset 100, a request at 120 has 30 left: a count of 30 is served, 31
  // is not.
  if (offset - kept.offset > kept.length || static_cast<int64_t>(count) > kept.length - (offset - kept.offset)) {
    return nullptr;
  }
  return buffer_.get() + kept.at + (offset - kept.offset);
}

size_t prefetch_stream::read_at(int64_t offset, void* destination, size_t count) {
  if (count == 0) return 0;
  if (const uint8_t* kept = find(offset, count)) {
    std::memcpy(destination, kept, count);
    return count;
  }
  return base_.read_at(offset, destination, count);
}

void prefetch_stream::read_together(std::span<read_request> reads) {
  std::vector<read_request> rest;
  std::vector<size_t> rest_of;
  for (size_t i = 0; i < reads.size(); ++i) {
    read_request& r = reads[i];
    const uint8_t* kept = r.length > 0 ? find(r.offset, r.length) : nullptr;
    if (kept != nullptr) {
      std::memcpy(r.destination, kept, r.length);
      r.got = r.length;
    } else {
      // A request only partly kept goes whole to the base stream, and so does an empty one. The
      // copy still points at the caller's memory, so afterwards only the count has to be carried
      // back.
      rest.push_back(r);
      rest_of.push_back(i);
    }
  }
  if (rest.empty()) return;
  base_.read_together(rest);
  for (size_t i = 0; i < rest.size(); ++i) reads[rest_of[i]].got = rest[i].got;
}

std::vector<byte_range> prefetch_stream::missing_ranges(std::span<const byte_range> ranges) const {
  std::vector<byte_range> missing;
  missing.reserve(ranges.size());
  for (const byte_range& r : ranges) {
    if (r.offset < 0 || r.length <= 0 || r.offset >= size_) continue;
    const int64_t length = std::min(r.length, size_ - r.offset);
    // A range that is partly kept stays whole here; new_reads_within_budget trims it later.
    if (find(r.offset, static_cast<size_t>(length)) == nullptr) missing.push_back({r.offset, length});
  }
  return missing;
}

void prefetch_stream::announce(std::span<const byte_range> ranges) {
  base_.announce(plan_reads(missing_ranges(ranges), size_));
}

std::vector<byte_range> prefetch_stream::new_reads_within_budget(std::span<const byte_range> plan) const {
  // Reads that overlap a kept one are cut down to the new bytes, so that kept
  // reads never overlap; then as many as fit the budget.
  std::vector<byte_range> reads;
  size_t total = used_;
  for (byte_range r : plan) {
    auto after = std::upper_bound(kept_.begin(), kept_.end(), r.offset,
                                  [](int64_t at, const kept_read& k) { return at < k.offset; });
    if (after != kept_.begin()) {
      const kept_read& before = *(after - 1);
      const int64_t kept_end = before.offset + before.length;
      if (kept_end > r.offset) {
        // With bytes 0 to 99 kept, a read of 100 bytes at 50 becomes 50 bytes at 100. The min
        // brings a read that is wholly kept to length 0, and it is then skipped.
        r.length -= std::min(r.length, kept_end - r.offset);
        r.offset = kept_end;
      }
    }
    if (after != kept_.end() && r.offset + r.length > after->offset) r.length = std::max<int64_t>(0, after->offset - r.offset);
    if (r.length <= 0) continue;
    // The read that reaches the budget is cut there, and is the last.
    const bool last = static_cast<size_t>(r.length) >= budget_ - total;
    if (last) r.length = static_cast<int64_t>(budget_ - total);
    if (r.length > 0) reads.push_back(r);
    total += static_cast<size_t>(r.length);
    if (last) break;
  }
  return reads;
}

void prefetch_stream::fetch(std::span<const byte_range> wanted) {
  const std::vector<byte_range> reads = new_reads_within_budget(plan_reads(missing_ranges(wanted), size_));
  if (reads.empty()) return;
  size_t total = used_;
  for (const byte_range& r : reads) total += static_cast<size_t>(r.length);
  if (total > room_) {
    // The buffer grows at most to the budget, its kept bytes moved along.
    const size_t room = std::min(budget_, std::max(total, 2 * room_));
    std::unique_ptr<uint8_t[]> grown(new uint8_t[room]);
    if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    room_ = room;
  }
  std::vector<read_request> requests;
  requests.reserve(reads.size());
  size_t at = used_;
  for (const byte_range& r : reads) {
    // These pointers go into the buffer, so they may be taken only after it has grown.
    requests.push_back({r.offset, static_cast<size_t>(r.length), buffer_.get() + at, 0});
    at += static_cast<size_t>(r.length);
  }
  // If this raises, kept_ and used_ still describe the earlier reads, and the next fetch writes
  // over the same room.
  base_.read_together(requests);
  // A read that came back short (the file shortened meanwhile) keeps what arrived.
  for (const read_request& q : requests) {
    if (q.got > 0) kept_.push_back({q.offset, static_cast<int64_t>(q.got), static_cast<size_t>(q.destination - buffer_.get())});
  }
  // Advances by the lengths asked for, even after a short read, since the places of the reads
  // behind it were set from those lengths.
  used_ = at;
  // New reads may fall between older ones, and find depends on the order.
  std::sort(kept_.begin(), kept_.end(), [](const kept_read& a, const kept_read& b) { return a.offset < b.offset; });
}

// Both must be reset together: the next fetch writes from the start of the buffer, so an entry
// left behind would describe overwritten bytes.
void prefetch_stream::drop() {
  kept_.clear();
  used_ = 0;
}

}  // namespace idscout
