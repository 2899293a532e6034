/*
 * Builds small databases in memory, opens a table over them and compares what reading records and
 * blob chains yields with expected bytes and report texts. The record tests write rows with a
 * builder, read them back through one reusable buffer and step just past the valid numbers. The
 * blob tests mostly give one blob file to two readers, the table's and the object's. Readers add
 * what they meet to a failures object, which a report_recorder turns into lines to compare.
 */
#include <gtest/gtest.h>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/table.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "messages/failure_report.h"
#include "support/report_recorder.h"
#include "support/table_builder.h"

namespace idscout {
namespace {

using testing::blob_file_writer;
using testing::description_model;
using testing::objects_database;
using testing::record_writer;
using testing::report_recorder;

// As a declared length, the object's reader takes this to mean that the chain may have any length;
// the table's reader treats it as an ordinary number, 4294967295, and reports a mismatch.
constexpr uint32_t kOpen = 0xFFFFFFFF;

TEST(Records, ReadInOrderWithDeletedMarkersAndFieldValues) {
  const std::vector<testing::field_model> fields = testing::config_fields(testing::config_layout::six_fields);
  record_writer records(fields);
  const char16_t* names[] = {u"version", u"root", u"Рус"};
  for (int i = 0; i < 3; ++i) {
    records.begin_record(i == 1);
    records.set(0, testing::string_value(names[i], 128));
    records.set(4, testing::number_value(1000u + static_cast<unsigned>(i), 20));
  }
  objects_database base(ver8_3_8_0, {records.bytes()});
  table t(base.db(), description_model{u"CONFIG", fields, {}, false, base.page(0)}.text(), 7);
  testing::report_opening(t);
  ASSERT_FALSE(t.bad());
  ASSERT_EQ(t.record_count(), 3u);
  // The builder and the table each work out the record length. A difference would shift the
  // records after the first, so the test stops here.
  ASSERT_EQ(static_cast<size_t>(t.record_length()), records.record_length());

  std::vector<uint8_t> buffer(static_cast<size_t>(t.record_length()));
  for (uint32_t i = 0; i < 3; ++i) {
    // A successful read returns the caller's own buffer, whose byte 0 is the deleted marker.
    ASSERT_EQ(t.read_record(i, buffer.data(), testing::reported_failures()), buffer.data());
    EXPECT_EQ(buffer[0], i == 1 ? 1 : 0) << i;
    EXPECT_EQ(t.field_by_number(0).value()->value_presentation(buffer), names[i]) << i;
    EXPECT_EQ(t.field_by_number(4).value()->value_presentation(buffer), decimal_text(uint64_t{1000} + i)) << i;
  }
  report_recorder recorder;
  // Three records have the numbers 0 to 2, so 3 is the first one past the end: it gives nullptr
  // and one report.
  EXPECT_EQ(t.read_record(3, buffer.data(), testing::reported_failures()), nullptr);
  ASSERT_EQ(recorder.lines().size(), 1u);
  EXPECT_EQ(recorder.lines()[0].rfind("Попытка чтения данных за пределами объекта", 0), 0u) << recorder.lines()[0];
}

TEST(Records, FieldNumberOutOfRangeIsReported) {
  const std::vector<testing::field_model> fields = testing::config_fields(testing::config_layout::with_partno);
  objects_database base(ver8_2_14_0, {{}});
  table t(base.db(), description_model{u"CONFIG", fields, {}, false, base.page(0)}.text(), 7);
  testing::report_opening(t);
  ASSERT_EQ(t.field_count(), 7);
  // The report counts fields from one, so number 7 is shown as 8 and -1 as 0. INT32_MAX becomes
  // 2147483648, which needs the addition done in a type wider than int32_t.
  const std::pair<int32_t, const char*> rows[] = {{7, "8"}, {-1, "0"}, {INT32_MAX, "2147483648"}};
  for (const auto& [number, shown] : rows) {
    report_recorder recorder;
    const result<field*> got = t.field_by_number(number);
    ASSERT_FALSE(got);
    report_failure(recorder, got.error());
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Попытка получения поля таблицы по номеру, превышающему "
                                                         "количество полей | Таблица = CONFIG | Количество полей = 7 | "
                                                         "Номер поля = " +
                                                         std::string(shown)});
  }
  EXPECT_EQ(t.field_by_number(6).value()->name(), u"PARTNO");
}

std::vector<uint8_t> patterned(size_t n) { return testing::patterned_bytes(n, 5); }

// A blob file whose blob at block 1 holds 260 bytes in two blocks (250 + 10).
std::vector<uint8_t> two_blocks() {
  // A block takes 256 bytes: four for the number of the next block, two for the count of bytes
  // used and 250 for data. Blocks 1 and 2 therefore start at 256 and 512, after block 0, and the
  // file has 768 bytes. Block 2 ends the chain with next block 0.
  blob_file_writer w;
  w.add(patterned(260));
  return w.bytes();
}

std::vector<uint8_t> damaged(std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
  // A patch that ends past the file makes it longer, with zeros in between: one byte at 999 turns
  // 768 bytes into 1000.
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
  return file;
}

struct chain_case {
  const char* label;
  std::vector<uint8_t> blob_file;
  uint32_t first;
  uint32_t length;
  std::vector<uint8_t> content;  // what the reader must leave in the stream
  std::vector<std::string> reports;  // "{K}" stands for the reader's key pair
};

// Both readers, the table's and the object's, over the same blob file.
struct readers {
  // Members are initialised in this order. The table and the object use the database, and the
  // object also takes opening by reference, so those two must come before it.
  objects_database base;
  table config;
  failures opening;  // what opening the object met
  v8object object;

  // Object 0 is the table's empty data and object 1 the blob file. The description names both
  // pages, while the object opens the blob page directly.
  explicit readers(const std::vector<uint8_t>& blob_file)
      : base(ver8_2_14_0, {{}, blob_file}),
        config(base.db(),
               description_model{u"CONFIG", testing::config_fields(testing::config_layout::with_partno), {}, false, base.page(0), base.page(1)}.text(),
               7),
        object(base.db(), base.page(1), opening) {}
};

std::vector<std::string> with_key(const std::vector<std::string>& reports, const std::string& key) {
  std::vector<std::string> out;
  for (std::string r : reports) {
    // Each expected text must hold {K}: without it find returns npos and replace throws
    // std::out_of_range.
    r.replace(r.find("{K}"), 3, key);
    out.push_back(r);
  }
  return out;
}

TEST(BlobChains, BothReadersFollowAndCheckTheChain) {
  const std::vector<uint8_t> content = patterned(260);
  const std::vector<uint8_t> last10(content.begin() + 250, content.end());
  const std::vector<uint8_t> first250(content.begin(), content.begin() + 250);
  const std::vector<uint8_t> circle = damaged(two_blocks(), 2 * 256, {1, 0, 0, 0});  // block 2 leads back to 1
  // A length mismatch is reported when the chain ended normally; a bad count or a circle ends
  // reading with its own report and keeps the bytes of earlier blocks. With count 251 the block
  // index shown is the next-block field, 7 or 0, not the number of the block being read. In the
  // file of 1000 bytes, block 2 still ends at 768, so its 10 bytes are read. In the circle of
  // empty blocks no bytes accumulate, so the end cannot depend on the amount read.
  const chain_case cases[] = {
      {"250 + 10 bytes", two_blocks(), 1, 260, content, {}},
      {"chain longer than the length", two_blocks(), 1, 255, content,
       {"Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных | {K} | "
        "Длина поля = 255 | Прочитано = 260"}},
      {"chain shorter than the length", two_blocks(), 1, 261, content,
       {"Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных | {K} | "
        "Длина поля = 261 | Прочитано = 260"}},
      {"declared length far beyond the file", two_blocks(), 1, 0x80000000u, content,
       {"Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных | {K} | "
        "Длина поля = 2147483648 | Прочитано = 260"}},
      {"count 251", damaged(two_blocks(), 256, {7, 0, 0, 0, 251, 0}), 1, 260, {},
       {"Попытка чтения из блока файла Blob более 0xfa байт | {K} | Индекс блока = 7 | Читаемых байт = 251"}},
      {"second block count 251", damaged(two_blocks(), 2 * 256 + 4, {251, 0}), 1, 260, first250,
       {"Попытка чтения из блока файла Blob более 0xfa байт | {K} | Индекс блока = 0 | Читаемых байт = 251"}},
      {"blob file of 1000 bytes", damaged(two_blocks(), 999, {0}), 2, 10, last10,
       {"Длина файла Blob не кратна 0x100 | {K} | Длина файла = 0x3E8"}},
      {"block beyond the file", two_blocks(), 3, 10, {},
       {"Попытка чтения блока файла Blob за пределами файла | {K} | Всего блоков = 3 | Читаемый блок = 3"}},
      {"next block beyond the file", damaged(two_blocks(), 2 * 256, {9, 0, 0, 0}), 1, 260, content,
       {"Попытка чтения блока файла Blob за пределами файла | {K} | Всего блоков = 3 | Читаемый блок = 9"}},
      {"first block 0, length 0", two_blocks(), 0, 0, {}, {}},
      {"first block 0, length 5", two_blocks(), 0, 5, {}, {"Попытка чтения нулевого блока файла Blob | {K}"}},
      {"chain in a circle", circle, 1, kOpen, patterned(260),
       {"Цепочка блоков файла Blob замкнута в кольцо | {K} | Всего блоков = 3 | Читаемый блок = 1"}},
      {"circle of empty blocks", damaged(damaged(circle, 256 + 4, {0, 0}), 2 * 256 + 4, {0, 0}), 1, 10, {},
       {"Цепочка блоков файла Blob замкнута в кольцо | {K} | Всего блоков = 3 | Читаемый блок = 1"}},
  };
  for (const chain_case& c : cases) {
    readers r(c.blob_file);
    const std::string object_key = "Номер страницы файла = " + utf16_to_utf8(hex_text(r.base.page(1)));
    for (bool by_table : {true, false}) {
      report_recorder recorder;
      failures met;
      // The old bytes must be gone in each case, also where nothing is read, because
      // blob_target::emptied clears the stream.
      memory_stream target(std::vector<uint8_t>{9, 9, 9});
      stream& result = by_table ? r.config.read_blob(target, c.first, c.length, blob_target::emptied, met)
                                : r.object.read_blob(target, c.first, c.length, blob_target::emptied, met);
      EXPECT_EQ(&result, &target);
      EXPECT_EQ(target.bytes(), c.content) << c.label << (by_table ? " (table)" : " (object)");
      recorder.report(met);
      EXPECT_EQ(recorder.lines(), with_key(c.reports, by_table ? "Таблица = CONFIG" : object_key))
          << c.label << (by_table ? " (table)" : " (object)");
    }
  }
}

TEST(BlobChains, WithoutClearTheContentIsAppendedAndMeasuredFromThePosition) {
  readers r(two_blocks());
  report_recorder recorder;
  failures met;
  memory_stream target(std::vector<uint8_t>{9, 9, 9});
  // at_position writes from the current position, so the stream is first moved past the three old
  // bytes to keep them.
  target.seek(3);
  r.config.read_blob(target, 1, 260, blob_target::at_position, met);
  recorder.report(met);
  // The 260 declared bytes are compared with what this call added, not with the 263 now in the
  // stream.
  EXPECT_TRUE(recorder.lines().empty());
  std::vector<uint8_t> expected = {9, 9, 9};
  const std::vector<uint8_t> content = patterned(260);
  expected.insert(expected.end(), content.begin(), content.end());
  EXPECT_EQ(target.bytes(), expected);
}

TEST(BlobChains, OpenLengthAndMissingBlobFileDifferBetweenReaders) {
  readers r(two_blocks());
  {
    report_recorder recorder;
    memory_stream target;
    failures met;
    r.object.read_blob(target, 1, kOpen, blob_target::emptied, met);
    recorder.report(met);
    EXPECT_EQ(target.bytes(), patterned(260));
    EXPECT_TRUE(recorder.lines().empty());
  }
  {
    report_recorder recorder;
    memory_stream target;
    failures met;
    r.config.read_blob(target, 1, kOpen, blob_target::emptied, met);
    recorder.report(met);
    EXPECT_EQ(target.bytes(), patterned(260));
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Несовпадение длины Blob-поля, указанного в записи, с длиной "
                                                         "практически прочитанных данных | Таблица = CONFIG | "
                                                         "Длина поля = 4294967295 | Прочитано = 260"});
  }
  objects_database base(ver8_2_14_0, {{}});
  table without(base.db(),
                description_model{u"CONFIG", testing::config_fields(testing::config_layout::with_partno), {}, false, base.page(0)}.text(), 7);
  // No recorder is alive here, so what opening the table met stays out of the lines compared
  // below.
  testing::report_opening(without);
  // Without a blob file even an empty field, block 0 and length 0, is reported, whereas a table
  // with a blob file passes it in silence.
  for (uint32_t length : {0u, 5u}) {
    report_recorder recorder;
    memory_stream target;
    failures met;
    without.read_blob(target, length == 0 ? 0 : 1, length, blob_target::emptied, met);
    recorder.report(met);
    EXPECT_TRUE(target.bytes().empty());
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Попытка чтения Blob-поля при отстутствующем файле Blob | "
                                                         "Таблица = CONFIG | Длина поля = " +
                                                         std::to_string(length)});
  }
}

}  // namespace
}  // namespace idscout
