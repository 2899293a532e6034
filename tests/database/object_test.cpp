#include "database/object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/common.h"
#include "database/database.h"
#include "database/page_cache.h"
#include "platform/text.h"
#include "support/table_builder.h"
#include "support/database_builder.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using ::testing::ElementsAre;
using testing::database_builder;
using testing::object_options;
using testing::patterned_bytes;
using testing::report_recorder;
using testing::store_u32;
using testing::store_u64;

// Writes the builder's file and opens it; reports of the opening itself go
// wherever they went before.
class DatabaseObject : public ::testing::Test {
 protected:
  T_1CD& open(const database_builder& builder) {
    std::filesystem::path path = dir_.path() / "base.1cd";
    builder.write_to(path);
    db_ = testing::open_database_reported(utf8_to_utf16(path.string()));
    EXPECT_TRUE(db_->is_open());
    return *db_;
  }

  // Declared before db_ and so destroyed after it: the database is released before the folder that
  // holds its file.
  testing::temp_dir dir_;
  std::unique_ptr<T_1CD> db_;
};

std::string hex(uint64_t value) { return utf16_to_utf8(hex_text(value)); }

// The 32-bit entry `index` of the page numbers listed in `page` from byte `offset`.
uint32_t listed_page(database_builder& builder, uint32_t page, size_t offset) {
  const std::vector<uint8_t>& bytes = builder.page(page);
  // Little-endian. The top byte is widened first, because a byte of 0x80 or more shifted left by
  // 24 does not fit in an int.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

struct content_case {
  const char* name;
  db_ver version;
  uint32_t page_size;
  int16_t level;
  uint64_t length;
  int32_t kind;
  // Expected count of the page numbers the header lists: placement pages, or the data pages
  // themselves at level 0 of 8.3.8.0.
  uint32_t placement_size;
  std::vector<uint64_t> seams;  // offsets around which pieces are read
};

class ObjectContent : public DatabaseObject, public ::testing::WithParamInterface<content_case> {};

TEST_P(ObjectContent, WholeAndRangeReadsGiveTheContent) {
  const content_case& c = GetParam();
  database_builder builder(c.version, c.page_size);
  builder.skip_pages(5);
  std::vector<uint8_t> content = patterned_bytes(c.length, 11);
  uint32_t header = builder.add_object(content, object_options{c.level, 1});
  open(builder);
  report_recorder recorder;
  failures met;

  v8object whole(db_.get(), header, met);
  EXPECT_EQ(whole.object_kind, c.kind);
  EXPECT_EQ(whole.header_page, header);
  EXPECT_EQ(whole.placement_level, c.level);
  EXPECT_EQ(whole.placement_size, c.placement_size);
  EXPECT_EQ(whole.get_length(), c.length);
  const uint8_t* data = whole.get_data(met);
  if (c.length == 0) {
    EXPECT_EQ(data, nullptr);
  } else {
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), data));
    EXPECT_EQ(whole.get_data(met), data) << "the content is read once";
  }

  // Pieces around each seam, from the kept content and from the pages.
  v8object paged(db_.get(), header, met);
  for (v8object* object : {&whole, &paged}) {
    for (uint64_t seam : c.seams) {
      uint64_t start = seam - std::min<uint64_t>(seam, 10);
      uint64_t end = std::min<uint64_t>(seam + 10, c.length);
      std::vector<uint8_t> piece(end - start);
      ASSERT_EQ(object->read_data(piece.data(), start, piece.size(), met), piece.data()) << seam;
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), content.begin() + static_cast<ptrdiff_t>(start))) << seam;
    }
    uint8_t untouched = 0x5A;
    EXPECT_EQ(object->read_data(&untouched, c.length, 0, met), &untouched);
  }
  std::vector<uint8_t> all(c.length + 1);  // never a null destination
  ASSERT_NE(paged.read_data(all.data(), 0, c.length, met), nullptr);
  all.pop_back();
  EXPECT_EQ(all, content);
  recorder.report(met);
  EXPECT_TRUE(recorder.lines().empty());

  // A range ending past the content, also one whose end overflows 64 bits.
  uint8_t byte = 0;
  EXPECT_EQ(paged.read_data(&byte, c.length, 1, met), nullptr);
  EXPECT_EQ(paged.read_data(&byte, UINT64_MAX, 2, met), nullptr);
  const std::string prefix = "Попытка чтения данных за пределами объекта | Номер блока объекта = " + hex(header) +
                             " | Длина объекта = " + std::to_string(c.length);
  recorder.report(met);
  EXPECT_THAT(recorder.lines(),
              ElementsAre(prefix + " | Начало читаемых данных = " + std::to_string(c.length) +
                              " | Длина читаемых данных = 1",
                          prefix + " | Начало читаемых данных = 18446744073709551615 | Длина читаемых данных = 2"));
}

// 1023 * 4096: a placement page is a 4-byte count followed by 1023 page numbers of 4 bytes, which
// together fill its 4096 bytes.
constexpr uint64_t kPlacement82 = 4190208;  // content one "1CDBOBV8" placement page covers

// The lengths sit at the limits of the layouts. One byte more than kPlacement82 needs a second
// placement page. At level 0 a 4096-byte header page has room for (4096 - 24) / 4 = 1018 page
// numbers after its first 24 bytes, and 1018 * 4096 is 4169728. At level 1 a placement page has no
// count word: its 8192 / 4 = 2048 numbers cover 2048 * 8192 = 16777216 bytes, and the 5000 bytes
// beyond need a second one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ObjectContent,
    ::testing::Values(
        content_case{"Empty82", ver8_2_14_0, 4096, 0, 0, kind_data_82, 0, {}},
        content_case{"Version80", ver8_0_3_0, 4096, 0, 9000, kind_data_82, 1, {4096, 8192}},
        content_case{"OnePlacementPage82", ver8_2_14_0, 4096, 0, kPlacement82, kind_data_82, 1, {4096, kPlacement82}},
        content_case{"SecondPlacementPage82",
                     ver8_1_0_0, 4096, 0, kPlacement82 + 1, kind_data_82, 2, {1022 * 4096, kPlacement82}},
        content_case{"Empty838", ver8_3_8_0, 8192, 0, 0, kind_data_838, 0, {}},
        content_case{"Level0Largest838", ver8_3_8_0, 4096, 0, 4169728, kind_data_838, 1018, {4096, 4169728 - 4096}},
        content_case{"Level0Pages65536", ver8_3_8_0, 65536, 0, 3 * 65536 + 1, kind_data_838, 4, {65536, 3 * 65536}},
        content_case{"Level1Pages8192",
                     ver8_3_8_0, 8192, 1, 16777216 + 5000, kind_data_838, 2, {8192, 16777216 - 8192, 16777216}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseObject, PageOneIsTheFreeBlockObject) {
  std::vector<uint32_t> free_pages(1500);
  for (size_t i = 0; i < free_pages.size(); ++i) free_pages[i] = static_cast<uint32_t>(i * 3 + 7);
  std::vector<uint8_t> free_bytes(free_pages.size() * 4);
  for (size_t i = 0; i < free_pages.size(); ++i) store_u32(free_bytes, i * 4, free_pages[i]);

  database_builder builder(ver8_2_0_0);
  builder.set_free_pages(free_pages);
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), 1, met);
  EXPECT_EQ(object.object_kind, kind_free_82);
  EXPECT_EQ(object.length, free_pages.size());
  EXPECT_EQ(object.get_length(), free_bytes.size());
  const uint8_t* data = object.get_data(met);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(std::equal(free_bytes.begin(), free_bytes.end(), data));
  v8object paged(db_.get(), 1, met);
  std::vector<uint8_t> piece(8);
  ASSERT_NE(paged.read_data(piece.data(), 4092, 8, met), nullptr);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), free_bytes.begin() + 4092));
  recorder.report(met);
  EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(DatabaseObject, FreeBlockObjectOf838HasNoContent) {
  database_builder builder(ver8_3_8_0, 8192);
  const std::vector<uint32_t> free_pages{5, 6};
  builder.set_free_pages(free_pages);
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), 1, met);
  EXPECT_EQ(object.object_kind, kind_free_838);
  EXPECT_EQ(object.placement_size, 2u);
  EXPECT_EQ(object.get_length(), 0u);
  EXPECT_EQ(object.get_data(met), nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(object.read_data(&byte, 0, 0, met), &byte);
  EXPECT_EQ(object.read_data(&byte, 0, 1, met), nullptr);
  recorder.report(met);
  EXPECT_EQ(recorder.lines().size(), 1u);
}

struct rejected_header_case {
  const char* name;
  db_ver version;
  uint32_t page_size;
  // Damages the file; returns the header page to open and the reports expected.
  std::function<std::pair<uint32_t, std::vector<std::string>>(database_builder&)> damage;
};

class ObjectHeader : public DatabaseObject, public ::testing::WithParamInterface<rejected_header_case> {};

TEST_P(ObjectHeader, IsRejectedWithItsReport) {
  database_builder builder(GetParam().version, GetParam().page_size);
  auto [page, reports] = GetParam().damage(builder);
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), page, met);
  EXPECT_EQ(object.object_kind, kind_none);
  EXPECT_EQ(object.header_page, UINT32_MAX);
  EXPECT_EQ(object.placement_size, 0u);
  EXPECT_EQ(object.get_length(), 0u);
  EXPECT_EQ(object.get_data(met), nullptr);
  uint8_t byte = 0;
  EXPECT_EQ(object.read_data(&byte, 0, 1, met), nullptr);
  recorder.report(met);
  EXPECT_EQ(recorder.lines(), reports);
}

const char kNotObject[] = "Ошибка получения объекта из блока. Блок не является объектом. | Блок = ";
const char kNotData838[] =
    "Ошибка получения файла из страницы. Страница не является заголовочной страницей файла данных. | Блок = ";

INSTANTIATE_TEST_SUITE_P(
    Damaged, ObjectHeader,
    ::testing::Values(
        rejected_header_case{"Signature82", ver8_2_14_0, 4096,
                             [](database_builder& b) {
                               uint32_t h = b.add_object(patterned_bytes(100));
                               // Changes the last byte of the signature and leaves the rest of the
                               // header as built, so the signature alone causes the refusal.
                               b.page(h)[7] = '9';
                               return std::pair{h, std::vector<std::string>{kNotObject + hex(h)}};
                             }},
        rejected_header_case{"MorePlacementPagesThanTheHeaderHolds82", ver8_2_14_0, 4096,
                             [](database_builder& b) {
                               uint32_t h = b.add_object(patterned_bytes(100));
                               // This length needs 1020 placement pages, more than the 1018
                               // numbers that fit after the header's first 24 bytes. The product
                               // plus one is 4269821953, which fits the 32-bit field but not an
                               // int, hence the unsigned constant.
                               store_u32(b.page(h), 8, 1019 * 4190208u + 1);
                               return std::pair{h, std::vector<std::string>{kNotObject + hex(h)}};
                             }},
        rejected_header_case{"FreeListLongerThanItsPages82", ver8_0_5_0, 4096,
                             [](database_builder& b) {
                               // 1024 numbers fill exactly one page of 4096 bytes. The length of
                               // 1025 set next would need a second page, which the list does not
                               // have.
                               b.set_free_pages(std::vector<uint32_t>(1024, 9));
                               store_u32(b.page(1), 8, 1025);
                               return std::pair{1u, std::vector<std::string>{kNotObject + hex(1)}};
                             }},
        rejected_header_case{"HeaderPageBeyondTheFile", ver8_2_14_0, 4096,
                             [](database_builder& b) {
                               // The page count is also the number of the first page past the end.
                               // Two reports follow, first the page layer's on the failed read,
                               // then the object's on the page that is no object.
                               uint32_t h = b.page_count();
                               return std::pair{h, std::vector<std::string>{
                                                       "Попытка чтения блока за пределами файла. | Индекс блока = " +
                                                           hex(h) + " | Всего блоков = " + hex(h),
                                                       kNotObject + hex(h)}};
                             }},
        rejected_header_case{"Marker838", ver8_3_8_0, 8192,
                             [](database_builder& b) {
                               uint32_t h = b.add_object(patterned_bytes(100));
                               // One changed marker byte is enough for the refusal; the length and
                               // the page numbers stay valid.
                               b.page(h)[1] = 0xFF;
                               return std::pair{h, std::vector<std::string>{kNotData838 + hex(h)}};
                             }},
        rejected_header_case{"Level0Longer838", ver8_3_8_0, 4096,
                             [](database_builder& b) {
                               uint32_t h = b.add_object(patterned_bytes(100));
                               // One byte more than 1018 * 4096 = 4169728, the largest length
                               // level 0 allows with this page size. The Level0Largest838 case
                               // reads an object of exactly that largest length.
                               store_u64(b.page(h), 16, 4169729);
                               return std::pair{
                                   h, std::vector<std::string>{
                                          "Ошибка получения файла из страницы. Длина файла больше допустимой при "
                                          "одноуровневой таблице размещения. | Блок = " +
                                          hex(h) + " | Длина файла = 4169729"}};
                             }},
        rejected_header_case{"MorePlacementPagesThanTheHeaderHolds838", ver8_3_8_0, 4096,
                             [](database_builder& b) {
                               uint32_t h = b.add_object(patterned_bytes(100), object_options{1, 0});
                               // At level 1 the header's 1018 placement pages list 1024 data pages
                               // each, and a data page holds 4096 bytes. One byte more than that
                               // product must be refused. The ull suffix keeps the multiplication
                               // from overflowing an int.
                               const uint64_t length = 1018ull * 4096 * 1024 + 1;
                               store_u64(b.page(h), 16, length);
                               return std::pair{
                                   h, std::vector<std::string>{
                                          "Ошибка получения файла из страницы. Длина файла больше допустимой при "
                                          "многоуровневой таблице размещения. | Блок = " +
                                          hex(h) + " | Длина файла = " + std::to_string(length)}};
                             }},
        rejected_header_case{"FreeMarker838", ver8_3_8_0, 8192,
                             [](database_builder& b) {
                               // The same marker byte as in Marker838, but on page 1 a wrong value
                               // is reported as a missing free-block header and not as a missing
                               // data header.
                               b.page(1)[1] = 0xFD;
                               return std::pair{
                                   1u, std::vector<std::string>{"Ошибка получения файла из страницы. Страница не "
                                                                "является заголовочной страницей файла свободных "
                                                                "блоков. | Блок = 0x1"}};
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

struct damaged_content_case {
  const char* name;
  db_ver version;
  uint32_t page_size;
  int16_t level;
  size_t length;
  // Damages the object laid out at `header`; returns the report expected.
  std::function<std::string(database_builder&, uint32_t header)> damage;
};

class ObjectPlacement : public DatabaseObject, public ::testing::WithParamInterface<damaged_content_case> {};

TEST_P(ObjectPlacement, DamageStopsTheReadWithAReport) {
  const damaged_content_case& c = GetParam();
  database_builder builder(c.version, c.page_size);
  uint32_t header = builder.add_object(patterned_bytes(c.length), object_options{c.level, 0});
  std::string report = c.damage(builder, header);
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), header, met);
  ASSERT_NE(object.object_kind, kind_none);
  std::vector<uint8_t> content(c.length);
  EXPECT_EQ(object.read_data(content.data(), 0, c.length, met), nullptr);
  EXPECT_EQ(object.get_data(met), nullptr);
  EXPECT_EQ(object.data, nullptr) << "no incomplete content is kept";
  recorder.report(met);
  EXPECT_THAT(recorder.lines(), ElementsAre(report, report));
}

// The page numbers appear in hex and the count in decimal, so a count word of 1024 is expected as
// "1024" and not as 0x400.
std::string damaged_placement(uint32_t header, uint32_t placement, uint32_t count) {
  return "Ошибка получения данных объекта. Таблица размещения повреждена. | Номер блока объекта = " + hex(header) +
         " | Страница размещения = " + hex(placement) + " | Количество страниц = " + std::to_string(count);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, ObjectPlacement,
    ::testing::Values(
        damaged_content_case{"CountWordAbove1023", ver8_2_14_0, 4096, 0, 9000,
                             [](database_builder& b, uint32_t h) {
                               // Offset 24 of the header holds the number of the first placement
                               // page, and that page begins with its count word. 1024 is one more
                               // than the numbers it has room for.
                               uint32_t placement = listed_page(b, h, 24);
                               store_u32(b.page(placement), 0, 1024);
                               return damaged_placement(h, placement, 1024);
                             }},
        damaged_content_case{"CountWordBelowTheLength", ver8_2_14_0, 4096, 0, 9000,
                             [](database_builder& b, uint32_t h) {
                               uint32_t placement = listed_page(b, h, 24);
                               // 9000 bytes take three pages of 4096, so a count of 2 leaves the
                               // end of the content without a page. The count is within its limit
                               // and is refused just because the read needs more.
                               store_u32(b.page(placement), 0, 2);
                               return damaged_placement(h, placement, 2);
                             }},
        damaged_content_case{"DataPageBeyondTheFile", ver8_3_8_0, 8192, 0, 20000,
                             [](database_builder& b, uint32_t h) {
                               // Replaces the number of the second data page. 20000 bytes take
                               // three pages of 8192, so the first page is good and the damage
                               // lies inside the range: a read that has begun well must still fail
                               // as a whole.
                               store_u32(b.page(h), 24 + 4, 0x7FFFFFFF);
                               return "Попытка чтения блока за пределами файла. | Индекс блока = 0x7FFFFFFF | "
                                      "Всего блоков = " +
                                      hex(b.page_count());
                             }},
        damaged_content_case{"PlacementPageBeyondTheFile", ver8_3_8_0, 4096, 1, 20000,
                             [](database_builder& b, uint32_t h) {
                               // At level 1 this entry names a placement page. Its new value is
                               // the first page past the end, and the page layer's report is the
                               // only one expected, with none about a damaged placement table.
                               store_u32(b.page(h), 24, b.page_count());
                               return "Попытка чтения блока за пределами файла. | Индекс блока = " +
                                      hex(b.page_count()) + " | Всего блоков = " + hex(b.page_count());
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

struct read_pattern {
  const char* name;
  db_ver version;
  uint32_t page_size;
  int16_t level;
  uint32_t gap;      // empty pages before each page of the object
  uint64_t length;   // of the content
  uint64_t size;     // bytes each read asks for
  uint64_t stride;   // from the start of one read to the start of the next
  bool backwards;
};

class ObjectReadAhead : public DatabaseObject, public ::testing::WithParamInterface<read_pattern> {};

// Reads that follow one another are served by reading ahead; whatever the
// pattern, every read gives the content's own bytes, across placement pages,
// pages that lie apart in the file and the content's end.
TEST_P(ObjectReadAhead, EveryReadGivesTheContent) {
  const read_pattern& p = GetParam();
  database_builder builder(p.version, p.page_size);
  const uint64_t length = p.length;
  std::vector<uint8_t> content = patterned_bytes(length, 3);
  uint32_t header = builder.add_object(content, object_options{p.level, p.gap});
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), header, met);
  std::vector<uint8_t> piece(p.size);
  const uint64_t reads = (length - p.size) / p.stride + 1;
  for (uint64_t i = 0; i < reads; ++i) {
    const uint64_t start = (p.backwards ? reads - 1 - i : i) * p.stride;
    ASSERT_EQ(object.read_data(piece.data(), start, p.size, met), piece.data()) << start;
    ASSERT_TRUE(std::equal(piece.begin(), piece.end(), content.begin() + static_cast<ptrdiff_t>(start))) << start;
  }
  recorder.report(met);
  EXPECT_TRUE(recorder.lines().empty());
}

// Sizes such as 301 and 1000 do not divide the page size, so some reads cross from one page to the
// next. The two longest lengths, kPlacement82 + 9000 and 4194304 + 5000, run into a second
// placement page. The cases with a gap keep consecutive pages of content apart in the file.
// BlobBlocksWithGaps82 leaves two blocks of 256 unread after each one it reads, and reads of
// 100000 bytes need at least two pages of 65536.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ObjectReadAhead,
    ::testing::Values(
        read_pattern{"Records82", ver8_2_14_0, 4096, 0, 0, kPlacement82 + 9000, 301, 301, false},
        read_pattern{"RecordsOnScatteredPages82", ver8_2_14_0, 4096, 0, 1, 40000, 301, 301, false},
        read_pattern{"BlobBlocksWithGaps82", ver8_2_14_0, 4096, 0, 0, 200000, 256, 3 * 256, false},
        read_pattern{"Backwards82", ver8_2_14_0, 4096, 0, 0, 200000, 4000, 4000, true},
        read_pattern{"Records838Level1", ver8_3_8_0, 4096, 1, 0, 4194304 + 5000, 1000, 1000, false},
        read_pattern{"LongReads838Level0", ver8_3_8_0, 65536, 0, 2, 10 * 65536 + 777, 100000, 150000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading ahead never reads or reports what was not asked for: damage past
// the reads is reported only by the read that reaches it.
TEST_F(DatabaseObject, ReadingAheadLeavesDamageBeyondTheReadsUnreported) {
  database_builder builder(ver8_2_14_0);
  const uint64_t length = kPlacement82 + 9000;
  std::vector<uint8_t> content = patterned_bytes(length, 9);
  uint32_t header = builder.add_object(content);
  const uint32_t second = listed_page(builder, header, 28);
  store_u32(builder.page(second), 0, 1);  // the second placement page lists one page of three
  const uint32_t last_data = listed_page(builder, listed_page(builder, header, 24), 4 + 4 * 1022);
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), header, met);
  std::vector<uint8_t> record(500);
  uint64_t start = 0;
  for (; start + record.size() <= kPlacement82; start += record.size()) {
    ASSERT_NE(object.read_data(record.data(), start, record.size(), met), nullptr) << start;
  }
  recorder.report(met);
  EXPECT_TRUE(recorder.lines().empty());
  EXPECT_FALSE(db_->pages.is_cached(last_data)) << "pages read once are not cached";
  start = kPlacement82 + 4096;
  EXPECT_EQ(object.read_data(record.data(), start, record.size(), met), nullptr);
  recorder.report(met);
  EXPECT_THAT(recorder.lines(), ElementsAre(damaged_placement(header, second, 1)));
}

TEST_F(DatabaseObject, WholeContentLongerThanTheFileIsRefused) {
  database_builder builder(ver8_2_14_0);
  std::vector<uint8_t> content = patterned_bytes(100);
  uint32_t header = builder.add_object(content);
  store_u32(builder.page(header), 8, 4190208);  // still one placement page
  open(builder);
  report_recorder recorder;
  failures met;
  v8object object(db_.get(), header, met);
  EXPECT_EQ(object.get_data(met), nullptr);
  recorder.report(met);
  EXPECT_THAT(recorder.lines(), ElementsAre("Длина объекта больше длины файла базы | Номер блока объекта = " +
                                            hex(header) + " | Длина объекта = 4190208"));
  std::vector<uint8_t> head(100);
  ASSERT_NE(object.read_data(head.data(), 0, head.size(), met), nullptr) << "ranges the pages hold still read";
  EXPECT_EQ(head, content);
}

// The stretches each step of the plan of the object at `header` asks for, in order.
std::vector<std::vector<byte_range>> plan_steps(T_1CD& db, uint32_t header, uint64_t content_up_to = UINT64_MAX) {
  object_read_plan plan(&db, header, content_up_to);
  std::vector<std::vector<byte_range>> steps;
  int64_t budget = INT64_MAX;
  for (std::vector<byte_range> wanted; plan.next(wanted, budget); wanted.clear()) steps.push_back(wanted);
  return steps;
}

// The plan asks, a step at a time, for what opening the object and reading its
// content reads: the header's start, its other entries, the placement pages
// (their count word and the entries the content uses), the content pages.
TEST_F(DatabaseObject, ReadPlanStepsThroughHeaderPlacementAndContent) {
  using steps = std::vector<std::vector<byte_range>>;
  {
    database_builder builder(ver8_2_14_0);
    const uint32_t header = builder.add_object(patterned_bytes(9000), object_options{0, 1});
    const uint32_t placement = listed_page(builder, header, 24);
    const int64_t data[3] = {listed_page(builder, placement, 4), listed_page(builder, placement, 8),
                             listed_page(builder, placement, 12)};
    store_u32(builder.page(placement), 0, 3);
    T_1CD& db = open(builder);
    // A header of one entry: its placement page is planned with its start.
    EXPECT_EQ(plan_steps(db, header),
              (steps{{{int64_t{header} * 4096, 28}},
                     {{int64_t{placement} * 4096, 16}},
                     {{data[0] * 4096, 4096}, {data[1] * 4096, 4096}, {data[2] * 4096, 9000 - 8192}}}));
    EXPECT_EQ(plan_steps(db, header, 8999), (steps{{{int64_t{header} * 4096, 28}}})) << "a longer content is not planned";
    store_u32(builder.page(placement), 0, 1024);  // damaged: the content pages are not planned
    EXPECT_EQ(plan_steps(open(builder), header),
              (steps{{{int64_t{header} * 4096, 28}}, {{int64_t{placement} * 4096, 16}}}));
  }
  {
    database_builder builder(ver8_3_8_0, 8192);
    const uint32_t header = builder.add_object(patterned_bytes(20000), object_options{0, 1});
    const int64_t data[3] = {listed_page(builder, header, 24), listed_page(builder, header, 28),
                             listed_page(builder, header, 32)};
    T_1CD& db = open(builder);
    EXPECT_EQ(plan_steps(db, header),
              (steps{{{int64_t{header} * 8192, 28}},
                     {{int64_t{header} * 8192 + 28, 8}},
                     {{data[0] * 8192, 8192}, {data[1] * 8192, 8192}, {data[2] * 8192, 20000 - 16384}}}));
    EXPECT_TRUE(plan_steps(db, 1).empty()) << "the free-block object is read alone";
    EXPECT_TRUE(plan_steps(db, db.page_count).empty());
  }
}

}  // namespace
}  // namespace idscout
