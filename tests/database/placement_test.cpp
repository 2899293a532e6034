#include "database/placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/object.h"

namespace idscout {
namespace {

// Little-endian words as placement page bytes, cut to `length` bytes (all of them when negative).
std::vector<uint8_t> words(std::vector<uint32_t> values, long length = -1) {
  std::vector<uint8_t> bytes;
  for (uint32_t value : values) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
  if (length >= 0) bytes.resize(static_cast<size_t>(length));
  return bytes;
}

struct placement_case {
  const char* name;
  int32_t kind;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> pages;
  uint32_t count;
  uint64_t listed;
};

TEST(Placement, DecodesWhatThePageHoldsAndListsNoMoreThanItCounts) {
  const placement_case cases[] = {
      // The "1CDBOBV8" layout: a count word, then the entries.
      {"counted", kind_data_82, words({3, 5, 6, 7}), {5, 6, 7}, 3, 3},
      {"counted, fewer than held", kind_data_82, words({2, 5, 6, 7}), {5, 6, 7}, 2, 2},
      {"counted, count past the bytes", kind_data_82, words({1000, 5, 6}), {5, 6}, 1000, 2},
      {"counted, count of every slot", kind_data_82, words({1023, 5}), {5}, 1023, 1},
      {"counted, count above the slots", kind_data_82, words({1024, 5, 6}), {5, 6}, 1024, 0},
      {"counted, count all ones", kind_data_82, words({0xFFFFFFFF, 5}), {5}, 0xFFFFFFFF, 0},
      {"counted, zero entries", kind_data_82, words({0, 5, 6}), {5, 6}, 0, 0},
      {"counted, count word alone", kind_data_82, words({4}), {}, 4, 0},
      {"counted, entry cut off", kind_data_82, words({2, 5, 6}, 10), {5}, 2, 1},
      {"counted, shorter than the count word", kind_data_82, words({2}, 3), {}, 0, 0},
      {"counted, no bytes", kind_data_82, {}, {}, 0, 0},
      // The 8.3.8.0 layout: entries alone, a zero among them is an entry.
      {"uncounted", kind_data_838, words({9, 0, 11}), {9, 0, 11}, 3, 3},
      {"uncounted, entry cut off", kind_data_838, words({9, 10}, 7), {9}, 1, 1},
      {"uncounted, no bytes", kind_data_838, {}, {}, 0, 0},
  };
  for (const placement_case& c : cases) {
    const placement_list list = decode_placement(c.bytes, placement_shape(c.kind, 4096));
    EXPECT_EQ(list.pages, c.pages) << c.name;
    EXPECT_EQ(list.count, c.count) << c.name;
    EXPECT_EQ(list.listed, c.listed) << c.name;
  }
}

TEST(Placement, ShapeTellsTheEntriesEachPageGivesTheContent) {
  const placement_shape counted(kind_data_82, 4096);
  EXPECT_TRUE(counted.counted);
  EXPECT_EQ(counted.slots, kPlacementSlots82);
  EXPECT_EQ(counted.bytes_for(3), 16u);
  const placement_shape uncounted(kind_data_838, 8192);
  EXPECT_FALSE(uncounted.counted);
  EXPECT_EQ(uncounted.slots, 2048u);
  EXPECT_EQ(uncounted.bytes_for(3), 12u);
  const struct {
    uint64_t which, content_pages, usable;
  } uses[] = {{0, 0, 0}, {0, 1, 1}, {0, 1023, 1023}, {0, 5000, 1023}, {1, 1024, 1}, {1, 1023, 0}, {4, 5000, 908},
              {5, 5000, 0}};
  for (const auto& use : uses) {
    EXPECT_EQ(counted.usable(use.which, use.content_pages), use.usable) << use.which << " of " << use.content_pages;
  }
}

}  // namespace
}  // namespace idscout
