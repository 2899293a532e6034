#include "database/page_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/stream.h"
#include "support/database_builder.h"

namespace idscout {
namespace {

constexpr uint32_t kPage = 4096;

// A cache over an in-memory file of `pages` patterned pages.
class PageCache : public ::testing::Test {
 protected:
  void open(uint32_t pages, uint32_t maximum) {
    file_ = std::make_unique<memory_stream>(testing::patterned_bytes(size_t{pages} * kPage, 5));
    cache_.set_page_size(kPage);
    cache_.init_index(pages);
    cache_.set_maximum(maximum);
  }

  // True when the cached bytes of `page` are the file's.
  bool holds_page(uint32_t page) {
    const uint8_t* bytes = cache_.fetch(file_.get(), page);
    return bytes != nullptr &&
           std::equal(bytes, bytes + kPage, file_->bytes().begin() + static_cast<ptrdiff_t>(page) * kPage);
  }

  std::unique_ptr<memory_stream> file_;
  page_cache cache_;
};

TEST_F(PageCache, IndexIsRoundedUpPastTheNextMultipleOf128) {
  const std::vector<std::pair<uint32_t, uint64_t>> cases = {
      {0, 128}, {1, 128}, {127, 128}, {128, 256}, {256, 384}, {UINT32_MAX, uint64_t{1} << 32}};
  for (auto [pages, slots] : cases) {
    cache_.init_index(pages);
    EXPECT_EQ(cache_.capacity(), slots) << pages;
    EXPECT_EQ(cache_.page_count(), pages);
  }
}

TEST_F(PageCache, MaximumKeepsBuffersWithinOneGibibyte) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {{4096, 262144}, {8192, 131072}, {65536, 16384}};
  for (auto [size, maximum] : cases) {
    cache_.set_page_size(size);
    EXPECT_EQ(cache_.maximum(), maximum) << size;
  }
}

TEST_F(PageCache, FetchReadsEachPageOnceAndRefusesPagesBeyondTheCount) {
  open(6, 100);
  const uint8_t* first = cache_.fetch(file_.get(), 5);
  ASSERT_TRUE(holds_page(5));
  EXPECT_EQ(cache_.fetch(file_.get(), 5), first) << "a hit returns the cached buffer";
  file_->bytes()[5 * kPage] ^= 0xFF;
  EXPECT_NE(cache_.fetch(file_.get(), 5)[0], file_->bytes()[5 * kPage]) << "a cached page is not read again";
  EXPECT_EQ(cache_.fetch(file_.get(), 6), nullptr);
  EXPECT_EQ(cache_.cached_count(), 1u);
}

TEST_F(PageCache, SizedReadsTakeCachedPagesFromTheCacheAndCacheNothing) {
  open(6, 100);
  const std::vector<uint8_t> original = file_->bytes();
  ASSERT_TRUE(holds_page(2));
  file_->bytes()[2 * kPage + 10] ^= 0xFF;  // only the cached copy still holds the old byte
  std::vector<uint8_t> got(kPage + 100);
  ASSERT_TRUE(cache_.read(file_.get(), 1, kPage - 50, got.size(), got.data()));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin() + kPage + (kPage - 50)));
  ASSERT_TRUE(cache_.read(file_.get(), 4, 7, 100, got.data()));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, original.begin() + 4 * kPage + 7));
  EXPECT_EQ(cache_.cached_count(), 1u);
  for (uint32_t page : {1u, 3u, 4u}) EXPECT_FALSE(cache_.is_cached(page)) << page;
  EXPECT_FALSE(cache_.read(file_.get(), 5, kPage - 10, 20, got.data())) << "runs past the page count";
  EXPECT_FALSE(cache_.read(file_.get(), 6, 0, 1, got.data()));
}

TEST_F(PageCache, EvictsTheLeastRecentlyUsedPage) {
  const uint32_t kMaximum = 4;
  open(10, kMaximum);
  for (uint32_t page = 0; page < kMaximum; ++page) ASSERT_TRUE(holds_page(page));
  ASSERT_TRUE(holds_page(0));  // touched: page 1 is now the least recently used
  ASSERT_TRUE(holds_page(7));  // the (maximum + 1)-th distinct page
  EXPECT_FALSE(cache_.is_cached(1));
  for (uint32_t page : {0u, 2u, 3u, 7u}) EXPECT_TRUE(cache_.is_cached(page)) << page;
  EXPECT_EQ(cache_.cached_count(), kMaximum);

  ASSERT_TRUE(holds_page(8));
  EXPECT_FALSE(cache_.is_cached(2));
  ASSERT_TRUE(holds_page(1)) << "an evicted page is read again";
  EXPECT_FALSE(cache_.is_cached(3));
  EXPECT_EQ(cache_.cached_count(), kMaximum);
}

TEST_F(PageCache, LoweringTheMaximumEvictsOldestFirst) {
  open(10, 10);
  for (uint32_t page : {4u, 2u, 9u, 0u}) ASSERT_TRUE(holds_page(page));
  cache_.set_maximum(2);
  EXPECT_EQ(cache_.cached_count(), 2u);
  for (uint32_t page : {4u, 2u}) EXPECT_FALSE(cache_.is_cached(page));
  for (uint32_t page : {9u, 0u}) EXPECT_TRUE(cache_.is_cached(page));
}

TEST_F(PageCache, PageMissingFromAShortenedFileIsNotCached) {
  open(4, 10);
  file_->set_size(3 * kPage + 10);
  EXPECT_EQ(cache_.fetch(file_.get(), 3), nullptr);
  EXPECT_FALSE(cache_.is_cached(3));
  EXPECT_EQ(cache_.cached_count(), 0u);
  EXPECT_TRUE(holds_page(2));
}

TEST_F(PageCache, ReleaseAllEmptiesTheCache) {
  open(4, 10);
  ASSERT_TRUE(holds_page(1));
  cache_.release_all();
  EXPECT_EQ(cache_.cached_count(), 0u);
  EXPECT_EQ(cache_.page_count(), 0u);
  EXPECT_EQ(cache_.capacity(), 0u);
  EXPECT_FALSE(cache_.is_cached(1));
  EXPECT_EQ(cache_.fetch(file_.get(), 1), nullptr);
}

}  // namespace
}  // namespace idscout
