/*
 * Writes 1CD files into a temporary folder and checks what T_1CD makes of them: version, page size
 * and page count for a good file, exact reports for a bad one. A database_builder lays out the
 * bytes, open_database opens the file by path, and a report_recorder created before the call under
 * test holds the reports that call gives. A fresh builder already has 3 pages, and the expected
 * page counts and indexes rest on that. The last test reads real files from a corpus instead and
 * is skipped without one.
 */
#include "database/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "database/object.h"
#include "database/page_cache.h"
#include "platform/text.h"
#include "support/table_builder.h"
#include "support/database_builder.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::database_builder;
using testing::report_recorder;
using testing::temp_dir;

std::unique_ptr<T_1CD> open_database(const std::filesystem::path& path) {
  return testing::open_database_reported(utf8_to_utf16(path.string()));
}

// A file that does not open as a database: the one report it must give.
struct rejected_case {
  const char* name;
  // A function rather than ready bytes, because parameter values are evaluated when the suite is
  // registered; this way a file is built only when its own test runs.
  std::function<std::vector<uint8_t>()> bytes;
  const char* report;
};

std::vector<uint8_t> with_version(std::array<uint8_t, 4> version, uint32_t page_size_field = 4096) {
  database_builder builder(ver8_3_8_0);
  builder.header().version = version;
  builder.header().page_size_field = page_size_field;
  return builder.bytes();
}

// Varies only the page size under a supported version. The sizes 0, 4095 and 131072 give the same
// report as an unknown version, while DatabaseVersion expects 4096, 8192 and 65536 to open.
std::vector<uint8_t> page_size_838(uint32_t page_size) { return with_version({8, 3, 8, 0}, page_size); }

const char kNotDatabase[] = "Файл не является базой 1С (сигнатура не равна \"1CDBMSV8\")";

class DatabaseRejectsFile : public ::testing::TestWithParam<rejected_case> {};

TEST_P(DatabaseRejectsFile, ReportsOnceAndStaysClosed) {
  temp_dir dir;
  std::filesystem::path path = dir.write("base.1cd", GetParam().bytes());
  report_recorder recorder;
  std::unique_ptr<T_1CD> db = open_database(path);
  EXPECT_FALSE(db->is_open());
  EXPECT_THAT(recorder.lines(), ElementsAre(GetParam().report));
  EXPECT_EQ(db->root_object, nullptr);
  uint8_t page[4096];
  EXPECT_FALSE(db->read_block(0, page, testing::reported_failures()));
  EXPECT_EQ(db->get_block(0, testing::reported_failures()), nullptr);
  EXPECT_EQ(recorder.lines().size(), 1u) << "a closed database reads nothing and reports nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DatabaseRejectsFile,
    ::testing::Values(
        rejected_case{"EighthSignatureByte",
                      [] {
                        std::vector<uint8_t> bytes = database_builder(ver8_2_14_0).bytes();
                        bytes.resize(8192);
                        // Index 7 is the last of the eight signature bytes, so a check that
                        // compared fewer would accept this file.
                        bytes[7] = '9';
                        return bytes;
                      },
                      kNotDatabase},
        rejected_case{"Empty", [] { return std::vector<uint8_t>(); }, kNotDatabase},
        rejected_case{"ShorterThanHeader",
                      [] {
                        std::vector<uint8_t> bytes = database_builder(ver8_2_14_0).bytes();
                        // The page size field takes four bytes from offset 20, so 23 bytes cut off
                        // its last one while the signature stays whole.
                        bytes.resize(23);
                        return bytes;
                      },
                      kNotDatabase},
        rejected_case{"UnknownVersion", [] { return with_version({8, 3, 9, 0}); },
                      "Неподдерживаемая версия базы 1С | Версия базы = 8.3.9.0"},
        rejected_case{"NegativeVersionByte", [] { return with_version({8, 0xFF, 14, 0}); },
                      "Неподдерживаемая версия базы 1С | Версия базы = 8.-1.14.0"},
        rejected_case{"PageSizeZero", [] { return page_size_838(0); },
                      "Неподдерживаемая версия базы 1С | Версия базы = 8.3.8.0"},
        rejected_case{"PageSizeBelow4096", [] { return page_size_838(4095); },
                      "Неподдерживаемая версия базы 1С | Версия базы = 8.3.8.0"},
        rejected_case{"PageSizeAbove65536", [] { return page_size_838(131072); },
                      "Неподдерживаемая версия базы 1С | Версия базы = 8.3.8.0"},
        rejected_case{"LengthNotWholePages",
                      [] {
                        database_builder builder(ver8_2_0_0);
                        // 3 + 7 pages of 0x1000 bytes are 0xA000; the extra byte below makes it
                        // 0xA001.
                        builder.skip_pages(7);
                        std::vector<uint8_t> bytes = builder.bytes();
                        bytes.push_back(0);
                        return bytes;
                      },
                      "Длина файла базы не кратна длине страницы (0x1000) | Длина файла = 0xA001"},
        rejected_case{"LengthNotWholeLargePages",
                      [] {
                        database_builder builder(ver8_3_8_0, 65536);
                        std::vector<uint8_t> bytes = builder.bytes();
                        // Three pages of 0x10000 bytes less 0x1000 leave 0x2F000. That is still a
                        // multiple of 4096, so the length must be checked against the page size in
                        // the header.
                        bytes.resize(bytes.size() - 4096);
                        return bytes;
                      },
                      "Длина файла базы не кратна длине страницы (0x10000) | Длина файла = 0x2F000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Database, MissingFileOrFolderIsNotOpened) {
  temp_dir dir;
  for (const std::filesystem::path& path : {dir.path() / "absent.1cd", dir.path()}) {
    report_recorder recorder;
    std::unique_ptr<T_1CD> db = open_database(path);
    EXPECT_FALSE(db->is_open()) << path;
    EXPECT_THAT(recorder.lines(), ElementsAre("Ошибка открытия файла базы (файл открыт другой программой?)"));
  }
}

struct version_case {
  db_ver version;
  uint32_t page_size;        // the page size the builder lays out
  uint32_t page_size_field;  // what offset 20 holds
  const char* text;
};

class DatabaseVersion : public ::testing::TestWithParam<version_case> {};

TEST_P(DatabaseVersion, SetsCodePageSizeAndCount) {
  const version_case& c = GetParam();
  database_builder builder(c.version, c.page_size);
  builder.header().page_size_field = c.page_size_field;
  builder.skip_pages(4);
  temp_dir dir;
  std::filesystem::path path = dir.path() / "base.1cd";
  builder.write_to(path);
  report_recorder recorder;
  std::unique_ptr<T_1CD> db = open_database(path);
  ASSERT_TRUE(db->is_open());
  EXPECT_EQ(db->version, c.version);
  EXPECT_EQ(db->page_size, c.page_size);
  EXPECT_EQ(db->page_count, 7u);
  EXPECT_EQ(db->version_text, utf8_to_utf16(c.text));
  EXPECT_EQ(db->file_name, utf8_to_utf16(path.string()));
  EXPECT_EQ(db->pages.page_size(), c.page_size);
  // The page cache is limited to 1 GiB, so its limit in pages falls as pages grow: 262144 pages of
  // 4096 bytes, but 16384 of 65536.
  EXPECT_EQ(db->pages.maximum(), (1u << 30) / c.page_size);
}

INSTANTIATE_TEST_SUITE_P(AllSix, DatabaseVersion,
                         ::testing::Values(version_case{ver8_0_3_0, 4096, 0, "8.0.3.0"},
                                           version_case{ver8_0_5_0, 4096, 0, "8.0.5.0"},
                                           version_case{ver8_1_0_0, 4096, 0, "8.1.0.0"},
                                           version_case{ver8_2_0_0, 4096, 0, "8.2.0.0"},
                                           // Offset 20 means nothing before 8.3.8.0.
                                           version_case{ver8_2_14_0, 4096, 8192, "8.2.14.0"},
                                           version_case{ver8_3_8_0, 4096, 4096, "8.3.8.0"},
                                           version_case{ver8_3_8_0, 8192, 8192, "8.3.8.0"},
                                           version_case{ver8_3_8_0, 65536, 65536, "8.3.8.0"}));

TEST(Database, RelativePathIsExpanded) {
  temp_dir dir;
  database_builder(ver8_2_14_0).write_to(dir.path() / "base.1cd");
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto db = std::make_unique<T_1CD>(u"base.1cd");
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before temp_dir goes away.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(db->is_open());
  // The system may give the working directory with symbolic links resolved, so the expected path
  // is resolved with canonical() as well.
  EXPECT_EQ(db->file_name, utf8_to_utf16((std::filesystem::canonical(dir.path()) / "base.1cd").string()));
}

TEST(Database, HeaderPageCountMismatchKeepsDatabaseOpen) {
  database_builder builder(ver8_2_14_0);
  builder.skip_pages(7);
  // The file has 3 + 7 = 10 pages. Its length decides page_count, and the header's 11 leads only
  // to a report.
  builder.header().page_count = 11;
  temp_dir dir;
  std::filesystem::path path = dir.write("base.1cd", builder.bytes());
  report_recorder recorder;
  std::unique_ptr<T_1CD> db = open_database(path);
  EXPECT_TRUE(db->is_open());
  EXPECT_EQ(db->page_count, 10u);
  EXPECT_THAT(recorder.lines(), Contains("Длина файла в блоках и количество блоков в заголовке не равны"
                                         " | Длина файла в блоках = 10 | Блоков в заголовке = 11"));
  // Opening went on to the objects of pages 1 and 2.
  ASSERT_NE(db->root_object, nullptr);
  EXPECT_EQ(db->root_object->header_page, 2u);
}

TEST(Database, ReadsPagesInsideTheFileOnly) {
  database_builder builder(ver8_3_8_0, 8192);
  std::vector<uint8_t> last = testing::patterned_bytes(8192, 7);
  // Lands at index 3, behind the builder's pages 0 to 2, which makes index 4 the first one outside
  // the file.
  builder.add_page(last);
  temp_dir dir;
  std::filesystem::path path = dir.write("base.1cd", builder.bytes());
  std::unique_ptr<T_1CD> db = open_database(path);
  ASSERT_TRUE(db->is_open());
  ASSERT_EQ(db->page_count, 4u);

  report_recorder recorder;
  std::vector<uint8_t> page(8192, 0xEE);
  ASSERT_TRUE(db->read_block(3, page.data(), testing::reported_failures()));
  EXPECT_EQ(page, last);
  std::vector<uint8_t> head(8192, 0xEE);
  ASSERT_TRUE(db->read_block(3, head.data(), testing::reported_failures(), 100));
  EXPECT_TRUE(std::equal(head.begin(), head.begin() + 100, last.begin()));
  EXPECT_EQ(head[100], 0xEE) << "only the bytes asked for are copied";
  const uint8_t* cached = db->get_block(3, testing::reported_failures());
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(std::equal(last.begin(), last.end(), cached));
  EXPECT_TRUE(recorder.lines().empty());

  // Index 4 equals the page count, the nearest index that must fail. UINT32_MAX is the far end,
  // where a check that adds 1 in 32 bits would wrap to 0 and let it pass.
  EXPECT_FALSE(db->read_block(4, page.data(), testing::reported_failures()));
  EXPECT_EQ(db->get_block(UINT32_MAX, testing::reported_failures()), nullptr);
  EXPECT_THAT(recorder.lines(),
              ElementsAre("Попытка чтения блока за пределами файла. | Индекс блока = 0x4 | Всего блоков = 0x4",
                          "Попытка чтения блока за пределами файла. | Индекс блока = 0xFFFFFFFF | Всего блоков = 0x4"));
}

TEST(Database, FileShortenedWhileOpenIsReported) {
  database_builder builder(ver8_2_14_0);
  builder.skip_pages(5);
  uint32_t far = builder.add_page(testing::patterned_bytes(4096));
  temp_dir dir;
  std::filesystem::path path = dir.write("base.1cd", builder.bytes());
  std::unique_ptr<T_1CD> db = open_database(path);
  ASSERT_TRUE(db->is_open());
  // Leaves 4 whole pages and 100 bytes of a fifth. The report must count the 4 whole pages in the
  // file now, not the 9 found when it was opened.
  std::filesystem::resize_file(path, 4096 * 4 + 100);

  report_recorder recorder;
  EXPECT_EQ(db->get_block(far, testing::reported_failures()), nullptr);
  EXPECT_THAT(recorder.lines(),
              ElementsAre("Попытка чтения блока за пределами файла. | Индекс блока = 0x8 | Всего блоков = 0x4"));
  // A page that could not be read must not stay cached, or a later get_block could hand it out as
  // if it had been read.
  EXPECT_FALSE(db->pages.is_cached(far));
}

TEST(Database, SparseFileOfTensOfGigabytesOpensAndReadsItsFarPages) {
  // 40 GiB of file length, a few real pages at its end.
  database_builder builder(ver8_2_14_0);
  // 40 GiB are 10485760 pages of 4096 bytes. The object lies far past 4 GiB, so a byte offset
  // computed in 32 bits would wrap and read the wrong place.
  builder.skip_pages((uint64_t{40} << 30) / 4096 - 8);
  std::vector<uint8_t> content = testing::patterned_bytes(3 * 4096 + 5, 3);
  uint32_t object_page = builder.add_object(content);
  temp_dir dir;
  std::filesystem::path path = dir.path() / "base.1cd";
  builder.write_to(path);

  std::unique_ptr<T_1CD> db = open_database(path);
  ASSERT_TRUE(db->is_open());
  EXPECT_EQ(db->page_count, builder.page_count());
  // Capacity goes up in steps of 128 and stays above the page count: 10 pages give 128, and
  // exactly 128 pages give 256.
  EXPECT_EQ(db->pages.capacity(), (uint64_t{builder.page_count()} / 128 + 1) * 128);
  failures met;
  v8object object(db.get(), object_page, met);
  const uint8_t* data = object.get_data(met);
  EXPECT_TRUE(met.empty());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), data));
}

// Every database written by the platform opens with the version its layout
// names, and its free-block and root objects read without a report from the
// page and object layers (a missing CONFIG table is the catalogue's report).
TEST(Database, OpensEveryDatabaseWrittenByThePlatform) {
  std::filesystem::path corpus = testing::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  std::ifstream listing(corpus / "expected.tsv");
  std::string line;
  std::getline(listing, line);  // the column names
  int opened = 0;
  while (std::getline(listing, line)) {
    std::vector<std::string> columns;
    // Splits the line at tabs. When no tab is left, min() turns npos into the line's length, so
    // the rest becomes the last column; the <= keeps that column even when it is empty.
    for (size_t at = 0, tab; at <= line.size(); at = tab + 1) {
      tab = std::min(line.find('\t', at), line.size());
      columns.push_back(line.substr(at, tab - at));
    }
    if (columns.size() < 8 || columns[7].rfind("1cd-", 0) != 0) continue;
    SCOPED_TRACE(columns[0]);
    report_recorder recorder;
    std::unique_ptr<T_1CD> db = open_database(corpus / columns[0]);
    ASSERT_TRUE(db->is_open());
    EXPECT_EQ(db->version_text, utf8_to_utf16(columns[7].substr(4)));
    EXPECT_EQ(uint64_t{db->page_count} * db->page_size, std::filesystem::file_size(corpus / columns[0]));
    ASSERT_NE(db->free_object, nullptr);
    EXPECT_EQ(db->free_object->object_kind, db->version == ver8_3_8_0 ? kind_free_838 : kind_free_82);
    ASSERT_NE(db->root_object, nullptr);
    EXPECT_EQ(db->root_object->object_kind, db->version == ver8_3_8_0 ? kind_data_838 : kind_data_82);
    failures met;
    EXPECT_NE(db->root_object->get_data(met), nullptr);
    // Adds what get_data met to the recorder, so the loop below checks it together with the
    // reports from opening.
    recorder.report(met);
    for (const std::string& report : recorder.lines()) EXPECT_EQ(report, "Отсутствует таблица CONFIG");
    ++opened;
  }
  // Without this, a listing with no matching row would pass with nothing tested.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace idscout
