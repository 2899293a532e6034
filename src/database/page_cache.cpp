/*
 * Keeps recently fetched pages of one open database file in memory, up to a maximum count per
 * thread, and serves byte ranges from them. `set_page_size` has to run first, then `init_index`,
 * which sizes the slot index the lookups rely on. `fetch` loads a missing page into its slot and
 * maintains the recency list, evicting from the oldest end at the maximum; `read` copies from
 * cached pages without loading new ones or changing their recency. Slots own the pages and the
 * list holds bare pointers, so both must change together.
 */
#include "database/page_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/stream.h"

namespace idscout {

namespace {

// Slots of the page index are grouped in chunks created on first use, so that
// a huge, mostly empty file costs memory only for the pages actually cached.
constexpr uint64_t kChunkSlots = 512;  // one 4 KiB memory page of slots
constexpr uint64_t kCacheBytes = uint64_t{1} << 30;

struct cache_state {
  uint32_t page_size = 0;
  uint32_t maximum = 0;
  uint32_t cached = 0;
  uint32_t page_count = 0;
  uint64_t capacity = 0;
  // The index owns the cached pages; the recency list only links them.
  std::vector<std::unique_ptr<std::unique_ptr<memblock>[]>> chunks;
  memblock* oldest = nullptr;
  memblock* newest = nullptr;

  // The slot of `page`, which must be below the capacity; creates its chunk.
  std::unique_ptr<memblock>& slot(uint32_t page) {
    auto& chunk = chunks[page / kChunkSlots];
    if (!chunk) chunk = std::make_unique<std::unique_ptr<memblock>[]>(kChunkSlots);
    return chunk[page % kChunkSlots];
  }
  // The entry of `page`, or null when it is not cached.
  memblock* find(uint32_t page) const {
    if (page >= page_count) return nullptr;
    const auto& chunk = chunks[page / kChunkSlots];
    return chunk ? chunk[page % kChunkSlots].get() : nullptr;
  }
  // `chunks` ends up empty while `page_count` keeps its value. `find` indexes `chunks` on the
  // strength of `page_count`, so a caller has to bring the two back into agreement straight after
  // this.
  void clear() {
    oldest = newest = nullptr;
    cached = 0;
    chunks.clear();
  }
};

// One cache per thread, so that databases open on different threads never
// share pages or links.
cache_state& state() {
  static thread_local cache_state instance;
  return instance;
}

}  // namespace

memblock::memblock(uint32_t page, uint32_t size, stream* from)
    : buffer(new uint8_t[size]), page_number(page), source(from) {}

memblock::~memblock() = default;

void memblock::append(memblock* block) {
  cache_state& s = state();
  block->newer = nullptr;
  block->older = s.newest;
  if (s.newest) s.newest->newer = block;
  else s.oldest = block;
  s.newest = block;
}

void memblock::unlink(memblock* block) {
  cache_state& s = state();
  if (block->older) block->older->newer = block->newer;
  else s.oldest = block->newer;
  if (block->newer) block->newer->older = block->older;
  else s.newest = block->older;
  block->newer = block->older = nullptr;
}

void memblock::evict_oldest() {
  cache_state& s = state();
  memblock* victim = s.oldest;
  if (!victim) return;
  // Unlinking comes first because it reads the links stored in the victim, which the reset below
  // destroys along with the buffer.
  unlink(victim);
  // The count drops here and not in `unlink`, which `fetch` also uses just to move a page to the
  // newest end.
  --s.cached;
  s.slot(victim->page_number).reset();
}

void memblock::set_page_size(uint32_t page_size) {
  cache_state& s = state();
  s.page_size = page_size;
  // Pages of 4096 bytes give 2^30 / 4096 = 262144; a page size above 2^30 divides to 0 and is
  // raised to 1 below.
  uint64_t maximum = page_size ? kCacheBytes / page_size : 1;
  s.maximum = maximum ? static_cast<uint32_t>(maximum) : 1;
}

void memblock::init_index(uint32_t page_count) {
  cache_state& s = state();
  s.clear();
  s.page_count = page_count;
  // 1000 pages give (7 + 1) * 128 = 1024 slots in two chunks; 1024 pages give 1152 slots in three
  // chunks. There are more slots than pages in either case.
  s.capacity = (uint64_t{page_count} / 128 + 1) * 128;
  s.chunks.resize(static_cast<size_t>((s.capacity + kChunkSlots - 1) / kChunkSlots));
}

const uint8_t* memblock::fetch(stream* source, uint32_t page) {
  cache_state& s = state();
  if (page >= s.page_count) return nullptr;
  // Pages are found by number alone, so `init_index` must run before pages of another database are
  // fetched.
  std::unique_ptr<memblock>& slot = s.slot(page);
  if (!slot) {
    std::unique_ptr<memblock> block(new memblock(page, s.page_size, source));
    int64_t offset = static_cast<int64_t>(uint64_t{page} * s.page_size);
    // The read precedes the eviction and the count, so a short read or an exception discards just
    // the new block and leaves the cached pages untouched.
    if (source->read_at(offset, block->buffer.get(), s.page_size) != s.page_size) return nullptr;
    // `slot` stays valid across the eviction: it is still empty, so it is not the victim's, and
    // `chunks` is not resized.
    if (s.cached >= s.maximum) evict_oldest();
    ++s.cached;
    slot = std::move(block);
    append(slot.get());
  } else if (slot.get() != s.newest) {
    unlink(slot.get());
    append(slot.get());
  }
  return slot->buffer.get();
}

bool memblock::read(stream* source, uint32_t page, uint32_t offset, size_t count, uint8_t* destination) {
  cache_state& s = state();
  const uint64_t first = uint64_t{page} * s.page_size + offset;
  // With 4096-byte pages, 200 bytes from offset 4000 of page 2 start at 12192 and end at 12391, in
  // page 3; the loop below then splits them into 96 and 104 bytes.
  const uint64_t last_page = count == 0 ? page : (first + count - 1) / s.page_size;
  if (page >= s.page_count || last_page >= s.page_count) return false;
  bool any_cached = false;
  for (uint64_t p = page; p <= last_page && !any_cached; ++p) any_cached = s.find(static_cast<uint32_t>(p)) != nullptr;
  if (!any_cached) return source->read_at(static_cast<int64_t>(first), destination, count) == count;
  uint64_t at = first;
  while (count > 0) {
    const uint32_t p = static_cast<uint32_t>(at / s.page_size);
    const uint32_t within = static_cast<uint32_t>(at % s.page_size);
    const size_t piece = std::min<uint64_t>(count, s.page_size - within);
    if (const memblock* cached = s.find(p)) {
      std::memcpy(destination, cached->buffer.get() + within, piece);
    } else if (source->read_at(static_cast<int64_t>(at), destination, piece) != piece) {
      // The pieces before this one have already been written to `destination`.
      return false;
    }
    destination += piece;
    at += piece;
    count -= piece;
  }
  return true;
}

void memblock::release_all() {
  cache_state& s = state();
  s.clear();
  s.chunks.shrink_to_fit();
  s.page_count = 0;
  s.capacity = 0;
}

uint32_t memblock::page_size() { return state().page_size; }
uint32_t memblock::maximum() { return state().maximum; }
uint32_t memblock::cached_count() { return state().cached; }
uint32_t memblock::page_count() { return state().page_count; }
uint64_t memblock::capacity() { return state().capacity; }
bool memblock::is_cached(uint32_t page) { return state().find(page) != nullptr; }

void memblock::set_maximum(uint32_t maximum) {
  cache_state& s = state();
  s.maximum = maximum ? maximum : 1;
  while (s.cached > s.maximum) evict_oldest();
}

}  // namespace idscout
