#include <sys/mman.h>

#include <new>

#include "platform/mapped_memory.h"

namespace idscout {

mapped_memory::mapped_memory(size_t size) : size_(size) {
  if (size == 0) return;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(block);
}

void mapped_memory::release() noexcept {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace idscout
