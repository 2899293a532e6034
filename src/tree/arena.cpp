#include "tree/arena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace idscout {

namespace {

// Blocks double from 4 KiB up to this size: a small tree costs one small
// block, and a large one wastes at most the unused end of its last block.
constexpr size_t kLargestBlock = size_t{64} << 10;

}  // namespace

arena::~arena() {
  while (blocks_ != nullptr) {
    block_header* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
}

void* arena::allocate_in_new_block(size_t bytes, size_t align) {
  // The header keeps the payload aligned to max_align_t.
  constexpr size_t kHeader = (sizeof(block_header) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  const size_t size = std::max(next_block_size_, kHeader + bytes + align);
  next_block_size_ = std::min(next_block_size_ * 2, kLargestBlock);
  auto* block = static_cast<block_header*>(::operator new(size));
  block->next = blocks_;
  blocks_ = block;
  cursor_ = reinterpret_cast<uintptr_t>(block) + kHeader;
  limit_ = reinterpret_cast<uintptr_t>(block) + size;
  return allocate(bytes, align);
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
