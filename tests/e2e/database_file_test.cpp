// Runs the built tool on generated databases of both families and compares its
// exact output and exit code; every input is byte for byte unchanged afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <tuple>

#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::config_database_model;
using testing::configuration_records;
using testing::configuration_model;
using testing::field_model;
using testing::stored_record;

// Turns a table of small edits into whole runs of the tool. Each row from cases() holds a change
// to the database model, an optional change to the finished bytes, and the output and exit code
// expected. The parameterized test pairs each row with each family, builds the model, applies the
// first change, serialises it, applies the second, writes the file and runs the tool. That order
// matters: a row may replace records set by default, and byte damage has nothing to work on before
// serialisation. A missing path has no bytes to build, so it has a test of its own.
const std::string kGuid = configuration_model().metadata_guid;
const std::string kAnswer = "Бухгалтерия предприятия (3.0.150.22)\n";

// A family of the database format as the tool is given it.
struct db_family {
  std::string label;
  db_ver version;
  uint32_t page_size;
};

void PrintTo(const db_family& f, std::ostream* out) { *out << f.label; }

// A change to the default database: its description and records first, then
// its bytes. In `output`, {page} stands for the page size and {size} for the
// file's length, both as "0x" and upper-case hexadecimal digits.
struct db_case {
  std::string label;
  // Called without a check, so a row with nothing to edit passes an empty lambda; an empty
  // std::function would throw when called.
  std::function<void(config_database_model&)> change;
  std::string output;
  int exit_code;
  // Null means that the serialised bytes are used as they are; the test checks for this before
  // calling.
  std::function<void(std::vector<uint8_t>&)> damage = nullptr;
  std::string file_name = "1Cv8.1CD";
};

void PrintTo(const db_case& c, std::ostream* out) { *out << c.label; }

std::vector<stored_record> records_of(int format) {
  configuration_model cfg;
  cfg.format = format;
  return configuration_records(cfg);
}

// Matches the exact spelling and returns the first hit. The reference points into db.records, so
// it must not be used after an insertion, erasure or replacement of that vector. A misspelt name
// throws instead of leaving the row without its edit.
stored_record& record(config_database_model& db, const std::string& name) {
  for (stored_record& r : db.records)
    if (r.name == name) return r;
  throw std::invalid_argument("no such fixture record");
}

// The cast makes the argument match %llX whatever type uint64_t is on the platform. For example,
// 4096 gives 0x1000.
std::string hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The search resumes after the inserted value, so a value that contains the key is not expanded
// again. The key must not be empty, since an empty one is found at every position and the loop
// would not end.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

// The position in this array is the position of the field in the table, and kOrdinal runs parallel
// to it; the loop in cases() uses one index for both and for db.fields.
const char* const kRequired[] = {"FILENAME", "CREATION", "MODIFIED", "ATTRIBUTES", "DATASIZE", "BINARYDATA"};
const char* const kOrdinal[] = {"Первое", "Второе", "Третье", "Четвертое", "Пятое", "Шестое"};

// In the rootSyntaxError row the surplus brace is the last character, so its position counted from
// one equals the length of the text: 3 for "{2,", the GUID, and 3 for ",}}". A GUID of 36
// characters gives 42.
std::vector<db_case> cases() {
  std::vector<db_case> rows = {
      {"format216Records", [](auto&) {}, kAnswer, 0},
      {"format100Records", [](auto& db) { db.records = records_of(100); }, kAnswer, 0},
      {"format99MetadataContainer", [](auto& db) { db.records = records_of(99); }, kAnswer, 0},
      {"lowerCaseExtension", [](auto&) {}, kAnswer, 0, nullptr, "base.1cd"},

      // The table's fields.
      {"sixFields", [](auto& db) { db.fields = testing::config_fields(testing::config_layout::six_fields); }, kAnswer, 0},
      {"seventhFieldOfAnyName", [](auto& db) { db.fields[6].name = u"ЛЮБОЕ"; }, kAnswer, 0},
      {"eightFields",
       [](auto& db) {
         // The default layout already has seven fields, the most that is accepted, so one more
         // gives the 8 in the message.
         db.fields.push_back({u"EXTRA", u"N", false, 10, 0, true});
       },
       "<Error> В таблице CONFIG больше 7 полей\n\tКол-во полей = 8\n", 1},
      {"fiveFields", [](auto& db) { db.fields.resize(5); },
       "<Error> В таблице CONFIG меньше 6 полей\n\tКол-во полей = 5\n", 1},
      {"lowerCaseFieldNames",
       [](auto& db) {
         for (field_model& f : db.fields)
           for (char16_t& c : f.name) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
       },
       kAnswer, 0},

      // Finding records.
      {"deletedVersionBeforeLive",
       [](auto& db) {
         // Taken by value, because the insertion below may move the records. The copy names format
         // 99 while the other records stay laid out for 216, and it comes first, so a search that
         // ignored the deleted mark would meet it before the live one.
         stored_record stale = record(db, "version");
         stale.content = testing::encoded_text(testing::version_text(99));
         stale.deleted = true;
         db.records.insert(db.records.begin(), stale);
       },
       kAnswer, 0},
      {"onlyDeletedVersion", [](auto& db) { record(db, "version").deleted = true; },
       "<Error> Не найдена запись version в таблице CONFIG\n", 1},
      {"namesInAnyCase",
       [](auto& db) {
         // record() compares case exactly, so each record is looked up by its original name before
         // being renamed.
         record(db, "version").name = "VERSION";
         record(db, "root").name = "Root";
         record(db, kGuid).name = utf16_to_utf8(to_upper(utf8_to_utf16(kGuid)));
       },
       kAnswer, 0},
      {"metadataRecordAbsent",
       [](auto& db) { std::erase_if(db.records, [](const stored_record& r) { return r.name == kGuid; }); },
       "<Error> Не найдена запись " + kGuid + " в таблице CONFIG\n", 1},

      // Reading and decoding records.
      {"binaryDataNotDeflate",
       [](auto& db) {
         // raw_blob supplies the stored bytes directly. In deflate the low three bits of 0xFF are
         // a final-block flag and block type 3, which is reserved, so decoding stops at the first
         // block.
         record(db, "version").raw_blob = std::vector<uint8_t>{0xFF, 0xFE, 0x07};
       },
       "<Error> Ошибка распаковки записи version в таблице CONFIG\n", 1},
      {"contentWithoutMark",
       [](auto& db) {
         // The text still names format 216; just the encoding mark is absent, so the error comes
         // from detecting the encoding and not from the number.
         record(db, "version").content =
             testing::encoded_text(testing::version_text(216), testing::text_encoding::unmarked);
       },
       "<Error> Ошибка определения кодировки записи version в таблице CONFIG\n", 1},
      {"utf16beRecords",
       [](auto& db) {
         configuration_model cfg;
         cfg.encoding = testing::text_encoding::utf16be;
         db.records = configuration_records(cfg);
       },
       kAnswer, 0},
      {"formatNumberQuoted", [](auto& db) { record(db, "version").content = testing::encoded_text("{{\"216\",0}}"); },
       "<Error> Ошибка получения версии формата конфигурации\n", 1},
      {"rootSyntaxError", [](auto& db) { record(db, "root").content = testing::encoded_text("{2," + kGuid + ",}}"); },
       "<Error> Ошибка формата потока. Лишняя закрывающая скобка }.\n\tПозиция = " +
           std::to_string(3 + kGuid.size() + 3) +
           "\n\tПуть = CONFIG:root\n<Error> Ошибка разбора записи root в таблице CONFIG\n",
       1},
      {"rootWithoutGuid", [](auto& db) { record(db, "root").content = testing::encoded_text("{2,\"x\",}"); },
       "<Error> Ошибка получения имени файла метаданных\n", 1},
      {"metadataRecordNotAContainer",
       [](auto& db) {
         // The records are replaced first, since doing it afterwards would discard the edit. The
         // new content is readable text, but no container to take root from.
         db.records = records_of(99);
         record(db, "metadata").content = testing::encoded_text(testing::root_text(kGuid));
       },
       "<Error> Ошибка получения файла root из записи metadata таблицы CONFIG\n", 1},
      {"metadataContainerWithoutGuidFile",
       [](auto& db) {
         configuration_model cfg;
         std::vector<testing::container_entry> files = testing::metadata_files(cfg);
         // Names inside a container are UTF-16, unlike record names, hence the conversion. The
         // other files stay, so the message names the GUID and not root as in the row above.
         std::erase_if(files, [](const auto& f) { return f.name == utf8_to_utf16(kGuid); });
         db.records = records_of(99);
         record(db, "metadata").content = testing::nested_container(files);
       },
       "<Error> Ошибка получения файла " + kGuid + " из записи metadata таблицы CONFIG\n", 1},

      // The database file itself.
      {"noConfigTable", [](auto& db) { db.table_name = u"CONFIGSAVE"; }, "<Error> Отсутствует таблица CONFIG\n", 1},
      {"notADatabase", [](auto&) {}, "<Error> Файл не является базой 1С (сигнатура не равна \"1CDBMSV8\")\n", 1,
       [](auto& bytes) { bytes[7] = '7'; }},
      {"unsupportedVersion", [](auto&) {}, "<Error> Неподдерживаемая версия базы 1С\n\tВерсия базы = 8.3.9.0\n", 1,
       [](auto& bytes) {
         // The four version bytes follow the eight-character signature, so they start at offset 8;
         // the row above alters offset 7, the last signature character.
         const uint8_t version[] = {8, 3, 9, 0};
         std::copy(std::begin(version), std::end(version), bytes.begin() + 8);
       }},
      {"sizeNotAMultipleOfThePage", [](auto&) {},
       "<Error> Длина файла базы не кратна длине страницы ({page})\n\tДлина файла = {size}\n", 1,
       [](auto& bytes) { bytes.push_back(0); }},
  };
  for (size_t i = 0; i < 6; ++i) {
    const std::string wrong = std::string(kRequired[i]) + "_";
    // The lambda runs long after this iteration, so it captures i and wrong by value. For i = 0
    // the field becomes FILENAME_ and the message starts with the first ordinal.
    rows.push_back({std::string("wrongField") + std::to_string(i),
                    [i, wrong](auto& db) { db.fields[i].name = ascii_to_utf16(wrong); },
                    "<Error> " + std::string(kOrdinal[i]) + " поле таблицы CONFIG не " + kRequired[i] +
                        "\n\tПоле = " + wrong + "\n",
                    1});
  }
  return rows;
}

// The page sizes differ, so {page} becomes 0x1000 for one family and 0x2000 for the other.
const db_family kFamilies[] = {{"v8_2_14", ver8_2_14_0, 4096}, {"v8_3_8", ver8_3_8_0, 8192}};

class DatabaseFile : public ::testing::TestWithParam<std::tuple<db_family, db_case>> {};

TEST_P(DatabaseFile, PrintsExactlyTheExpectedOutputAndLeavesTheFileUnchanged) {
  const auto& [family, c] = GetParam();
  config_database_model db;
  db.version = family.version;
  db.page_size = family.page_size;
  db.records = records_of(216);
  c.change(db);
  std::vector<uint8_t> bytes = testing::config_database(db);
  if (c.damage) c.damage(bytes);
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write(c.file_name, bytes);
  testing::tool_result result = testing::run_tool({path.string()});
  // The length is taken after the damage, so a byte appended by a row is counted in {size}.
  EXPECT_EQ(result.output, testing::console_bytes(replaced(replaced(c.output, "{page}", hex(family.page_size)), "{size}", hex(bytes.size()))));
  EXPECT_EQ(result.exit_code, c.exit_code);
  EXPECT_TRUE(testing::read_file(path) == bytes) << "the file was changed";
}

INSTANTIATE_TEST_SUITE_P(Generated, DatabaseFile,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(cases())),
                         [](const auto& info) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, so labels must keep to these; a result is
                           // v8_2_14_sixFields.
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).label;
                         });

// The folder exists and just the file is absent, so opening it in a mode that creates files would
// succeed and leave one behind, which the last check would catch.
TEST(DatabaseFileOnDisk, MissingFileIsReportedAndNotCreated) {
  testing::temp_dir dir;
  const std::filesystem::path path = dir.path() / "absent.1cd";
  testing::tool_result result = testing::run_tool({path.string()});
  EXPECT_EQ(result.output, testing::console_bytes("<Error> Ошибка открытия файла базы (файл открыт другой программой?)\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace idscout
