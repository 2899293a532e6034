#include <windows.h>

#include <atomic>
#include <new>

#include "platform/mapped_memory.h"

namespace idscout {

namespace {

std::atomic<size_t> mapped_bytes{0};

}  // namespace

mapped_memory::mapped_memory(size_t size) : size_(size) {
  if (size == 0) return;
  void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(block);
  mapped_bytes += size_;
}

void mapped_memory::release() noexcept {
  if (data_ != nullptr) {
    VirtualFree(data_, 0, MEM_RELEASE);
    mapped_bytes -= size_;
  }
  data_ = nullptr;
  size_ = 0;
}

size_t mapped_memory::bytes_mapped() { return mapped_bytes; }

void mapped_memory::discard() noexcept {}

// Large pages on Windows need a privilege the tool does not ask for.
void prefer_large_pages(void*, size_t) {}

// The Windows heap is left as it is.
void set_up_heap_for_one_run() {}

}  // namespace idscout
