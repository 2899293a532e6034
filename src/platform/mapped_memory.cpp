/*
 * Hands a mapping from one object to another, leaving the source null with size 0 so that its
 * destructor unmaps nothing.
 */
#include "platform/mapped_memory.h"

#include <utility>

namespace idscout {

mapped_memory::mapped_memory(mapped_memory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

mapped_memory& mapped_memory::operator=(mapped_memory&& other) noexcept {
  if (this != &other) {
    // The old block goes first; overwriting data_ would leak it.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

mapped_memory::~mapped_memory() { release(); }

}  // namespace idscout
