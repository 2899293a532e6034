#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <span>
#include <string>

namespace idscout {

// Memory for the nodes and values of one tree: handed out in order from
// blocks of growing size (up to 64 KiB), and released all at once when the
// arena is destroyed, with no work per allocation. Not shared between trees,
// so trees on different threads need no locking.
class arena {
 public:
  arena() = default;
  ~arena();

  arena(const arena&) = delete;
  arena& operator=(const arena&) = delete;

  // Returns `bytes` of uninitialised memory aligned to `align` (a power of two
  // no larger than alignof(std::max_align_t)); the arena owns it.
  void* allocate(size_t bytes, size_t align) {
    uintptr_t start = (cursor_ + align - 1) & ~(uintptr_t{align} - 1);
    if (start + bytes > limit_ || start < cursor_) return allocate_in_new_block(bytes, align);
    cursor_ = start + bytes;
    return reinterpret_cast<void*>(start);
  }

  // Copies `text` into the arena and returns the copy (empty text: no copy).
  std::u16string_view copy_text(std::u16string_view text);

  // Takes `text` over without copying its characters and returns them; they
  // stay in place, and may be rewritten by the caller, until the arena is
  // destroyed.
  std::span<char16_t> keep_text(std::u16string text);

 private:
  struct block_header {
    block_header* next;
  };

  void* allocate_in_new_block(size_t bytes, size_t align);

  block_header* blocks_ = nullptr;  // the newest first
  uintptr_t cursor_ = 0;            // the free part of the newest block
  uintptr_t limit_ = 0;
  size_t next_block_size_ = 4096;
  std::forward_list<std::u16string> kept_texts_;
};

}  // namespace idscout
