#pragma once

#include <cstdint>
#include <memory>

namespace idscout {

class stream;

// One cached page of the open database file. The cache itself is the static
// state of this class: one per thread, least recently used first, serving one
// open database of its thread at a time, without locks. Pages are read with positioned reads
// and never written back.
class memblock {
 public:
  memblock(const memblock&) = delete;
  memblock& operator=(const memblock&) = delete;
  ~memblock();

  // Sets the page size of the cache and its maximum, 2^30 / page size pages
  // (at least 1). Call before `init_index`; `page_size` must not be 0.
  static void set_page_size(uint32_t page_size);
  // Keeps the number of pages of the file and creates an empty page index of
  // (page_count / 128 + 1) * 128 slots, dropping whatever was cached before.
  static void init_index(uint32_t page_count);
  // The bytes of `page` read from `source` (not owned; it must outlive the
  // cached page), loaded on a miss and made the most recently used. Null when
  // `page` is not below the page count kept, or when the file no longer
  // holds the whole page. I/O errors raise `fault`; the cache stays consistent.
  // The buffer stays valid until the page is evicted, which happens no sooner
  // than at the fetch of the maximum-th new page after its last use.
  static const uint8_t* fetch(stream* source, uint32_t page);
  // Copies `count` bytes from byte `offset` of `page` on, running on into the
  // pages that follow, into `destination`: from the cache for pages cached
  // there, the others read straight from `source` without caching them (for
  // bytes that are read once), in one read when none is cached. False when a
  // page is not below the page count kept or the file no longer holds the
  // bytes. I/O errors raise `fault`.
  static bool read(stream* source, uint32_t page, uint32_t offset, size_t count, uint8_t* destination);
  // Destroys every cached page and the index; page count and capacity become 0.
  static void release_all();

  // The state of the cache, for checks and reports.
  static uint32_t page_size();
  static uint32_t maximum();
  static uint32_t cached_count();
  static uint32_t page_count();
  static uint64_t capacity();
  // True when `page` is cached now.
  static bool is_cached(uint32_t page);
  // Sets the maximum number of cached pages (at least 1), evicting the least
  // recently used pages beyond it. For tests that show eviction.
  static void set_maximum(uint32_t maximum);

 private:
  memblock(uint32_t page, uint32_t size, stream* source);

  // Links the entry at the most recently used end of the recency list.
  static void append(memblock* block);
  // Takes the entry out of the recency list.
  static void unlink(memblock* block);
  // Destroys the least recently used entry.
  static void evict_oldest();

  std::unique_ptr<uint8_t[]> buffer;
  uint32_t page_number;
  memblock* newer = nullptr;  // towards the most recently used end
  memblock* older = nullptr;  // towards the least recently used end
  stream* source;             // not owned
};

}  // namespace idscout
