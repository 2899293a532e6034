// Runs the built tool on generated configuration files and compares its exact
// output and exit code; every input is byte for byte unchanged afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/file_hold.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::configuration_file;
using testing::configuration_files;
using testing::configuration_model;
using testing::container_entry;
using testing::encoded_text;
using testing::file_layout;
using testing::metadata_files;
using testing::nested_container;
using testing::synonym_list;

// Each generated case builds a container in memory, writes it to a temporary directory, runs the
// tool on it and compares output, exit code and the file's bytes afterwards. The builders start
// from a default configuration model and change one aspect, so a wrong answer points at that
// aspect. The table stores functions rather than bytes, and the parameterized test calls them when
// it runs. Expected texts may hold {path} and a starred reason, which are resolved just before
// comparing. The separate tests at the end cover states of the disk: a missing file, a directory
// and a read-only file.
const std::string kGuid = configuration_model().metadata_guid;
// The synonym and version of the default model. Cases whose change must not affect the result
// expect this same line.
const std::string kAnswer = "Бухгалтерия предприятия (3.0.150.22)\n";

// The change works on a fresh default model, so fields it leaves alone keep their defaults and no
// case influences another.
configuration_model model_with(const std::function<void(configuration_model&)>& change) {
  configuration_model cfg;
  change(cfg);
  return cfg;
}

// The configuration's files with `change` applied to the files that lie with
// "root": at the top level for format 216, inside "metadata" for format 99.
std::vector<container_entry> files_with(int format, const std::function<void(std::vector<container_entry>&)>& change) {
  // The model's format governs the inner files and the version text must state the same number;
  // both come from the one parameter.
  configuration_model cfg;
  cfg.format = format;
  std::vector<container_entry> inner = metadata_files(cfg);
  // The change must run before the packing below: once nested_container has turned the entries
  // into bytes, they can no longer be found by name.
  change(inner);
  std::vector<container_entry> files = {{u"version", encoded_text(testing::version_text(format))}};
  // The same boundary the table tests: 99 nests the files in "metadata", 100 and above put them
  // beside "version".
  if (format < 100) {
    files.push_back({u"metadata", nested_container(inner)});
  } else {
    files.insert(files.end(), inner.begin(), inner.end());
  }
  return files;
}

// Returns a reference into the vector, so use it before adding entries, which may move them. The
// comparison is exact, so an entry renamed to another letter case is no longer found under its old
// name. A name that is not there throws instead of leaving the fixture unchanged.
container_entry& entry(std::vector<container_entry>& files, const std::u16string& name) {
  for (container_entry& e : files)
    if (e.name == name) return e;
  throw std::invalid_argument("no such fixture file");
}

// Unlike entry(), an absent name is no error here: the list simply stays as it was.
void remove_file(std::vector<container_entry>& files, const std::u16string& name) {
  std::erase_if(files, [&](const container_entry& e) { return e.name == name; });
}

// The top-level files of the default configuration with "version" holding `text`.
std::vector<uint8_t> with_version_text(const std::string& text) {
  std::vector<container_entry> files = configuration_files({});
  entry(files, u"version").content = encoded_text(text);
  return configuration_file(files);
}

// `head` with `tail` appended.
std::vector<uint8_t> followed_by(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  // The tail starts at the byte right after the head, without padding, so the head's length is the
  // offset of whatever follows it.
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// `count` bytes of varied garbage.
std::vector<uint8_t> garbage(size_t count) {
  std::vector<uint8_t> bytes(count);
  // The values run 11, 48, 85 and so on modulo 256. As 37 is odd, 256 successive bytes are all
  // different before the pattern repeats, and each run gets the same bytes.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

// The first `count` bytes of a wide container, then garbage up to `total` bytes:
// a start like a wide container header that is not one.
std::vector<uint8_t> wide_start(size_t count, size_t total) {
  // `count` must not exceed `total`, or the unsigned subtraction below wraps around. With 12 and
  // 511 the result is 12 real bytes and 499 of garbage; with 10 and 10 it is the cut header alone.
  std::vector<uint8_t> bytes = configuration_file(configuration_model{}, file_layout::wide);
  bytes.resize(count);
  std::vector<uint8_t> rest = garbage(total - count);
  return followed_by(bytes, rest);
}

// The classic placeholder part of a two-part file, which carries the compatibility mark.
std::vector<uint8_t> marked_stub() { return testing::container_bytes(configuration_files(testing::placeholder_configuration())); }

// The temporary path is known only when a case runs, so {path} stands in the text until the test
// body replaces it.
const std::string kNoSecondPart = "<Error> Ошибка получения второй части файла конфигурации\n\tФайл = {path}\n";

// One row of the table. `make` is called inside the running test, so an exception from a builder
// fails that case alone and the containers are not all held in memory at once.
struct cf_case {
  std::string label;
  std::function<std::vector<uint8_t>()> make;
  std::string output;  // a reason line "\tПричина = *" stands for any reason
  // It is 1 in every row that expects an <Error> line, even where the answer is still printed
  // after it, as in unknownValueInVersion.
  int exit_code;
  // Rows set this only to vary the letter case of the extension or the name before it.
  std::string file_name = "1Cv8.cf";
};

std::vector<cf_case> cases() {
  // Entry names are UTF-16, hence the conversion. The lambdas capture it by value because they are
  // called after this function has returned.
  const std::u16string guid = utf8_to_utf16(kGuid);
  return {
      // Both layouts and the file's own layouts.
      {"format100TopLevel", [] { return configuration_file(model_with([](auto& s) { s.format = 100; })); }, kAnswer, 0},
      {"format99NestedMetadata", [] { return configuration_file(model_with([](auto& s) { s.format = 99; })); }, kAnswer,
       0},
      {"twoPartFormat216", [] { return configuration_file(configuration_model{}, file_layout::two_part); }, kAnswer, 0},
      {"twoPartNestedMetadata",
       [] { return configuration_file(model_with([](auto& s) { s.format = 99; }), file_layout::two_part); }, kAnswer, 0},
      {"wideFromOffsetZero", [] { return configuration_file(configuration_model{}, file_layout::wide); }, kAnswer, 0},
      {"upperCaseExtension", [] { return configuration_file(configuration_model{}); }, kAnswer, 0, "1CV8.CF"},
      {"mixedCaseExtension", [] { return configuration_file(configuration_model{}); }, kAnswer, 0, "Конфигурация.Cf"},

      // Text encodings of the stored bracket texts.
      {"utf16le",
       [] { return configuration_file(model_with([](auto& s) { s.encoding = testing::text_encoding::utf16le; })); },
       kAnswer, 0},
      {"utf16be",
       [] { return configuration_file(model_with([](auto& s) { s.encoding = testing::text_encoding::utf16be; })); },
       kAnswer, 0},
      {"utf16leNested",
       [] {
         // Combines the second encoding with the nested layout, so texts taken out of "metadata"
         // are decoded too, not just those at the top level.
         return configuration_file(model_with([](auto& s) {
           s.format = 99;
           s.encoding = testing::text_encoding::utf16le;
         }));
       },
       kAnswer, 0},

      // Names in the container are found whatever their letter case; a Cyrillic
      // look-alike of "version" later in the directory is a different name.
      {"namesInAnyCase",
       [guid] {
         // The renames come before the two additions, since push_back may move the entries that
         // entry() refers to.
         std::vector<container_entry> files = configuration_files({});
         entry(files, u"version").name = u"VERSION";
         entry(files, u"root").name = u"Root";
         entry(files, guid).name = to_upper(guid);
         // Both decoys state format 99. If either were taken for "version", the tool would look
         // for "metadata" and report it missing, as in noMetadata, instead of giving the answer.
         files.push_back({u"v\u0435rsion", encoded_text(testing::version_text(99))});
         files.push_back({u"ВЕРСИЯ", encoded_text(testing::version_text(99))});
         return configuration_file(files);
       },
       kAnswer, 0},
      {"nestedNamesInAnyCase",
       [guid] {
         // The inner names have to change inside the callback, before packing, while "metadata"
         // itself is an outer entry and is renamed afterwards.
         std::vector<container_entry> files = files_with(99, [guid](auto& inner) {
           entry(inner, u"root").name = u"ROOT";
           entry(inner, guid).name = to_upper(guid);
         });
         entry(files, u"metadata").name = u"MetaData";
         return configuration_file(files);
       },
       kAnswer, 0},

      // The synonym and the version.
      {"countZeroGivesName", [] { return configuration_file(model_with([](auto& s) { s.synonyms = "{0}"; })); },
       "БухгалтерияПредприятия (3.0.150.22)\n", 0},
      {"russianPairAfterEnglish",
       [] {
         // The Russian pair stands second, so taking the first pair would print "Accounting" and
         // fail.
         return configuration_file(model_with([](auto& s) {
           s.synonyms = synonym_list({{"en", "Accounting"}, {"ru", "Бухгалтерия"}});
         }));
       },
       "Бухгалтерия (3.0.150.22)\n", 0},
      {"upperCaseRu",
       [] {
         // The same order with the language code in capitals: a case-sensitive match would find no
         // Russian pair and fall back to "Accounting".
         return configuration_file(model_with([](auto& s) {
           s.synonyms = synonym_list({{"en", "Accounting"}, {"RU", "Бухгалтерия"}});
         }));
       },
       "Бухгалтерия (3.0.150.22)\n", 0},
      {"singleEnglishPair",
       [] { return configuration_file(model_with([](auto& s) {
              s.synonyms = synonym_list({{"en", "Accounting"}});
            })); },
       "Accounting (3.0.150.22)\n", 0},
      {"noRussianTakesFirstOfTwo",
       [] {
         // With no Russian pair the order decides: "Accounting" is expected because it comes
         // first, not because it is English.
         return configuration_file(model_with([](auto& s) {
           s.synonyms = synonym_list({{"en", "Accounting"}, {"de", "Buchhaltung"}});
         }));
       },
       "Accounting (3.0.150.22)\n", 0},
      {"synonymListIsAString",
       [] { return configuration_file(model_with([](auto& s) { s.synonyms = "\"Бухгалтерия\""; })); },
       "<Error> Ошибка получения синонима имени конфигурации\n", 1},
      {"synonymCountNotANumber",
       [] { return configuration_file(model_with([](auto& s) { s.synonyms = "{\"1\",\"ru\",\"Бухгалтерия\"}"; })); },
       "<Error> Ошибка получения синонима имени конфигурации\n", 1},
      {"countAbovePairsPresent",
       [] { return configuration_file(model_with([](auto& s) { s.synonyms = "{3,\"en\",\"Accounting\"}"; })); },
       "<Error> Ошибка получения синонима имени конфигурации\n", 1},
      {"countAbovePairsPresentRussianFirst",
       [] { return configuration_file(model_with([](auto& s) { s.synonyms = "{2,\"ru\",\"Бухгалтерия\"}"; })); },
       "<Error> Ошибка получения синонима имени конфигурации\n", 1},
      {"propertyFormat15TakesChild12",
       [] {
         // 15 and 16 are the neighbouring values between which the place of the version changes.
         // The two cases use different versions, so neither answer can pass for the other.
         return configuration_file(model_with([](auto& s) {
           s.property_format = 15;
           s.version = "1.2.3.4";
         }));
       },
       "Бухгалтерия предприятия (1.2.3.4)\n", 0},
      {"propertyFormat16TakesChild15",
       [] {
         return configuration_file(model_with([](auto& s) {
           s.property_format = 16;
           s.version = "1.2.3.5";
         }));
       },
       "Бухгалтерия предприятия (1.2.3.5)\n", 0},
      {"emptyVersion", [] { return configuration_file(model_with([](auto& s) { s.version = ""; })); },
       "Бухгалтерия предприятия ()\n", 0},
      {"unknownValueInVersion", [] { return with_version_text("{\r\n{216,0,%x}\r\n}"); },
       "<Error> Ошибка формата потока. Неизвестный тип значения.\n\tЗначение = %x\n\tПуть = version\n" + kAnswer, 1},

      // Each step's report.
      {"noVersion",
       [] {
         // Absence gives a single line from the step that gets the file. A file that is present
         // but unreadable gives two, the cause and then the failed step, as in the next case.
         std::vector<container_entry> files = configuration_files({});
         remove_file(files, u"version");
         return configuration_file(files);
       },
       "<Error> Ошибка получения файла version конфигурации\n", 1},
      {"versionUnreadable", [] { return with_version_text("{\r\n{216,0}\r\n"); },
       "<Error> Ошибка формата потока. Не хватает закрывающих скобок } в конце текста разбора.\n\tПуть = version\n"
       "<Error> Ошибка разбора файла version конфигурации\n",
       1},
      {"versionWithoutMark",
       [] {
         // The text itself is valid and only its encoding mark is missing, so the failure comes
         // from detecting the encoding, before any parsing.
         std::vector<container_entry> files = configuration_files({});
         entry(files, u"version").content = encoded_text(testing::version_text(216), testing::text_encoding::unmarked);
         return configuration_file(files);
       },
       "<Error> Ошибка определения кодировки файла контейнера\n\tФайл = version\n"
       "<Error> Ошибка разбора файла version конфигурации\n",
       1},
      {"formatNumberQuoted", [] { return with_version_text("{{\"216\",0}}"); },
       "<Error> Ошибка получения версии формата конфигурации\n", 1},
      {"formatNumberMissing", [] { return with_version_text("{}"); },
       "<Error> Ошибка получения версии формата конфигурации\n", 1},
      {"noMetadata",
       [] {
         // "version" still states format 99, which sends the tool to "metadata". The removal is
         // done on the outer list because files_with would pass its callback the inner files only.
         std::vector<container_entry> files = configuration_files(model_with([](auto& s) { s.format = 99; }));
         remove_file(files, u"metadata");
         return configuration_file(files);
       },
       "<Error> Ошибка получения файла metadata конфигурации\n", 1},
      {"metadataNotAContainer",
       [] {
         // The entry exists and its content is readable text, but not a container, so the expected
         // report is about opening the file rather than getting it.
         std::vector<container_entry> files = configuration_files(model_with([](auto& s) { s.format = 99; }));
         entry(files, u"metadata").content = encoded_text(testing::root_text(kGuid));
         return configuration_file(files);
       },
       "<Error> Ошибка открытия файла metadata конфигурации\n", 1},
      {"noRoot", [] { return configuration_file(files_with(216, [](auto& f) { remove_file(f, u"root"); })); },
       "<Error> Ошибка получения файла root конфигурации\n", 1},
      {"noRootInMetadata", [] { return configuration_file(files_with(99, [](auto& f) { remove_file(f, u"root"); })); },
       "<Error> Ошибка получения файла root конфигурации\n", 1},
      {"rootUnreadable",
       [] {
         // The extra brace is the last character, and positions count from 1, so the expected
         // position equals the length of the text: 3 for "{2,", the GUID, and 3 for ",}}". A GUID
         // of 36 characters gives 42.
         return configuration_file(
             files_with(216, [](auto& f) { entry(f, u"root").content = encoded_text("{2," + kGuid + ",}}"); }));
       },
       "<Error> Ошибка формата потока. Лишняя закрывающая скобка }.\n\tПозиция = " +
           std::to_string(3 + kGuid.size() + 3) + "\n\tПуть = root\n<Error> Ошибка разбора файла root конфигурации\n",
       1},
      {"rootInMetadataWithoutMark",
       [] {
         // The cause names the file by its path inside the container, metadata\root, while the
         // line for the failed step names just root.
         return configuration_file(files_with(99, [](auto& f) {
           entry(f, u"root").content = encoded_text(testing::root_text(kGuid), testing::text_encoding::unmarked);
         }));
       },
       "<Error> Ошибка определения кодировки файла контейнера\n\tФайл = metadata\\root\n"
       "<Error> Ошибка разбора файла root конфигурации\n",
       1},
      {"rootWithoutGuid",
       [] {
         // The quotes turn the GUID into a string value. The text still parses, so there is no
         // format report, just the one about the missing name.
         return configuration_file(
             files_with(216, [](auto& f) { entry(f, u"root").content = encoded_text("{2,\"" + kGuid + "\",}"); }));
       },
       "<Error> Ошибка получения имени файла метаданных\n", 1},
      {"rootTooShort",
       [] {
         // Here the second value is absent altogether, and the report is the same as for a value
         // of the wrong type.
         return configuration_file(files_with(99, [](auto& f) { entry(f, u"root").content = encoded_text("{2}"); }));
       },
       "<Error> Ошибка получения имени файла метаданных\n", 1},
      {"metadataFileAbsent",
       [guid] { return configuration_file(files_with(216, [guid](auto& f) { remove_file(f, guid); })); },
       "<Error> Ошибка получения файла " + kGuid + " конфигурации\n", 1},
      {"metadataFileAbsentInMetadata",
       [guid] { return configuration_file(files_with(99, [guid](auto& f) { remove_file(f, guid); })); },
       "<Error> Ошибка получения файла " + kGuid + " конфигурации\n", 1},
      {"metadataFileUnreadable",
       [guid] {
         // After the closing quote of "x" a separator or a brace must come. The y found there is
         // reported both as a character and by its code, 0x79.
         return configuration_file(
             files_with(99, [guid](auto& f) { entry(f, guid).content = encoded_text("{1,\"x\"y}"); }));
       },
       "<Error> Ошибка формата потока. Ошибочный символ в режиме ожидания разделителя.\n\tСимвол = y\n"
       "\tКод символа = 0x79\n\tПуть = metadata\\" +
           kGuid + "\n<Error> Ошибка разбора файла " + kGuid + " конфигурации\n",
       1},

      // Damaged containers give a clear error, never a crash.
      {"contentChainPastTheEnd",
       [] {
         // The damage is done on the built bytes, because the builder itself writes lengths that
         // match the content. Both lengths are raised so that this single block claims 100000
         // bytes; with the data length alone, the block would still lie within the file.
         testing::built_container built = testing::build_container(configuration_files({}));
         const int64_t block = built.contents.at(0).first();  // "version"
         testing::set_block_field(built.bytes, block, testing::block_field::data_length, 100000);
         testing::set_block_field(built.bytes, block, testing::block_field::block_length, 100000);
         return built.bytes;
       },
       "<Error> Ошибка чтения содержимого файла контейнера\n\tФайл = version\n\tПричина = *\n"
       "<Error> Ошибка разбора файла version конфигурации\n",
       1},
      {"invalidDeflate",
       [guid] {
         std::vector<container_entry> files = configuration_files({});
         // raw_content puts these bytes in place of a deflated text. The low three bits of 0xFF
         // mark a final block of the reserved type 3, so inflating fails at the first block.
         entry(files, guid).raw_content = std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
         return configuration_file(files);
       },
       "<Error> Ошибка чтения содержимого файла контейнера\n\tФайл = " + kGuid + "\n\tПричина = *\n" +
           "<Error> Ошибка разбора файла " + kGuid + " конфигурации\n",
       1},
      {"nestedMetadataInvalidDeflate",
       [] {
         std::vector<container_entry> files = configuration_files(model_with([](auto& s) { s.format = 99; }));
         // 0x07 also has its low three bits set and fails the same way. The report differs from
         // the previous case: it names the file on disk, not the entry, and no line for a failed
         // step follows.
         entry(files, u"metadata").raw_content = std::vector<uint8_t>{0x07, 0xFF, 0x00};
         return configuration_file(files);
       },
       "<Error> Ошибка чтения файла\n\tФайл = {path}\n\tПричина = *\n", 1},
      // A classic file is read from its own container, whatever follows it.
      {"classicThenOneStrayByte", [] { return followed_by(configuration_file(configuration_model{}), {0x5A}); }, kAnswer,
       0},
      {"classicThen511Zeros",
       [] { return followed_by(configuration_file(configuration_model{}), std::vector<uint8_t>(511, 0)); }, kAnswer, 0},
      {"classicThenGarbage", [] { return followed_by(configuration_file(configuration_model{}), garbage(100000)); },
       kAnswer, 0},
      {"classicThenWideHeaderStart",
       [] { return followed_by(configuration_file(configuration_model{}), wide_start(12, 511)); }, kAnswer, 0},
      {"classicThenWholeWideContainer",
       [] {
         return followed_by(configuration_file(configuration_model{}),
                            configuration_file(model_with([](auto& s) { s.version = "9.9.9.9"; }), file_layout::wide));
       },
       kAnswer, 0},
      {"markBelowTwoPartPlatformsIsClassic",
       [] {
         // This mark is too low to call for a second part, so the garbage behind it is ignored.
         // Behind the placeholder's mark, garbage leads to kNoSecondPart instead, as in
         // markedStubThenGarbage.
         return followed_by(configuration_file(model_with([](auto& s) { s.compatibility = 80315; })), garbage(511));
       },
       kAnswer, 0},

      // A classic part carrying the compatibility mark needs the part that follows it.
      {"markedStubAlone", [] { return marked_stub(); }, kNoSecondPart, 1},
      {"markedStubThenGarbage", [] { return followed_by(marked_stub(), garbage(3000)); }, kNoSecondPart, 1},
      {"markedStubThenZeros", [] { return followed_by(marked_stub(), std::vector<uint8_t>(100000, 0)); }, kNoSecondPart,
       1},
      {"markedStubThenCutWideHeader", [] { return followed_by(marked_stub(), wide_start(10, 10)); }, kNoSecondPart, 1},
      {"twoPartStubThenDamagedWide",
       [] {
         std::vector<uint8_t> bytes =
             testing::container_bytes(configuration_files(testing::placeholder_configuration()));
         testing::container_options wide;
         wide.width = testing::container_width::wide;
         // The wide part is built separately so that its block offsets count from its own start;
         // they would no longer fit once the part is appended.
         testing::built_container real = testing::build_container(configuration_files({}), wide);
         // The header of the wide part stays intact, so the second part is found and the failure
         // appears only on reading "version". The length 2^40 does not fit in 32 bits, which is
         // why the shift is done on int64_t.
         for (testing::block_field field : {testing::block_field::data_length, testing::block_field::block_length})
           testing::set_block_field(real.bytes, real.contents.at(0).first(), field, int64_t{1} << 40,
                                    testing::container_width::wide);
         bytes.insert(bytes.end(), real.bytes.begin(), real.bytes.end());
         return bytes;
       },
       "<Error> Ошибка чтения содержимого файла контейнера\n\tФайл = version\n\tПричина = *\n"
       "<Error> Ошибка разбора файла version конфигурации\n",
       1},
  };
}

// `output` with the value of every reason line replaced by "*" when `expected` has such a line.
std::string masked(const std::string& output, const std::string& expected) {
  std::string result = output;
  // The output holds console bytes, so the label is converted the same way before it is searched
  // for.
  const std::string reason = testing::console_bytes("\tПричина = ");
  // Masking depends on the expected text: where no starred reason is expected, a reason line in
  // the output stays as it is and fails the comparison. The pattern stops before the newline, so
  // the lines after it are still compared in full.
  if (expected.find(reason + "*") != std::string::npos)
    result = std::regex_replace(result, std::regex(reason + "[^\n]*"), reason + "*");
  return result;
}

// GoogleTest finds this by argument-dependent lookup and shows the label in failure messages
// instead of a dump of the object's bytes.
void PrintTo(const cf_case& c, std::ostream* out) { *out << c.label; }

class ConfigurationFile : public ::testing::TestWithParam<cf_case> {};

TEST_P(ConfigurationFile, PrintsExactlyTheExpectedOutputAndLeavesTheFileUnchanged) {
  const cf_case& c = GetParam();
  testing::temp_dir dir;
  // Kept for the whole test, as the reference for the check that the file has not changed.
  const std::vector<uint8_t> bytes = c.make();
  const std::filesystem::path path = dir.write(c.file_name, bytes);
  testing::tool_result result = testing::run_tool({path.string()});
  // The path is filled in before the conversion, so it passes through the same console encoding as
  // the rest of the text.
  const std::string expected =
      testing::console_bytes(std::regex_replace(c.output, std::regex("\\{path\\}"), path.string()));
  EXPECT_EQ(masked(result.output, expected), expected);
  EXPECT_EQ(result.exit_code, c.exit_code);
  // Comparing inside EXPECT_TRUE keeps a failure message short; EXPECT_EQ would print elements of
  // both vectors.
  EXPECT_TRUE(testing::read_file(path) == bytes) << "the file was changed";
}

// The labels become test names, so each must be unique and consist of ASCII letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Generated, ConfigurationFile, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<cf_case>& info) { return info.param.label; });

TEST(ConfigurationFileOnDisk, MissingFileBecomesAnEmptyContainerAndReportsTheMissingVersion) {
  testing::temp_dir dir;
  const std::filesystem::path path = dir.path() / "absent.cf";
  testing::tool_result result = testing::run_tool({path.string()});
  EXPECT_EQ(result.output, testing::console_bytes("<Error> Ошибка получения файла version конфигурации\n"));
  EXPECT_EQ(result.exit_code, 1);
  // An assertion rather than an expectation, so the test stops here instead of reading a file that
  // was not created.
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(testing::read_file(path), testing::empty_container_bytes());
}

TEST(ConfigurationFileOnDisk, PathThatCannotBeOpenedIsReported) {
  testing::temp_dir dir;
  const std::filesystem::path path = dir.path() / "folder.cf";
  // A directory has an accepted extension but cannot be opened as a file, which gives an open
  // failure that does not depend on the user's rights.
  std::filesystem::create_directory(path);
  testing::tool_result result = testing::run_tool({path.string()});
  EXPECT_EQ(result.output, testing::console_bytes("<Error> Ошибка открытия файла\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(ConfigurationFileOnDisk, ReadOnlyFileIsIdentifiedAndUnchanged) {
  testing::temp_dir dir;
  // Two parts, so both the classic and the wide container have to be read under the restrictions.
  const std::vector<uint8_t> bytes = configuration_file(configuration_model{}, file_layout::two_part);
  const std::filesystem::path path = dir.write("readonly.cf", bytes);
  // Replaces the whole set of permissions, which removes write access for the owner as well.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Permissions do not stop the superuser; a writer's hold on the file does.
  testing::file_hold hold(path);
  // The hold lasts until the end of the test, so it covers the run of the tool and the final read.
  // Being declared after the directory object, it is released before that object is destroyed.
  testing::tool_result result = testing::run_tool({path.string()});
  EXPECT_EQ(result.output, testing::console_bytes(kAnswer));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(testing::read_file(path) == bytes);
}

}  // namespace
}  // namespace idscout
