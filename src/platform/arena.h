#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <span>
#include <string>
#include <vector>

#include "platform/mapped_memory.h"

namespace idscout {

// Memory for many small objects that live and die together (the nodes and
// values of one tree, the files of one catalog): handed out in order from
// blocks of growing size, and released all at once when the arena is
// destroyed, with no work per allocation; objects with destructors are
// destroyed by their owner before that. Blocks come from the heap, doubling
// from 4 KiB up to 64 KiB; once an arena has taken 2 MiB, each further block
// is 2 MiB mapped straight from the system with large pages where it gives
// them, since a large arena's memory is mostly pages new to the process, and
// faulting them in one large page at a time costs far less. The mapped blocks
// of a destroyed arena are kept for the next arenas of the process, up to
// 256 MiB in all, their contents discarded so that the system may take the
// pages back when it needs memory; until it does, they cost nothing to touch
// again. An arena is not shared, so arenas on different threads need no
// locking (only the kept blocks are, briefly).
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

  // Makes room for allocations of `bytes` in all (alignment included) in one
  // block, so that an owner that knows how much it will take gets it at once:
  // a room of 2 MiB or more is mapped with large pages.
  void reserve(size_t bytes);

  // Copies `text` into the arena and returns the copy (empty text: no copy).
  std::u16string_view copy_text(std::u16string_view text);

  // Takes `text` over without copying its characters and returns them; they
  // stay in place, and may be rewritten by the caller, until the arena is
  // destroyed.
  std::span<char16_t> keep_text(std::u16string text);

  // The bytes of the mapped blocks kept for future arenas, which
  // mapped_memory::bytes_mapped() counts too (for measurements).
  static size_t kept_bytes();

 private:
  struct block_header {
    block_header* next;
  };

  void* allocate_in_new_block(size_t bytes, size_t align);
  // Starts a new block with at least `room` free bytes.
  void add_block(size_t room);

  block_header* blocks_ = nullptr;  // the heap blocks, the newest first
  std::vector<mapped_memory> mapped_blocks_;
  uintptr_t cursor_ = 0;            // the free part of the newest block
  uintptr_t limit_ = 0;
  size_t next_block_size_ = 4096;
  size_t taken_ = 0;                // bytes of all blocks
  std::forward_list<std::u16string> kept_texts_;
};

}  // namespace idscout
