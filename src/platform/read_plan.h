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
// that misses it is a round trip (0.2 to 1 ms on a LAN, shared by the 64 made
// at once: some 8 us) and every page crosses the wire (about 100 MB/s: 37 us a
// page), and where a local read costs a system call (a few microseconds) and
// a copy. A hole between two wanted stretches is read through when it holds
// at most two pages that neither of them touches: that costs at most 75 us on
// the wire, and where those pages are the ones read next (an object's
// placement and content pages beside its header) it saves whole levels of
// dependent round trips; a longer hole costs more on the wire than the
// requests it saves. A read of at most 1 MiB keeps the reads of a plan
// several, to be made at once, and bounds what one of them brings.
struct read_limits {
  int64_t page = 4096;
  int64_t hole_pages = 2;
  int64_t largest_read = 1024 * 1024;
};

inline constexpr read_limits kReadLimits{};

// Turns the wanted stretches of a stream of `stream_size` bytes (in any
// order, overlapping or not) into few large reads, sorted by offset: wanted
// bytes that overlap or touch are read once, and a hole between two of them is
// read through when at most `limits.hole_pages` pages (of `limits.page` bytes)
// lie wholly between the page of the first one's last byte and the page where
// the second starts. Each
// read is at most `limits.largest_read` bytes long: wanted stretches that
// overlap or touch lie whole in one read when together they are no longer
// than that, and are cut into reads of that size otherwise. Nothing at or past the end of the stream is read: stretches beyond it
// are left out, one that runs past it is cut at it, and so are empty or
// negative ones. A pure function.
std::vector<byte_range> plan_reads(std::span<const byte_range> wanted, int64_t stream_size,
                                   const read_limits& limits = kReadLimits);

}  // namespace idscout
