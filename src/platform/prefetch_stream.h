#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/read_plan.h"
#include "platform/stream.h"

namespace idscout {

// A read-only view of another stream for readers that know ahead which bytes
// they will need: `fetch` plans the wanted stretches into few large reads
// (see plan_reads), makes them together (see stream::read_together) and keeps
// their bytes, up to a budget; a read that lies whole inside a kept read is
// served from memory, any other from the base stream, so the bytes read are
// the same either way. The base stream is not owned, must outlive the view
// and must not change while it is read through it; every write raises `fault`.
class prefetch_stream : public stream {
 public:
  // The most bytes kept at once by default: enough for the pages of a few
  // hundred small objects, little beside what reading a database costs.
  static constexpr size_t kDefaultBudget = size_t{8} << 20;

  explicit prefetch_stream(stream& base, size_t budget = kDefaultBudget);

  // The base stream's size now; fetches plan against its size when the view was made.
  int64_t size() const override { return base_.size(); }
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;
  void read_together(std::span<read_request> reads) override;
  // Plans the stretches of `ranges` not already kept, as fetch would, and
  // announces the planned reads to the base stream.
  void announce(std::span<const byte_range> ranges) override;

  // Reads the stretches of `wanted` not already kept, planned into few reads
  // made together, and keeps them beside those kept before, as far as the
  // budget goes: the read that reaches it is cut there and those after it are
  // not made (their bytes come from the base stream when asked). Raises
  // `fault` as the base stream's reads do.
  void fetch(std::span<const byte_range> wanted);
  // Forgets every kept byte; the memory stays for the next fetches.
  void drop();

  // Bytes kept now, for checks.
  size_t kept_bytes() const { return used_; }

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  // A read whose bytes are kept, at `at` of the buffer.
  struct kept_read {
    int64_t offset;
    int64_t length;
    size_t at;
  };

  // The kept bytes of [offset, offset + count), or null when no kept read
  // holds them whole.
  const uint8_t* find(int64_t offset, size_t count) const;
  // The reads of `plan` (sorted, not overlapping) cut down to the bytes no
  // kept read holds, as many as the budget takes: the read that reaches it is
  // cut there and is the last.
  std::vector<byte_range> new_reads_within_budget(std::span<const byte_range> plan) const;
  // The parts of `ranges` inside the file (cut at its end) that no kept read
  // holds whole, in their order.
  std::vector<byte_range> missing_ranges(std::span<const byte_range> ranges) const;

  stream& base_;
  int64_t size_;  // the base stream's size when the view was made
  size_t budget_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t room_ = 0;
  size_t used_ = 0;
  std::vector<kept_read> kept_;  // sorted by offset
};

}  // namespace idscout
