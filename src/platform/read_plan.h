#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace idscout {

// A stretch of a stream: `length` bytes from `offset` on.
struct byte_range {
  int64_t offset = 0;
  int64_t length = 0;

  int64_t end() const { return offset + length; }
  bool operator==(const byte_range& other) const = default;
};

// How reads are planned. Files are read from disks and from file servers,
// whose clients fetch whole pages of 4 KiB into their cache, where every read
// that misses it is a round trip (0.2 to 1 ms on a LAN, but shared by the 64
// made at once: some 8 us, the wire's time for one kilobyte) and every page
// crosses the wire (about 100 MB/s: 37 us a page), and where a local read
// costs a system call (a few microseconds) and a copy. So a hole between two
// wanted stretches is read through only where it holds no page that neither
// of them touches: it then crosses no wire, and locally costs a copy of less
// than two pages instead of a system call; a longer hole would cost more on
// the wire than the request it saves. A read of at most 1 MiB keeps the reads
// of a plan several, to be made at once, and bounds what one of them brings.
struct read_limits {
  int64_t page = 4096;
  int64_t largest_read = 1024 * 1024;
};

inline constexpr read_limits kReadLimits{};

// Turns the wanted stretches of a stream of `stream_size` bytes (in any
// order, overlapping or not) into few large reads, sorted by offset: wanted
// bytes that overlap or touch are read once, and a hole between two of them is
// read through when the second starts in the page (of `limits.page` bytes)
// that holds the first's last byte or in the page after it. Each
// read is at most `limits.largest_read` bytes long: wanted stretches that
// overlap or touch lie whole in one read when together they are no longer
// than that, and are cut into reads of that size otherwise. Nothing at or past the end of the stream is read: stretches beyond it
// are left out, one that runs past it is cut at it, and so are empty or
// negative ones. A pure function.
std::vector<byte_range> plan_reads(std::span<const byte_range> wanted, int64_t stream_size,
                                   const read_limits& limits = kReadLimits);

}  // namespace idscout
