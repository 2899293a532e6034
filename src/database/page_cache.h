#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace idscout {

class stream;

// The pages of one open database file that were read and kept, least
// recently used first, at most 2^30 bytes of them. Owned by the database and
// used by the thread that uses the database, without locks; databases open on
// different threads never share pages. Pages are read with positioned reads
// and never written back.
class page_cache {
 public:
  page_cache();
  ~page_cache();
  page_cache(const page_cache&) = delete;
  page_cache& operator=(const page_cache&) = delete;

  // Sets the page size of the cache and its maximum, 2^30 / page size pages
  // (at least 1). Call before `init_index`; `page_size` must not be 0.
  void set_page_size(uint32_t page_size);
  // Keeps the number of pages of the file and creates an empty page index of
  // (page_count / 128 + 1) * 128 slots, dropping whatever was cached before.
  void init_index(uint32_t page_count);
  // The bytes of `page` read from `source` (not owned; it must outlive the
  // cached page), loaded on a miss and made the most recently used. Null when
  // `page` is not below the page count kept, or when the file no longer
  // holds the whole page. I/O errors raise `fault`; the cache stays consistent.
  // The buffer stays valid until the page is evicted, which happens no sooner
  // than at the fetch of the maximum-th new page after its last use.
  const uint8_t* fetch(stream* source, uint32_t page);
  // Copies `count` bytes from byte `offset` of `page` on, running on into the
  // pages that follow, into `destination`: from the cache for pages cached
  // there, the others read straight from `source` without caching them (for
  // bytes that are read once), in one read when none is cached. False when a
  // page is not below the page count kept or the file no longer holds the
  // bytes. I/O errors raise `fault`.
  bool read(stream* source, uint32_t page, uint32_t offset, size_t count, uint8_t* destination);
  // Destroys every cached page and the index; page count and capacity become 0.
  void release_all();

  // The state of the cache, for checks and reports.
  uint32_t page_size() const { return page_size_; }
  uint32_t maximum() const { return maximum_; }
  uint32_t cached_count() const { return cached_; }
  uint32_t page_count() const { return page_count_; }
  uint64_t capacity() const { return capacity_; }
  // True when `page` is cached now.
  bool is_cached(uint32_t page) const { return find(page) != nullptr; }
  // Sets the maximum number of cached pages (at least 1), evicting the least
  // recently used pages beyond it. For tests that show eviction.
  void set_maximum(uint32_t maximum);

 private:
  // One cached page, linked into the recency list.
  struct cached_page;

  // The slot of `page`, which must be below the capacity; creates its chunk.
  std::unique_ptr<cached_page>& slot(uint32_t page);
  // The entry of `page`, or null when it is not cached.
  cached_page* find(uint32_t page) const;
  // Links the entry at the most recently used end of the recency list.
  void append(cached_page* page);
  // Takes the entry out of the recency list.
  void unlink(cached_page* page);
  // Destroys the least recently used entry.
  void evict_oldest();
  // Drops every entry and chunk.
  void clear();

  uint32_t page_size_ = 0;
  uint32_t maximum_ = 0;
  uint32_t cached_ = 0;
  uint32_t page_count_ = 0;
  uint64_t capacity_ = 0;
  // Slots of the page index are grouped in chunks created on first use, so
  // that a huge, mostly empty file costs memory only for the pages actually
  // cached. The index owns the cached pages; the recency list only links them.
  std::vector<std::unique_ptr<std::unique_ptr<cached_page>[]>> chunks_;
  cached_page* oldest_ = nullptr;
  cached_page* newest_ = nullptr;
};

}  // namespace idscout
