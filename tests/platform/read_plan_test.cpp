#include "platform/read_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace idscout {
namespace {

// Small limits, so that every case shows where a limit falls: pages of 10
// bytes, a hole read through when at most one page lies wholly between the
// page of the last byte read and the page of the next stretch, and no read
// longer than 100 bytes.
constexpr read_limits kSmall{10, 1, 100};

struct plan_case {
  std::string name;
  std::vector<byte_range> wanted;
  int64_t size;
  std::vector<byte_range> reads;
};

TEST(ReadPlan, TurnsWantedRangesIntoFewReads) {
  const std::vector<plan_case> cases = {
      {"nothing wanted", {}, 1000, {}},
      {"empty and negative ranges", {{5, 0}, {-4, 8}, {7, -3}}, 1000, {}},
      {"one range as it is", {{40, 12}}, 1000, {{40, 12}}},
      {"sorted", {{300, 5}, {100, 5}}, 1000, {{100, 5}, {300, 5}}},
      {"overlapping", {{100, 30}, {110, 5}, {120, 30}}, 1000, {{100, 50}}},
      {"the same range twice", {{100, 8}, {100, 8}}, 1000, {{100, 8}}},
      {"adjacent", {{100, 10}, {110, 10}}, 1000, {{100, 20}}},
      {"a hole inside a page is read through", {{100, 3}, {106, 2}}, 1000, {{100, 8}}},
      {"a hole of pages up to the limit is read through", {{100, 10}, {129, 10}}, 1000, {{100, 39}}},
      {"a hole of more pages is not", {{100, 10}, {130, 10}}, 1000, {{100, 10}, {130, 10}}},
      {"the pages count, not the hole's length", {{100, 2}, {128, 4}}, 1000, {{100, 32}}},
      {"a shorter hole over more pages is not", {{108, 2}, {130, 2}}, 1000, {{108, 2}, {130, 2}}},
      {"a chain of small holes", {{0, 2}, {10, 2}, {20, 2}, {30, 2}}, 1000, {{0, 32}}},
      {"beyond the end", {{1000, 4}, {2000, 4}}, 1000, {}},
      {"cut at the end", {{990, 50}}, 1000, {{990, 10}}},
      {"read through up to the end only", {{980, 4}, {990, 20}}, 1000, {{980, 20}}},
      {"a read reaches the size cap", {{0, 60}, {65, 35}}, 1000, {{0, 100}}},
      {"a range that would pass the cap starts a read", {{0, 60}, {65, 36}}, 1000, {{0, 60}, {65, 36}}},
      {"a range longer than the cap is cut", {{10, 250}}, 1000, {{10, 100}, {110, 100}, {210, 50}}},
      {"overlaps joined before the cap", {{0, 80}, {50, 80}}, 1000, {{0, 100}, {100, 30}}},
  };
  for (const plan_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_reads(c.wanted, c.size, kSmall), c.reads);
  }
}

// The limits the readers use: every wanted byte inside the file is read exactly
// once, nothing past the end, no read over the cap, and far fewer reads than
// wanted stretches where they lie close together.
TEST(ReadPlan, DefaultLimitsCoverEveryWantedByteOnce) {
  std::vector<byte_range> wanted;
  for (int64_t i = 0; i < 3000; ++i) wanted.push_back({(i * 7919) % 5'000'000, 28 + (i % 5) * 4000});
  const int64_t size = 4'900'000;
  const std::vector<byte_range> reads = plan_reads(wanted, size);
  ASSERT_FALSE(reads.empty());
  std::vector<int> times_read(static_cast<size_t>(size));
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_LE(reads[i].length, kReadLimits.largest_read);
    ASSERT_LE(reads[i].end(), size);
    for (int64_t at = reads[i].offset; at < reads[i].end(); ++at) ++times_read[static_cast<size_t>(at)];
  }
  for (const byte_range& w : wanted) {
    for (int64_t at = w.offset; at < std::min(w.end(), size); ++at) {
      ASSERT_EQ(times_read[static_cast<size_t>(at)], 1) << at;
    }
  }
  EXPECT_LT(reads.size(), wanted.size() / 10);
}

}  // namespace
}  // namespace idscout
