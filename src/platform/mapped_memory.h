#pragma once

#include <cstddef>
#include <cstdint>

namespace idscout {

// A block of memory taken straight from the operating system and given back
// to it when the block is destroyed, so that a large buffer that has served
// its purpose stops counting against the process at once, wherever the heap
// stands. Its bytes are not initialised; pages cost memory only once written.
// Raises std::bad_alloc when the system refuses.
class mapped_memory {
 public:
  explicit mapped_memory(size_t size);
  ~mapped_memory();
  mapped_memory(mapped_memory&& other) noexcept;
  mapped_memory& operator=(mapped_memory&& other) noexcept;
  mapped_memory(const mapped_memory&) = delete;
  mapped_memory& operator=(const mapped_memory&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void release() noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace idscout
