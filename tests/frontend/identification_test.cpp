// The structured identification of one file: the layout read, the parts of the
// answer and every report with its parameters, for each layout the fixture
// writers make and for files that fail; and the read-only mode, which opens
// nothing for writing and leaves every file as it was.
#include "frontend/identification.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "messages/messager.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"
#include "support/tool_runner.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace idscout {
namespace {

using testing::configuration_model;
using testing::file_layout;

// These are the values a default configuration_model is expected to carry; tests that leave the
// model as it is compare against them. A change of the fixture's defaults has to be repeated here.
const std::u16string kName = u"БухгалтерияПредприятия";
const std::u16string kSynonym = u"Бухгалтерия предприятия";
const std::u16string kVersion = u"3.0.150.22";
// Built from the constants above, so it must stay below them: objects at namespace scope are
// initialized in the order of their definitions within one source file.
const std::u16string kAnswer = kSynonym + u" (" + kVersion + u")";

std::u16string native(const std::filesystem::path& path) { return utf8_to_utf16(path.string()); }

// Sets the format alone. The tests use 216 and 99 as representatives of the two format families,
// and all other fields keep the defaults that kName, kSynonym and kVersion repeat.
configuration_model model_of_format(int format) {
  configuration_model cfg;
  cfg.format = format;
  return cfg;
}

std::vector<uint8_t> database_of(db_ver version, uint32_t page_size, int format = 216) {
  testing::config_database_model db;
  db.version = version;
  db.page_size = page_size;
  db.records = testing::configuration_records(model_of_format(format));
  return testing::config_database(db);
}

// Each layout read and answered: the fields and the one Plain answer line.
struct answered_case {
  // The label becomes part of the GoogleTest name, so it may hold only letters, digits and
  // underscores. `make` is a function so that a file's bytes are built when its case runs, not
  // while the cases are being listed. The page size stays unset for configuration files, and the
  // test expects it unset in the answer too.
  std::string label;
  input_kind kind;
  std::function<std::vector<uint8_t>()> make;
  std::string layout;
  std::optional<uint32_t> page_size;
};

// GoogleTest finds this overload by the argument's type and prints the label in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const answered_case& c, std::ostream* out) { *out << c.label; }

// Gives 22 rows: two formats by three layouts make 6 configuration files, and eight pairs of
// version and page size by two formats make 16 databases.
std::vector<answered_case> answered_cases() {
  std::vector<answered_case> rows;
  const std::pair<const char*, file_layout> layouts[] = {
      {"classic", file_layout::classic}, {"two-part", file_layout::two_part}, {"wide", file_layout::wide}};
  for (int format : {216, 99}) {
    for (const auto& [name, layout] : layouts) {
      std::string label = std::string(name) + std::to_string(format);
      // A hyphen is not allowed in a test name, so "two-part" with 216 becomes "twopart216".
      // `name` keeps its hyphen, because it is also the layout text expected in the answer.
      std::erase(label, '-');
      rows.push_back({label, input_kind::configuration_file,
                      [format, layout] { return testing::configuration_file(model_of_format(format), layout); }, name,
                      std::nullopt});
    }
  }
  const std::tuple<const char*, db_ver, uint32_t, const char*> families[] = {
      {"v8_0_3_0", ver8_0_3_0, 4096, "8.0.3.0"},       {"v8_0_5_0", ver8_0_5_0, 4096, "8.0.5.0"},
      {"v8_1_0_0", ver8_1_0_0, 4096, "8.1.0.0"},       {"v8_2_0_0", ver8_2_0_0, 4096, "8.2.0.0"},
      {"v8_2_14_0", ver8_2_14_0, 4096, "8.2.14.0"},    {"v8_3_8_0p4K", ver8_3_8_0, 4096, "8.3.8.0"},
      {"v8_3_8_0p16K", ver8_3_8_0, 16384, "8.3.8.0"},  {"v8_3_8_0p64K", ver8_3_8_0, 65536, "8.3.8.0"},
  };
  for (const auto& [label, version, page, text] : families) {
    rows.push_back({label, input_kind::database, [version = version, page = page] { return database_of(version, page); },
                    text, page});
    rows.push_back({std::string(label) + "_99", input_kind::database,
                    [version = version, page = page] { return database_of(version, page, 99); }, text, page});
  }
  return rows;
}

class IdentifyAnswered : public ::testing::TestWithParam<answered_case> {};

// Both modes read the same file one after the other, and its bytes are compared after each. So the
// tool's mode, which may write, must also leave a sound file as it was.
TEST_P(IdentifyAnswered, GivesLayoutAnswerPartsAndTheAnswerLineInBothModes) {
  const answered_case& c = GetParam();
  testing::temp_dir dir;
  const std::vector<uint8_t> bytes = c.make();
  const auto path = dir.write(c.kind == input_kind::database ? "1Cv8.1CD" : "1Cv8.cf", bytes);
  for (open_mode mode : {open_mode::tool, open_mode::read_only}) {
    SCOPED_TRACE(mode == open_mode::tool ? "tool" : "read_only");
    const identification found = identify_file(native(path), c.kind, {mode});
    EXPECT_EQ(found.kind, c.kind);
    EXPECT_EQ(found.layout, c.layout);
    EXPECT_EQ(found.page_size, c.page_size);
    EXPECT_EQ(found.name, kName);
    EXPECT_EQ(found.synonym, kSynonym);
    EXPECT_EQ(found.version, kVersion);
    EXPECT_TRUE(found.identified());
    EXPECT_FALSE(found.error_reported());
    // The whole list is compared, so a stray warning beside the answer line fails the case as
    // well.
    EXPECT_EQ(found.messages, (std::vector<report>{{Plain, kAnswer, {}}}));
    EXPECT_TRUE(testing::read_file(path) == bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, IdentifyAnswered, ::testing::ValuesIn(answered_cases()),
                         [](const auto& info) { return info.param.label; });

// The parts of the answer are taken apart from the answer line: the name from
// the properties, the synonym the line shows, the version.
TEST(IdentifyAnswerParts, NameSynonymAndVersionEachWhenTheMetadataHoldsThem) {
  struct row {
    std::string label;
    std::function<void(configuration_model&)> change;
    std::optional<std::u16string> synonym;
    std::optional<std::u16string> version;
  };
  // The Russian synonym wins even when it stands second, then the first of any language, then the
  // name when the list is empty. An empty version is a value, not a missing one. A broken list
  // leaves the synonym unset and makes the identification fail.
  const row rows[] = {
      {"russianAmongOthers",
       [](auto& cfg) { cfg.synonyms = testing::synonym_list({{"en", "Accounting"}, {"ru", "Бухгалтерия"}}); },
       u"Бухгалтерия", kVersion},
      {"firstWhenNoRussian", [](auto& cfg) { cfg.synonyms = testing::synonym_list({{"en", "Accounting"}}); },
       u"Accounting", kVersion},
      {"nameWhenNoPairs", [](auto& cfg) { cfg.synonyms = "{0}"; }, kName, kVersion},
      {"emptyVersion", [](auto& cfg) { cfg.version = ""; }, kSynonym, u""},
      {"synonymListBroken", [](auto& cfg) { cfg.synonyms = "\"not a list\""; }, std::nullopt, kVersion},
  };
  testing::temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    configuration_model cfg;
    r.change(cfg);
    const auto path = dir.write(r.label + ".cf", testing::configuration_file(cfg));
    const identification found = identify_file(native(path), input_kind::configuration_file, {open_mode::read_only});
    EXPECT_EQ(found.layout, "classic");
    // The name is expected in the row with the broken list too: it does not depend on the synonym,
    // and a failure there must not clear it.
    EXPECT_EQ(found.name, kName);
    EXPECT_EQ(found.synonym, r.synonym);
    EXPECT_EQ(found.version, r.version);
    EXPECT_EQ(found.identified(), r.synonym.has_value());
    ASSERT_EQ(found.messages.size(), 1u);
    // A row with a synonym must also have a version, since both are dereferenced here. With an
    // empty version the line keeps its brackets, as in "Бухгалтерия предприятия ()".
    if (r.synonym) {
      EXPECT_EQ(found.messages[0], (report{Plain, *r.synonym + u" (" + *r.version + u")", {}}));
    } else {
      EXPECT_EQ(found.messages[0], (report{Error, u"Ошибка получения синонима имени конфигурации", {}}));
      EXPECT_TRUE(found.error_reported());
    }
  }
}

// The vendor and the compatibility mode, each read from the format number of
// the property list on; in a two-part file from the second part only.
TEST(IdentifyAnswerParts, VendorAndCompatibilityModeByPropertyFormat) {
  struct row {
    int property_format;
    int stored_mode;
    file_layout layout;
    std::optional<std::u16string> vendor;
    std::optional<std::u16string> mode;
  };
  // The rows stand on both sides of each limit: the vendor appears between formats 15 and 16, the
  // compatibility mode between 35 and 36. From 36 on the mode may still be unset, because the
  // stored numbers 0 and 1 name no version.
  const row rows[] = {
      {15, 80314, file_layout::classic, std::nullopt, std::nullopt},
      {16, 80314, file_layout::classic, u"Разработчик", std::nullopt},
      {35, 80314, file_layout::classic, u"Разработчик", std::nullopt},
      {36, 80314, file_layout::classic, u"Разработчик", u"8.3.14"},
      {36, 2, file_layout::wide, u"Разработчик", u"8.2.13"},
      {62, 1, file_layout::classic, u"Разработчик", std::nullopt},
      {62, 80501, file_layout::two_part, u"Разработчик", u"8.5.1"},
      {62, 0, file_layout::two_part, u"Разработчик", std::nullopt},
  };
  testing::temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.property_format) + " " + std::to_string(r.stored_mode));
    configuration_model cfg;
    cfg.property_format = r.property_format;
    cfg.compatibility_mode = r.stored_mode;
    // Each row overwrites the same file. This works because the result of a call keeps nothing of
    // the file that the next row would disturb.
    const auto path = dir.write("modes.cf", testing::configuration_file(cfg, r.layout));
    const identification found = identify_file(native(path), input_kind::configuration_file, {open_mode::read_only});
    EXPECT_TRUE(found.identified());
    EXPECT_EQ(found.vendor, r.vendor);
    EXPECT_EQ(found.compatibility_mode, r.mode);
  }
  // The same two fields read from a database. The vendor holds quotation marks, which have to come
  // back as single characters, without any escaping the stored text uses for them. The property
  // format is the fixture's default, which must be at least 36 for the mode to be reported.
  testing::config_database_model db;
  configuration_model cfg;
  cfg.vendor = "Фирма \"1С\"";
  cfg.compatibility_mode = 80327;
  db.records = testing::configuration_records(cfg);
  const identification base =
      identify_file(native(dir.write("1Cv8.1CD", testing::config_database(db))), input_kind::database, {open_mode::read_only});
  EXPECT_EQ(base.vendor, u"Фирма \"1С\"");
  EXPECT_EQ(base.compatibility_mode, u"8.3.27");
}

TEST(CompatibilityMode, StoredNumberNamesThePlatformVersion) {
  // Numbers from 80000 to 89999 are read in decimal places as major, minor and release: 80314 is
  // 8, 03, 14 and gives 8.3.14, while 80501 gives 8.5.1. Both ends of the range are tested
  // together with the numbers just outside it. Below the range only 2 has a version, 8.2.13;
  // negative numbers have none.
  const std::pair<int64_t, std::optional<std::u16string>> cases[] = {
      {80314, u"8.3.14"}, {80000, u"8.0.0"}, {80501, u"8.5.1"}, {89999, u"8.99.99"}, {2, u"8.2.13"},
      {0, std::nullopt},  {1, std::nullopt},  {3, std::nullopt}, {79999, std::nullopt}, {90000, std::nullopt},
      {-80314, std::nullopt},
  };
  for (const auto& [stored, text] : cases) EXPECT_EQ(compatibility_mode_text(stored), text) << stored;
}

// Extensions, external data processors and reports: each layout the readers
// know, both format families, and the answer line of each kind.
TEST(IdentifyOtherKinds, EveryLayoutAndFormatGivesTheObjectsParts) {
  struct kind_row {
    testing::container_object object;
    input_kind kind;
    bool versioned;
  };
  // Only an extension is `versioned`, that is, answers with version, vendor and compatibility
  // mode. For the other two kinds these must stay unset.
  const kind_row kinds[] = {
      {testing::container_object::extension, input_kind::configuration_extension, true},
      {testing::container_object::data_processor, input_kind::external_data_processor, false},
      {testing::container_object::report, input_kind::external_report, false},
  };
  const std::pair<file_layout, std::string> layouts[] = {
      {file_layout::classic, "classic"}, {file_layout::two_part, "two-part"}, {file_layout::wide, "wide"}};
  testing::temp_dir dir;
  for (const kind_row& k : kinds) {
    for (const auto& [layout, layout_name] : layouts) {
      // Three kinds, three layouts and two formats make 18 files.
      for (int format : {216, 99}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(k.kind)) + " " + layout_name + " " + std::to_string(format));
        testing::object_model model;
        model.kind = k.object;
        model.object.format = format;
        // The mode is set for each kind, data processors and reports included, so the check below
        // shows that it is left out of their answers and not merely absent from the model.
        model.object.compatibility_mode = 80314;
        // The file name has no extension and is the same for all cases: what is read is decided by
        // the kind passed to identify_file, not by the name.
        const auto path = dir.write("object", testing::object_file(model, layout));
        const identification found = identify_file(native(path), k.kind, {open_mode::read_only});
        EXPECT_EQ(found.layout, layout_name);
        EXPECT_EQ(found.name, kName);
        EXPECT_EQ(found.synonym, kSynonym);
        EXPECT_TRUE(found.identified());
        if (k.versioned) {
          EXPECT_EQ(found.version, kVersion);
          EXPECT_EQ(found.vendor, u"Разработчик");
          EXPECT_EQ(found.compatibility_mode, u"8.3.14");
          EXPECT_EQ(found.messages, (std::vector<report>{{Plain, kAnswer, {}}}));
        } else {
          EXPECT_FALSE(found.version || found.vendor || found.compatibility_mode);
          // Without a version the answer line is the bare synonym, with no brackets after it.
          EXPECT_EQ(found.messages, (std::vector<report>{{Plain, kSynonym, {}}}));
        }
      }
    }
  }
  // Newer platforms mark the head of a single classic container too: with no
  // part after it, the container itself is read.
  testing::object_model marked;
  // This is `compatibility`, the mark on the container, and not the `compatibility_mode` of the
  // metadata set in the loop above. The mark alone must not make the file count as two-part.
  marked.object.compatibility = 80320;
  const identification single =
      identify_file(native(dir.write("marked.erf", testing::object_file(marked))), input_kind::external_data_processor,
                    {open_mode::read_only});
  EXPECT_EQ(single.layout, "classic");
  EXPECT_TRUE(single.identified());
}

TEST(IdentifyOtherKinds, DamagedFilesGetOneReportEach) {
  using testing::container_object;
  struct row {
    std::string label;
    container_object object;
    input_kind kind;
    std::function<void(testing::object_model&, std::vector<testing::container_entry>&)> damage;
    std::vector<report> reports;
  };
  // Must equal the GUID under which the fixture stores the metadata file, since rows look the
  // entry up by this name. With another value `drop` would remove nothing and the file would stay
  // sound.
  const std::u16string guid = u"5c8d1f3a-2b7e-4d90-a6c1-3f0e9b7d2a64";
  const auto drop = [](std::vector<testing::container_entry>& files, const std::u16string& name) {
    std::erase_if(files, [&](const testing::container_entry& e) { return e.name == name; });
  };
  // Each row damages an otherwise sound set of files in one way, or reads a sound one as the wrong
  // kind. In a class mismatch the class found comes first and the expected one second. The row
  // "metadataWithoutMark" expects two reports: the undetermined encoding, then the failed parsing
  // that follows from it.
  const row rows[] = {
      {"noConfiginfo", container_object::extension, input_kind::configuration_extension,
       [&](auto&, auto& files) { drop(files, u"configinfo"); },
       {{Error, u"Ошибка получения файла configinfo расширения конфигурации", {}}}},
      {"guidNamesNoFile", container_object::extension, input_kind::configuration_extension,
       [&](auto&, auto& files) { drop(files, guid); },
       {{Error, u"Ошибка получения файла " + guid + u" расширения конфигурации", {}}}},
      {"noRoot", container_object::report, input_kind::external_report, [&](auto&, auto& files) { drop(files, u"root"); },
       {{Error, u"Ошибка получения файла root внешнего отчета", {}}}},
      {"extensionOfAReport", container_object::report, input_kind::configuration_extension,
       [](auto&, auto&) {}, {{Error, u"Ошибка получения файла configinfo расширения конфигурации", {}}}},
      {"reportAsProcessor", container_object::report, input_kind::external_data_processor, [](auto&, auto&) {},
       {{Error, u"Класс файла метаданных не соответствует виду файла",
         {{u"Класс", u"e41aff26-25cf-4bb6-b6c1-3f478a75f374"}, {u"Ожидаемый класс", u"c3831ec8-d8d5-4f93-8a22-f9bfae07327f"}}}}},
      {"extensionOfAnotherClass", container_object::extension, input_kind::configuration_extension,
       [](auto& model, auto&) { model.class_guid = "c3831ec8-d8d5-4f93-8a22-f9bfae07327f"; },
       {{Error, u"Класс файла метаданных не соответствует виду файла",
         {{u"Класс", u"c3831ec8-d8d5-4f93-8a22-f9bfae07327f"}, {u"Ожидаемый класс", u"9cd510cd-abfc-11d4-9434-004095e12fc7"}}}}},
      {"metadataWithoutMark", container_object::data_processor, input_kind::external_data_processor,
       [&](auto&, auto& files) {
         // Takes the three bytes of the UTF-8 byte-order mark off the metadata entry alone; the
         // other entries keep theirs, so reading gets as far as this file.
         for (testing::container_entry& e : files)
           if (e.name == guid) e.content.erase(e.content.begin(), e.content.begin() + 3);  // the byte-order mark
       },
       {{Error, u"Ошибка определения кодировки файла контейнера", {{u"Файл", guid}}},
        {Error, u"Ошибка разбора файла " + guid + u" внешней обработки", {}}}},
      {"noSynonym", container_object::data_processor, input_kind::external_data_processor,
       [](auto& model, auto&) { model.object.synonyms = "\"not a list\""; },
       {{Error, u"Ошибка получения синонима имени внешней обработки", {}}}},
  };
  testing::temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    testing::object_model model;
    model.kind = r.object;
    std::vector<testing::container_entry> files;
    // The damage is applied twice, because a row may change either the model or the files made
    // from it. This first call sees an empty list and lets changes to the model take effect before
    // object_files runs; the second one changes the finished entries. A new row's function must
    // therefore accept an empty list and do no harm when its change to the model is repeated.
    r.damage(model, files);
    files = testing::object_files(model);
    r.damage(model, files);
    const auto path = dir.write(r.label, testing::configuration_file(files));
    const identification found = identify_file(native(path), r.kind, {open_mode::read_only});
    EXPECT_FALSE(found.identified());
    EXPECT_EQ(found.messages, r.reports);
  }
}

// Infobase dumps: the Config folder's records read as a CONFIG table's, both
// format families and both header layouts; the reports of the records'
// identification name the folder.
TEST(IdentifyDump, ConfigFolderAnswersAsTheTableConfigDoes) {
  // `change` works on the finished records, just before the dump is written, so a row can remove
  // or damage one record while the rest stay as the fixture made them.
  const auto dump_of = [](int format, char layout, const std::function<void(std::vector<testing::stored_record>&)>& change) {
    configuration_model cfg = model_of_format(format);
    cfg.compatibility_mode = 80327;
    testing::dump_model model;
    model.layout = layout;
    model.config = testing::dump_records(cfg);
    change(model.config);
    return testing::dump_file(model);
  };
  const auto keep = [](auto&) {};
  // Returns the change itself. The name is captured by value because the string passed in may be
  // gone by the time the returned function is called.
  const auto drop = [](const std::string& name) {
    return [name](std::vector<testing::stored_record>& records) {
      std::erase_if(records, [&](const testing::stored_record& r) { return r.name == name; });
    };
  };
  struct row {
    std::string label;
    std::vector<uint8_t> bytes;
    std::string layout;
    std::vector<report> reports;  // empty: answered
  };
  testing::temp_dir dir;
  // Damage inside Config still gives layout "3", since the header has been read by then; with a
  // wrong signature the layout stays empty. Which record is missed depends on the format: the
  // format 99 row loses `metadata`, the 216 row `root`.
  const row rows[] = {
      {"format216", dump_of(216, '3', keep), "3", {}},
      {"format99", dump_of(99, '3', keep), "3", {}},
      {"layout2", dump_of(216, '2', keep), "2", {}},
      {"noRoot", dump_of(216, '3', drop("root")), "3", {{Error, u"Не найдена запись root в папке Config", {}}}},
      {"noMetadataContainer", dump_of(99, '3', drop("metadata")), "3",
       {{Error, u"Не найдена запись metadata в папке Config", {}}}},
      {"rootDoesNotInflate", dump_of(216, '3', [](auto& records) {
         for (testing::stored_record& r : records)
           if (r.name == "root") r.raw_blob = std::vector<uint8_t>{0xFF, 0xFF, 0xFF};
       }), "3", {{Error, u"Ошибка распаковки записи root в папке Config", {}}}},
      {"notADump", testing::bytes_of("1CIBDmpX and more"), "",
       {{Error, u"Файл не является выгрузкой информационной базы (сигнатура не равна \"1CIBDmpF\")",
         {{u"Файл", u"PATH"}}}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    const auto path = dir.write(r.label + ".dt", r.bytes);
    const identification found = identify_file(native(path), input_kind::infobase_dump, {open_mode::read_only});
    EXPECT_EQ(found.kind, input_kind::infobase_dump);
    EXPECT_EQ(found.layout, r.layout);
    if (r.reports.empty()) {
      EXPECT_TRUE(found.identified());
      EXPECT_EQ(found.name, kName);
      EXPECT_EQ(found.version, kVersion);
      EXPECT_EQ(found.vendor, u"Разработчик");
      EXPECT_EQ(found.compatibility_mode, u"8.3.27");
      EXPECT_EQ(found.messages, (std::vector<report>{{Plain, kAnswer, {}}}));
    } else {
      // The rows are built before any file has a path, so the one report that names its file
      // carries the word PATH, replaced here by the real path.
      std::vector<report> expected = r.reports;
      for (report& e : expected)
        for (report_parameter& p : e.parameters)
          if (p.value == u"PATH") p.value = native(path);
      EXPECT_FALSE(found.identified());
      EXPECT_EQ(found.messages, expected);
    }
    // Checked for failing dumps as well as answered ones: reading must leave the file alone either
    // way.
    EXPECT_TRUE(testing::read_file(path) == r.bytes);
  }
  // The mode is read-only, so a missing dump must end in a single report of the failed opening.
  const identification missing =
      identify_file(native(dir.path() / "absent.dt"), input_kind::infobase_dump, {open_mode::read_only});
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0].text, u"Ошибка открытия файла");
}

// Files that are not identified: how far the file was read and every report
// with its parameters split into name and value.
TEST(IdentifyFailed, DatabaseReportsCarryTheirParametersAndTheLayoutReadSoFar) {
  testing::temp_dir dir;
  std::vector<uint8_t> bytes = database_of(ver8_3_8_0, 8192);
  const uint8_t unsupported[] = {8, 3, 9, 0};
  std::copy(std::begin(unsupported), std::end(unsupported), bytes.begin() + 8);
  const auto path = dir.write("unsupported.1CD", bytes);
  const identification found = identify_file(native(path), input_kind::database, {open_mode::read_only});
  // The unsupported version is still given as the layout. The page size was written as 8192 but is
  // unset in the answer, because reading stops at the version.
  EXPECT_EQ(found.layout, "8.3.9.0");
  EXPECT_FALSE(found.page_size.has_value());
  EXPECT_FALSE(found.name || found.synonym || found.version);
  EXPECT_FALSE(found.identified());
  EXPECT_TRUE(found.error_reported());
  EXPECT_EQ(found.messages,
            (std::vector<report>{{Error, u"Неподдерживаемая версия базы 1С", {{u"Версия базы", u"8.3.9.0"}}}}));

  // A database that cannot be opened: idscout's report in the tool's mode, the
  // path and the system's reason when read-only.
  const std::u16string absent = native(dir.path() / "absent.1cd");
  // In the tool's mode the report has neither path nor reason, and the whole list is compared so
  // that none slips in.
  const identification missing = identify_file(absent, input_kind::database, {open_mode::tool});
  EXPECT_EQ(missing.layout, "");
  EXPECT_EQ(missing.messages,
            (std::vector<report>{{Error, u"Ошибка открытия файла базы (файл открыт другой программой?)", {}}}));
  const identification explained = identify_file(absent, input_kind::database, {open_mode::read_only});
  ASSERT_EQ(explained.messages.size(), 1u);
  EXPECT_EQ(explained.messages[0].text, u"Ошибка открытия файла");
  ASSERT_EQ(explained.messages[0].parameters.size(), 2u);
  EXPECT_EQ(explained.messages[0].parameters[0], (report_parameter{u"Файл", absent}));
  EXPECT_EQ(explained.messages[0].parameters[1].name, u"Причина");
  // The reason is the system's own text and varies, so only the path within it is checked.
  EXPECT_NE(explained.messages[0].parameters[1].value.find(absent), std::u16string::npos);
  // Neither of the two calls may leave a database behind, not even the one in the tool's mode.
  // Configuration files differ in this, as MissingConfigurationFileIsCreatedOnlyInToolMode shows.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent.1cd"));

  testing::config_database_model no_config;
  no_config.table_name = u"CONFIGSAVE";
  no_config.records = testing::configuration_records({});
  const identification other = identify_file(native(dir.write("save.1CD", testing::config_database(no_config))),
                                             input_kind::database, {open_mode::read_only});
  EXPECT_EQ(other.layout, "8.3.8.0");
  EXPECT_EQ(other.page_size, 8192u);
  EXPECT_EQ(other.messages, (std::vector<report>{{Error, u"Отсутствует таблица CONFIG", {}}}));
}

TEST(IdentifyFailed, FaultBecomesTheReadErrorReportAndKeepsTheLayout) {
  // Format 99 is needed because its files include an entry named `metadata`. The raw bytes put
  // there cannot be read as its content, so the reader raises a fault instead of making a report
  // of its own.
  std::vector<testing::container_entry> files = testing::configuration_files(model_of_format(99));
  for (testing::container_entry& e : files)
    if (e.name == u"metadata") e.raw_content = std::vector<uint8_t>{0x07, 0xFF, 0x00};
  testing::temp_dir dir;
  // A path holding the separator of parameter lines still splits at the name.
  const auto path = dir.write("a = b.cf", testing::configuration_file(files));
  const identification found = identify_file(native(path), input_kind::configuration_file, {open_mode::read_only});
  // The layout was found before the fault and must survive it; the guard only adds the report.
  EXPECT_EQ(found.layout, "classic");
  EXPECT_FALSE(found.identified());
  ASSERT_EQ(found.messages.size(), 1u);
  const report& failure = found.messages[0];
  EXPECT_EQ(failure.kind, Error);
  EXPECT_EQ(failure.text, u"Ошибка чтения файла");
  ASSERT_EQ(failure.parameters.size(), 2u);
  EXPECT_EQ(failure.parameters[0].name, u"Файл");
  EXPECT_EQ(failure.parameters[0].value, native(path));
  EXPECT_EQ(failure.parameters[1].name, u"Причина");
  // The wording of the reason is left open, it only has to be there. The console check below takes
  // the same text from the report.
  EXPECT_FALSE(failure.parameters[1].value.empty());

  // Replayed into a console sink, the reports print as idscout prints them.
  std::ostringstream out;
  // The sink writes UTF-8 into a string stream. Each parameter is expected on a line of its own
  // after a tab, as "name = value", with the path's own " = " left as it is.
  Messager sink(out, "UTF-8");
  replay_reports(found.messages, sink);
  EXPECT_EQ(out.str(), "<Error> Ошибка чтения файла\n\tФайл = " + path.string() + "\n\tПричина = " +
                           utf16_to_utf8(failure.parameters[1].value) + "\n");
  // Replaying an Error has to set the sink's flag, just as reporting it directly would.
  EXPECT_TRUE(sink.error_reported);
}

TEST(IdentifyFailed, PlaceholderPartAloneIsATwoPartFileWithoutItsSecondPart) {
  testing::temp_dir dir;
  const auto path =
      dir.write("stub.cf", testing::container_bytes(testing::configuration_files(testing::placeholder_configuration())));
  const identification found = identify_file(native(path), input_kind::configuration_file, {open_mode::read_only});
  EXPECT_EQ(found.layout, "two-part");
  EXPECT_FALSE(found.name || found.synonym || found.version);
  EXPECT_EQ(found.messages, (std::vector<report>{{Error, u"Ошибка получения второй части файла конфигурации",
                                                  {{u"Файл", native(path)}}}}));
}

TEST(IdentifyFailed, MissingConfigurationFileIsCreatedOnlyInToolMode) {
  testing::temp_dir dir;
  const auto absent = dir.path() / "absent.cf";
  // The order counts: the read-only call comes first, while the file is still absent. After the
  // tool's call the file exists, and the check that reading creates nothing would no longer mean
  // anything.
  const identification read_only = identify_file(native(absent), input_kind::configuration_file, {open_mode::read_only});
  EXPECT_FALSE(std::filesystem::exists(absent));
  EXPECT_EQ(read_only.layout, "");
  ASSERT_EQ(read_only.messages.size(), 1u);
  EXPECT_EQ(read_only.messages[0].text, u"Ошибка открытия файла");
  ASSERT_EQ(read_only.messages[0].parameters.size(), 2u);
  EXPECT_EQ(read_only.messages[0].parameters[0], (report_parameter{u"Файл", native(absent)}));
  EXPECT_EQ(read_only.messages[0].parameters[1].name, u"Причина");
  EXPECT_NE(read_only.messages[0].parameters[1].value.find(native(absent)), std::u16string::npos);

  const identification tool = identify_file(native(absent), input_kind::configuration_file, {open_mode::tool});
  // The tool's call leaves an empty container behind. That is a valid classic file, so the layout
  // is known and the report is about the missing `version`, not about the opening.
  EXPECT_TRUE(testing::read_file(absent) == testing::empty_container_bytes());
  EXPECT_EQ(tool.layout, "classic");
  EXPECT_EQ(tool.messages, (std::vector<report>{{Error, u"Ошибка получения файла version конфигурации", {}}}));
}

// A configuration file whose "root" is recorded as not yet stored: the tool
// writes its (empty) content back on close; the read-only mode reports the
// same and writes nothing.
std::vector<uint8_t> unstored_file() {
  // Everything but `root` is stored as usual, so the reading gets as far as that file and fails on
  // its empty content.
  std::vector<testing::container_entry> files = testing::configuration_files({});
  for (testing::container_entry& e : files)
    if (e.name == u"root") e.store_content = false;
  return testing::configuration_file(files);
}

// Both modes must give exactly these reports: no encoding can be told from empty content, and the
// parsing then fails. The modes differ only in what they leave on disk.
const std::vector<report> kUnstoredReports = {
    {Error, u"Ошибка определения кодировки файла контейнера", {{u"Файл", u"root"}}},
    {Error, u"Ошибка разбора файла root конфигурации", {}}};

#if defined(__linux__)
// The kernel's record of what was done to the files of a folder, by inotify:
// every open, and every close of a descriptor that was open for writing.
class folder_watch {
 public:
  // IN_NONBLOCK lets the loop in events() end: once the queue is empty, read fails at once instead
  // of waiting for the next event.
  explicit folder_watch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS);
  }
  ~folder_watch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ready() const { return fd_ >= 0; }
  // The union of the event masks seen so far.
  uint32_t events() {
    // The buffer is read as inotify_event structures, so it needs their alignment. It also has to
    // hold at least one event with its file name, or read would fail.
    alignas(inotify_event) char buffer[65536];
    uint32_t seen = 0;
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        seen |= event->mask;
        // An event is followed by `len` bytes of file name, padding included, so the next one
        // starts after both. Stepping by the structure's size alone would read names as events.
        p += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

 private:
  // Owned by this object and closed in the destructor; a negative value means that inotify could
  // not be started, which ready() tells.
  int fd_;
};
#endif

TEST(IdentifyReadOnly, OpensForReadingOnlyAndLeavesEveryFileAsItWas) {
  struct row {
    std::string name;
    input_kind kind;
    std::vector<uint8_t> bytes;
    bool answered;
  };
  // Failing files matter as much as answered ones: "unstored.cf" tempts the reader to write
  // content back, and an empty file to fill it with a new container.
  const row rows[] = {
      {"unstored.cf", input_kind::configuration_file, unstored_file(), false},
      {"classic.cf", input_kind::configuration_file, testing::configuration_file(model_of_format(99)), true},
      {"two-part.cf", input_kind::configuration_file,
       testing::configuration_file(configuration_model(), file_layout::two_part), true},
      {"wide.cf", input_kind::configuration_file, testing::configuration_file(configuration_model(), file_layout::wide),
       true},
      {"empty.cf", input_kind::configuration_file, {}, false},
      {"base.1CD", input_kind::database, database_of(ver8_2_14_0, 4096), true},
  };
  testing::temp_dir dir;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto path = dir.write(r.name, r.bytes);
    // The file's time is moved a year back, so that any write would set a time far from the mark,
    // however coarse the clock of the file system is.
    const auto mark = std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(path, mark);
#if defined(__linux__)
    // The watch starts after the file was written and its time changed; earlier, those steps
    // themselves would be recorded as IN_CLOSE_WRITE and IN_ATTRIB. Each row gets a new watch, so
    // writing the next row's file is not recorded either.
    folder_watch watch(dir.path());
    ASSERT_TRUE(watch.ready());
#endif
    const identification found = identify_file(native(path), r.kind, {open_mode::read_only});
    EXPECT_EQ(found.identified(), r.answered);
#if defined(__linux__)
    const uint32_t events = watch.events();
    // A close without writing proves that the watch works and the file was opened. Without this
    // check, a watch that records nothing would pass the next one.
    EXPECT_TRUE(events & IN_CLOSE_NOWRITE) << "the file was not read";
    // IN_CLOSE_WRITE is raised when a descriptor opened for writing is closed, even if nothing was
    // written, so this catches a wrong open mode that comparing bytes and times would miss.
    EXPECT_FALSE(events & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE)) << "events " << std::hex << events;
#endif
    // These two checks run on every platform, and outside Linux they are the only ones.
    EXPECT_TRUE(testing::read_file(path) == r.bytes) << "the file's bytes were changed";
    EXPECT_EQ(std::filesystem::last_write_time(path), mark) << "the file was written";
  }
}

// The check above can fail: the tool opens a configuration file for writing
// and stores what was recorded as not yet stored.
TEST(IdentifyReadOnly, ToolModeWritesBackWhatReadOnlyLeaves) {
  testing::temp_dir dir;
  const std::vector<uint8_t> bytes = unstored_file();
  const auto path = dir.write("unstored.cf", bytes);
#if defined(__linux__)
  // Started after the file is written, so the fixture's own write cannot satisfy the check for
  // IN_CLOSE_WRITE below.
  folder_watch watch(dir.path());
  ASSERT_TRUE(watch.ready());
#endif
  // Read-only goes first: it has to leave the unstored content as it is, so that the tool's call
  // still finds something to store.
  const identification read_only = identify_file(native(path), input_kind::configuration_file, {open_mode::read_only});
  EXPECT_EQ(read_only.messages, kUnstoredReports);
  EXPECT_TRUE(testing::read_file(path) == bytes);
  const identification tool = identify_file(native(path), input_kind::configuration_file, {open_mode::tool});
  EXPECT_EQ(tool.messages, kUnstoredReports);
#if defined(__linux__)
  EXPECT_TRUE(watch.events() & IN_CLOSE_WRITE);
#endif
  // The reports were the same in both modes, so the changed bytes are what tells them apart here.
  EXPECT_FALSE(testing::read_file(path) == bytes);
}

}  // namespace
}  // namespace idscout
