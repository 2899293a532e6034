#include "platform/arena.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace idscout {

namespace {

// Heap blocks double from 4 KiB up to this size: a small tree costs one small
// block.
constexpr size_t kLargestBlock = size_t{64} << 10;
// Past this much in heap blocks, blocks are mapped, of this size: a large tree
// wastes at most the unused end of its last block, which is never touched.
constexpr size_t kMappedFrom = size_t{2} << 20;
constexpr size_t kMappedBlock = size_t{2} << 20;
// Mapped blocks of this size that destroyed arenas leave are kept for the
// next ones, up to this many bytes in the process.
constexpr size_t kKeptBytes = size_t{256} << 20;

// The kept blocks, their contents discarded.
struct kept_blocks {
  std::mutex lock;
  std::vector<mapped_memory> blocks;
};

kept_blocks& kept() {
  // Never destroyed, since arenas may outlive static destruction; room for
  // every block it may keep, so that keeping one never allocates.
  static kept_blocks* pool = [] {
    auto* made = new kept_blocks;
    made->blocks.reserve(kKeptBytes / kMappedBlock);
    return made;
  }();
  return *pool;
}

// A kept block of kMappedBlock bytes, or a new one of at least `size`.
mapped_memory take_block(size_t size) {
  if (size <= kMappedBlock) {
    kept_blocks& pool = kept();
    std::lock_guard guard(pool.lock);
    if (!pool.blocks.empty()) {
      mapped_memory block = std::move(pool.blocks.back());
      pool.blocks.pop_back();
      return block;
    }
  }
  return mapped_memory(std::max(kMappedBlock, size));
}

// Keeps `block` for another arena when it has the usual size and there is room.
void give_back(mapped_memory& block) noexcept {
  if (block.size() != kMappedBlock) return;
  kept_blocks& pool = kept();
  std::lock_guard guard(pool.lock);
  if ((pool.blocks.size() + 1) * kMappedBlock > kKeptBytes || pool.blocks.size() == pool.blocks.capacity()) return;
  block.discard();
  pool.blocks.push_back(std::move(block));
}

}  // namespace

arena::~arena() {
  for (mapped_memory& block : mapped_blocks_) give_back(block);
  while (blocks_ != nullptr) {
    block_header* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
}

size_t arena::kept_bytes() {
  kept_blocks& pool = kept();
  std::lock_guard guard(pool.lock);
  return pool.blocks.size() * kMappedBlock;
}

void* arena::allocate_in_new_block(size_t bytes, size_t align) {
  add_block(bytes + align);
  return allocate(bytes, align);
}

void arena::reserve(size_t bytes) {
  if (limit_ - cursor_ < bytes) add_block(bytes);
}

void arena::add_block(size_t room) {
  if (taken_ >= kMappedFrom || room >= kMappedFrom) {
    const mapped_memory& block = mapped_blocks_.emplace_back(take_block(room));
    taken_ += block.size();
    cursor_ = reinterpret_cast<uintptr_t>(block.data());
    limit_ = cursor_ + block.size();
    return;
  }
  // The header keeps the payload aligned to max_align_t.
  constexpr size_t kHeader = (sizeof(block_header) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  const size_t size = std::max(next_block_size_, kHeader + room);
  next_block_size_ = std::min(next_block_size_ * 2, kLargestBlock);
  taken_ += size;
  auto* block = static_cast<block_header*>(::operator new(size));
  block->next = blocks_;
  blocks_ = block;
  cursor_ = reinterpret_cast<uintptr_t>(block) + kHeader;
  limit_ = reinterpret_cast<uintptr_t>(block) + size;
}

std::u16string_view arena::copy_text(std::u16string_view text) {
  if (text.empty()) return {};
  auto* copy = static_cast<char16_t*>(allocate(text.size() * sizeof(char16_t), alignof(char16_t)));
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  return {copy, text.size()};
}

std::span<char16_t> arena::keep_text(std::u16string text) {
  std::u16string& kept = kept_texts_.emplace_front(std::move(text));
  return {kept.data(), kept.size()};
}

}  // namespace idscout
