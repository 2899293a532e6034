/*
 * Keeps recently used pages of one file in memory, up to a maximum count. An index of chunks made
 * on first use owns the entries and finds them by page number, while a doubly linked list through
 * the same entries orders them by use. The page size is set first and the index sized next, since
 * lookups and file offsets rest on both. A fetch loads, evicts and relinks; a plain read uses what
 * is cached but neither adds pages nor changes their order.
 */
#include "database/page_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/stream.h"

namespace idscout {

namespace {

constexpr uint64_t kChunkSlots = 512;  // one 4 KiB memory page of slots
constexpr uint64_t kCacheBytes = uint64_t{1} << 30;

}  // namespace

struct page_cache::cached_page {
  cached_page(uint32_t page, uint32_t size) : buffer(new uint8_t[size]), page_number(page) {}

  std::unique_ptr<uint8_t[]> buffer;
  uint32_t page_number;
  cached_page* newer = nullptr;  // towards the most recently used end
  cached_page* older = nullptr;  // towards the least recently used end
};

page_cache::page_cache() = default;
page_cache::~page_cache() = default;

std::unique_ptr<page_cache::cached_page>& page_cache::slot(uint32_t page) {
  auto& chunk = chunks_[page / kChunkSlots];
  if (!chunk) chunk = std::make_unique<std::unique_ptr<cached_page>[]>(kChunkSlots);
  return chunk[page % kChunkSlots];
}

page_cache::cached_page* page_cache::find(uint32_t page) const {
  if (page >= page_count_) return nullptr;
  const auto& chunk = chunks_[page / kChunkSlots];
  return chunk ? chunk[page % kChunkSlots].get() : nullptr;
}

// The list holds bare pointers to entries the chunks own, so its ends are nulled along with the
// entries.
void page_cache::clear() {
  oldest_ = newest_ = nullptr;
  cached_ = 0;
  chunks_.clear();
}

void page_cache::append(cached_page* page) {
  page->newer = nullptr;
  page->older = newest_;
  if (newest_) newest_->newer = page;
  else oldest_ = page;
  newest_ = page;
}

void page_cache::unlink(cached_page* page) {
  if (page->older) page->older->newer = page->newer;
  else oldest_ = page->newer;
  if (page->newer) page->newer->older = page->older;
  else newest_ = page->older;
  page->newer = page->older = nullptr;
}

void page_cache::evict_oldest() {
  cached_page* victim = oldest_;
  if (!victim) return;
  unlink(victim);
  --cached_;
  slot(victim->page_number).reset();
}

void page_cache::set_page_size(uint32_t page_size) {
  page_size_ = page_size;
  // Pages of 4096 bytes give a maximum of 262144; a page size above 2^30 would give 0, which the
  // next line raises to 1.
  uint64_t maximum = page_size ? kCacheBytes / page_size : 1;
  maximum_ = maximum ? static_cast<uint32_t>(maximum) : 1;
}

void page_cache::init_index(uint32_t page_count) {
  clear();
  page_count_ = page_count;
  // The capacity always exceeds the page count: 1000 pages give (7 + 1) * 128 = 1024 slots, in 2
  // chunks.
  capacity_ = (uint64_t{page_count} / 128 + 1) * 128;
  chunks_.resize(static_cast<size_t>((capacity_ + kChunkSlots - 1) / kChunkSlots));
}

const uint8_t* page_cache::fetch(stream* source, uint32_t page) {
  if (page >= page_count_) return nullptr;
  std::unique_ptr<cached_page>& entry = slot(page);
  if (!entry) {
    auto loaded = std::make_unique<cached_page>(page, page_size_);
    int64_t offset = static_cast<int64_t>(uint64_t{page} * page_size_);
    // The page is read before anything is evicted or linked, so a short read or a raised fault
    // leaves the cached pages as they were.
    if (source->read_at(offset, loaded->buffer.get(), page_size_) != page_size_) return nullptr;
    if (cached_ >= maximum_) evict_oldest();
    ++cached_;
    // The reference from `slot` still holds after an eviction, which empties another slot but
    // moves no chunk.
    entry = std::move(loaded);
    append(entry.get());
  } else if (entry.get() != newest_) {
    unlink(entry.get());
    append(entry.get());
  }
  return entry->buffer.get();
}

bool page_cache::read(stream* source, uint32_t page, uint32_t offset, size_t count, uint8_t* destination) {
  const uint64_t first = uint64_t{page} * page_size_ + offset;
  // With pages of 4096 bytes, 200 bytes from offset 4000 of page 2 end on page 3, and are copied
  // below as 96 and 104 bytes when either page is cached.
  const uint64_t last_page = count == 0 ? page : (first + count - 1) / page_size_;
  if (page >= page_count_ || last_page >= page_count_) return false;
  bool any_cached = false;
  for (uint64_t p = page; p <= last_page && !any_cached; ++p) any_cached = find(static_cast<uint32_t>(p)) != nullptr;
  if (!any_cached) return source->read_at(static_cast<int64_t>(first), destination, count) == count;
  uint64_t at = first;
  while (count > 0) {
    const uint32_t current = static_cast<uint32_t>(at / page_size_);
    const uint32_t within = static_cast<uint32_t>(at % page_size_);
    const size_t piece = std::min<uint64_t>(count, page_size_ - within);
    if (const cached_page* cached = find(current)) {
      std::memcpy(destination, cached->buffer.get() + within, piece);
    } else if (source->read_at(static_cast<int64_t>(at), destination, piece) != piece) {
      return false;
    }
    destination += piece;
    at += piece;
    count -= piece;
  }
  return true;
}

void page_cache::release_all() {
  clear();
  chunks_.shrink_to_fit();
  page_count_ = 0;
  capacity_ = 0;
}

void page_cache::set_maximum(uint32_t maximum) {
  maximum_ = maximum ? maximum : 1;
  while (cached_ > maximum_) evict_oldest();
}

}  // namespace idscout
