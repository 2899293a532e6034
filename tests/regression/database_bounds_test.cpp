// Lengths read from a damaged database never drive memory or work beyond what
// the file can back: a blob's declared length, or an object that claims to be
// gigabytes long by listing the same few pages over and over.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/database.h"
#include "database/object.h"
#include "database/table.h"
#include "frontend/identify_database.h"
#include "tree/tree.h"
#include "platform/stream.h"
#include "support/report_recorder.h"
#include "support/table_builder.h"

namespace idscout {
namespace {

using testing::store_u16;
using testing::store_u32;
using testing::store_u64;

constexpr uint32_t kPage = 4096;

// A blob file of blocks 1 and 2 (250 bytes each) linked 1 → 2, or 1 → 2 → 1 in a ring.
std::vector<uint8_t> two_blocks(bool ring) {
  std::vector<uint8_t> bytes(3 * 256, 0x5A);
  store_u32(bytes, 256, 2);
  store_u16(bytes, 256 + 4, 250);
  store_u32(bytes, 512, ring ? 1 : 0);
  store_u16(bytes, 512 + 4, 250);
  return bytes;
}

// Makes the 8.3.8.0 object at `header_page`, laid out with placement level 1
// and one data page, claim 4 GiB: the most its header can describe, every
// placement entry naming its one placement page and every slot its data page.
void claim_gigabytes(testing::database_builder& file, uint32_t header_page) {
  std::vector<uint8_t>& header = file.page(header_page);
  const uint32_t placement = header[24] | header[25] << 8 | header[26] << 16 | header[27] << 24;
  const uint32_t data_page = file.page(placement)[0] | file.page(placement)[1] << 8;
  const uint64_t entries = kPage / 4 - 6;
  store_u64(header, 16, entries * (kPage / 4) * kPage);
  for (uint64_t i = 0; i < entries; ++i) store_u32(header, 24 + 4 * i, placement);
  for (uint32_t i = 0; i < kPage / 4; ++i) store_u32(file.page(placement), 4 * i, data_page);
}

struct blob_case {
  const char* name;
  bool ring;
  bool claims_gigabytes;  // the blob file's header lists its one placement page over and over
  uint32_t declared;      // the blob length the record gives
  const char* report;     // the start of the one report expected
};

void PrintTo(const blob_case& c, std::ostream* out) { *out << c.name; }

class BlobMemory : public ::testing::TestWithParam<blob_case> {};

TEST_P(BlobMemory, ReadStaysWithinTheFile) {
  const blob_case& c = GetParam();
  testing::catalogue_builder builder(ver8_3_8_0, kPage);
  const std::vector<testing::field_model> fields = testing::config_fields(testing::config_layout::with_partno);
  testing::record_writer records(fields);
  records.begin_record();
  records.set(0, testing::string_value(u"version", 128));
  records.set(5, testing::blob_reference(1, c.declared));
  const uint32_t data = builder.add_object(records.bytes());
  const uint32_t blob = builder.file().add_object(two_blocks(c.ring), {.placement_level = 1});
  if (c.claims_gigabytes) claim_gigabytes(builder.file(), blob);
  builder.add_description(testing::description_model{u"CONFIG", fields, {}, false, data, blob, 0}.text());
  const std::vector<uint8_t> file = builder.bytes();

  testing::report_recorder recorder;
  testing::opened_database opened(file);
  table* config = opened.db().table_config;
  ASSERT_NE(config, nullptr);
  ASSERT_TRUE(recorder.lines().empty()) << recorder.lines()[0];
  memory_stream packed;
  failures met;
  config->read_blob(packed, 1, c.declared, blob_target::emptied, met);
  recorder.report(met);
  EXPECT_LE(packed.size(), static_cast<int64_t>(file.size()));
  EXPECT_GE(packed.size(), 500);
  ASSERT_EQ(recorder.lines().size(), 1u);
  EXPECT_EQ(recorder.lines()[0].rfind(c.report, 0), 0u) << recorder.lines()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Regression, BlobMemory,
    ::testing::Values(
        blob_case{"TwoGigabytesDeclaredInASmallFile", false, false, 0x80000000u,
                  "Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных"},
        blob_case{"RingInABlobFileClaimingGigabytes", true, true, 0x80000000u,
                  "Цепочка блоков файла Blob замкнута в кольцо"},
        blob_case{"RingReadWithTheOpenLength", true, true, 0xFFFFFFFFu,
                  "Цепочка блоков файла Blob замкнута в кольцо"}),
    [](const ::testing::TestParamInfo<blob_case>& info) { return std::string(info.param.name); });

TEST(RecordScan, DataObjectClaimingGigabytesIsReadAsFarAsTheFileReaches) {
  testing::catalogue_builder builder(ver8_3_8_0, kPage);
  const std::vector<testing::field_model> fields = testing::config_fields(testing::config_layout::with_partno);
  testing::record_writer records(fields);
  records.begin_record();
  records.set(0, testing::string_value(u"root", 128));
  const uint32_t data = builder.file().add_object(records.bytes(), {.placement_level = 1});
  claim_gigabytes(builder.file(), data);
  builder.add_description(testing::description_model{u"CONFIG", fields, {}, false, data, 0, 0}.text());
  const std::vector<uint8_t> file = builder.bytes();

  testing::report_recorder recorder;
  testing::opened_database opened(file);
  table* config = opened.db().table_config;
  ASSERT_NE(config, nullptr);
  EXPECT_LE(uint64_t{config->record_count()} * static_cast<uint64_t>(config->record_length()), file.size());
  EXPECT_EQ(load_record_tree(*config, u"version", recorder), nullptr);
  const std::vector<std::string> lines = recorder.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Не найдена запись version в таблице CONFIG");
}

TEST(ObjectPlacement, ObjectListingPagesOverAndOverKeepsNoMoreEntriesThanTheFileHasPages) {
  // The longest object a header of 64 KiB pages describes without placement
  // pages: 16,378 entries, here all naming the object's one data page.
  constexpr uint32_t kBigPage = 65536;
  testing::database_builder file(ver8_3_8_0, kBigPage);
  const uint32_t header_page = file.add_object(std::vector<uint8_t>(100, 7));
  const uint64_t entries = kBigPage / 4 - 6;
  std::vector<uint8_t>& header = file.page(header_page);
  store_u64(header, 16, entries * kBigPage);
  for (uint64_t i = 1; i < entries; ++i) store_u32(header, 24 + 4 * i, header_page + 1);

  testing::report_recorder recorder;
  testing::opened_database opened(file.bytes());
  failures met;
  v8object object(&opened.db(), header_page, met);
  EXPECT_LE(object.placement_size, opened.db().page_count);
  uint8_t byte = 0;
  EXPECT_NE(object.read_data(&byte, 99, 1, met), nullptr);
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(object.read_data(&byte, object.get_length() - 1, 1, met), nullptr);
  recorder.report(met);
  ASSERT_FALSE(recorder.lines().empty());
  EXPECT_EQ(recorder.lines().back().rfind("Длина объекта больше длины файла базы", 0), 0u) << recorder.lines().back();
}

// A root list naming one large, damaged description over and over: each
// listing would read and convert it again, a small file asking for gigabytes of
// work and as many reports as there are entries.
std::vector<uint8_t> description_listed_over_and_over(db_ver version, uint32_t times) {
  const std::string text = "}" + std::string(40000, 'x');
  testing::database_builder file(version, kPage);
  std::vector<uint8_t> list(36 + 4 * size_t{times}, 0);
  store_u32(list, 32, times);
  if (version == ver8_3_8_0) {
    testing::blob_file_writer blobs;
    const uint32_t list_block = blobs.add(list);
    const uint32_t described = blobs.add(std::vector<uint8_t>(text.begin(), text.end()));
    for (uint32_t i = 0; i < times; ++i) store_u32(list, 36 + 4 * i, described);
    blobs.replace(list_block, list);
    file.set_root(blobs.bytes());
  } else {
    std::vector<uint8_t> utf16;
    for (char c : text) utf16.insert(utf16.end(), {static_cast<uint8_t>(c), 0});
    const uint32_t described = file.add_object(utf16);
    for (uint32_t i = 0; i < times; ++i) store_u32(list, 36 + 4 * i, described);
    file.set_root(list);
  }
  return file.bytes();
}

class CatalogueWork : public ::testing::TestWithParam<db_ver> {};

TEST_P(CatalogueWork, DescriptionsAreReadNoFurtherThanTheFileReaches) {
  const std::vector<uint8_t> file = description_listed_over_and_over(GetParam(), 20000);
  testing::report_recorder recorder;
  testing::opened_database opened(file);
  EXPECT_EQ(opened.db().table_config, nullptr);
  const std::vector<std::string> lines = recorder.lines();
  // Each description read is reported; together they may not outgrow the file.
  const size_t read = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Ошибка разбора текста описания таблицы.", 0) == 0;
  }));
  EXPECT_GE(read, 1u);
  EXPECT_LE(read * 40000, 2 * file.size());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Ошибка чтения описаний таблиц. Описания таблиц длиннее файла базы.", 0), 0u)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "Отсутствует таблица CONFIG");
}

INSTANTIATE_TEST_SUITE_P(Regression, CatalogueWork, ::testing::Values(ver8_2_14_0, ver8_3_8_0),
                         [](const ::testing::TestParamInfo<db_ver>& info) {
                           return info.param == ver8_3_8_0 ? std::string("v8_3_8_0") : std::string("v8_2_14_0");
                         });

}  // namespace
}  // namespace idscout
