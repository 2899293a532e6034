#include "platform/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/mapped_memory.h"

namespace idscout {
namespace {

// A piece of an arena filled with a byte of its own, to find overlaps.
struct piece {
  uint8_t* data;
  size_t size;
  uint8_t fill;
};

// Allocates pieces of varied sizes and alignments until `total` bytes, past
// the heap blocks into mapped ones, filling each.
std::vector<piece> fill_arena(arena& memory, size_t total, uint8_t seed) {
  std::vector<piece> pieces;
  const size_t sizes[] = {1, 40, 48, 7, 4096, 100000, 3};
  const size_t aligns[] = {1, 8, 16, 2};
  for (size_t used = 0, i = 0; used < total; ++i) {
    const size_t size = sizes[i % std::size(sizes)];
    const size_t align = aligns[i % std::size(aligns)];
    auto* data = static_cast<uint8_t*>(memory.allocate(size, align));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % align, 0u);
    const auto fill = static_cast<uint8_t>(seed + i);
    std::memset(data, fill, size);
    pieces.push_back({data, size, fill});
    used += size;
  }
  return pieces;
}

bool intact(const std::vector<piece>& pieces) {
  for (const piece& p : pieces) {
    for (size_t i = 0; i < p.size; ++i)
      if (p.data[i] != p.fill) return false;
  }
  return true;
}

TEST(Arena, PiecesStayAlignedAndApartAcrossHeapAndMappedBlocks) {
  arena memory;
  std::vector<piece> pieces = fill_arena(memory, 7 << 20, 1);
  EXPECT_TRUE(intact(pieces));
  void* large = memory.allocate(5 << 20, 16);  // larger than any block
  std::memset(large, 0xEE, 5 << 20);
  EXPECT_TRUE(intact(pieces));
}

// The mapped blocks of a destroyed arena serve the next arenas, which never
// share one while both live.
TEST(Arena, KeptBlocksServeLaterArenasWithoutSharing) {
  {
    arena first;
    fill_arena(first, 9 << 20, 1);
  }
  const size_t kept = arena::kept_bytes();
  EXPECT_GE(kept, size_t{4} << 20);
  const size_t mapped = mapped_memory::bytes_mapped();
  auto second = std::make_unique<arena>();
  auto third = std::make_unique<arena>();
  std::vector<piece> of_second = fill_arena(*second, 5 << 20, 7);
  std::vector<piece> of_third = fill_arena(*third, 5 << 20, 101);
  EXPECT_TRUE(intact(of_second));
  EXPECT_TRUE(intact(of_third));
  EXPECT_LT(arena::kept_bytes(), kept);                  // taken from the kept ones
  EXPECT_LE(mapped_memory::bytes_mapped() - mapped, size_t{4} << 20);  // few new mappings
  third.reset();
  EXPECT_TRUE(intact(of_second));
}

// A reserved room serves the allocations it was made for from one block.
TEST(Arena, ReservedRoomIsOneBlock) {
  for (size_t room : {size_t{1024}, size_t{3} << 20}) {
    arena memory;
    memory.allocate(10, 8);
    memory.reserve(room);
    auto* first = static_cast<uint8_t*>(memory.allocate(room / 2, 8));
    auto* second = static_cast<uint8_t*>(memory.allocate(room / 2, 8));
    EXPECT_EQ(second, first + room / 2) << room;
  }
}

}  // namespace
}  // namespace idscout
