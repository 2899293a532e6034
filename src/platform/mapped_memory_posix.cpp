#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/mapped_memory.h"

namespace idscout {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

std::atomic<size_t> mapped_bytes{0};

}  // namespace

mapped_memory::mapped_memory(size_t size) : size_(size) {
  if (size == 0) return;
  // A block of a large page or more starts on a large-page boundary, so that
  // all of it can be backed by large pages: the mapping is made longer by
  // one large page and the ends are given back.
  const bool large = size >= kLargePage && size <= SIZE_MAX - kLargePage;
  const size_t mapped = large ? size + kLargePage : size;
  void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<uintptr_t>(block);
  if (large) {
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) munmap(block, aligned - start);
    const uintptr_t tail = start + mapped - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    start = aligned;
    prefer_large_pages(reinterpret_cast<void*>(start), size);
  }
  data_ = reinterpret_cast<uint8_t*>(start);
  mapped_bytes += size_;
}

void mapped_memory::release() noexcept {
  if (data_ != nullptr) {
    munmap(data_, size_);
    mapped_bytes -= size_;
  }
  data_ = nullptr;
  size_ = 0;
}

size_t mapped_memory::bytes_mapped() { return mapped_bytes; }

void mapped_memory::discard() noexcept {
#if defined(MADV_FREE)
  if (data_ != nullptr) madvise(data_, size_, MADV_FREE);
#endif
}

void prefer_large_pages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (start + size) & ~(kLargePage - 1);
  if (size >= kLargePage && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void set_up_heap_for_one_run() {
#if defined(__GLIBC__)
  constexpr size_t kLargeBlocks = size_t{32} << 20;  // the most the allocator allows below mappings
  constexpr size_t kFirstReach = size_t{64} << 20;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlocks));
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // The heap is extended once by its first reach, and that stretch is asked
  // for in large pages; a stretch added later is made of small pages, as the
  // system sets up each extension anew.
  mallopt(M_TOP_PAD, static_cast<int>(kFirstReach));
  // A block larger than the heap's free top makes it grow.
  if (void* probe = malloc(kLargePage)) {
    const auto start = reinterpret_cast<uintptr_t>(probe);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end > start) prefer_large_pages(probe, end - start);
    free(probe);
  }
  mallopt(M_TOP_PAD, 128 << 10);  // the allocator's own default
#endif
}

}  // namespace idscout
