#pragma once

#include <cstddef>
#include <cstdint>

namespace idscout {

// A block of memory taken straight from the operating system and given back
// to it when the block is destroyed, so that a large buffer that has served
// its purpose stops counting against the process at once, wherever the heap
// stands. Its bytes are not initialised; pages cost memory only once written,
// and a block of several megabytes is asked for in large pages (see
// prefer_large_pages). Raises std::bad_alloc when the system refuses.
class mapped_memory {
 public:
  explicit mapped_memory(size_t size);
  ~mapped_memory();
  mapped_memory(mapped_memory&& other) noexcept;
  mapped_memory& operator=(mapped_memory&& other) noexcept;
  mapped_memory(const mapped_memory&) = delete;
  mapped_memory& operator=(const mapped_memory&) = delete;

  // Tells the system the contents are no longer needed: it may take the pages
  // back when it needs memory, after which they read as zeros; until it does,
  // they keep whatever they held and cost nothing to touch again. Nothing
  // where the system has no such advice.
  void discard() noexcept;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // The bytes of all blocks mapped in the process and not yet released, for
  // measurements.
  static size_t bytes_mapped();

 private:
  void release() noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Asks the system to back the whole large pages (2 MiB on x86-64 Linux) that
// lie in [data, data + size) with large pages when they are first written:
// writing a buffer of many megabytes then takes one page fault per large page
// instead of one per 4 KiB. Call it before the buffer is written. Advice only:
// nothing happens where the system takes no such advice or the range holds no
// whole large page. The memory stays the caller's.
void prefer_large_pages(void* data, size_t size);

// Sets the heap up for a short run that works through a few large buffers:
// blocks of every size up to 32 MiB are carved from the heap, which keeps
// what it is given back instead of returning it to the system, so that a
// buffer freed (an inflated content) serves what is built next (the tree of
// its text) instead of new pages; and the heap's first 64 MiB are asked for
// in large pages (see prefer_large_pages). For a program's start.
void set_up_heap_for_one_run();

}  // namespace idscout
