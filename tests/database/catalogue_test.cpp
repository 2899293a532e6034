/*
 * Checks what opening a database does with its catalogue of tables: which tables are kept, in
 * which order, and what is reported on the way. A builder lays out database bytes for a given
 * version, opened_database opens them, and a recorder collects reports and progress texts. The
 * recorder is never handed to the database, so it has to be created before the open to catch what
 * is said during it. Later tests go on from the catalogue to the records of CONFIG and the packed
 * blobs they refer to, using built databases, a corpus with expected output, and randomly damaged
 * copies.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/table.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/report_recorder.h"
#include "support/table_builder.h"

namespace idscout {
namespace {

// A database of `version` whose table CONFIG holds `records` in order.
std::vector<uint8_t> config_database_of(db_ver version, uint32_t page_size,
                                        const std::vector<testing::stored_record>& records) {
  // Fields of the model that are not set here keep their defaults.
  testing::config_database_model layout;
  layout.version = version;
  layout.page_size = page_size;
  layout.records = records;
  return testing::config_database(layout);
}

using testing::catalogue_builder;
using testing::description_model;
using testing::opened_database;

// Keeps the progress texts as well as the reports.
class status_recorder : public testing::report_recorder {
 public:
  // Kept apart from the reports, so a test can demand that nothing was reported while progress
  // texts did arrive. UTF-8 lets them be compared with plain literals.
  void ReportStatus(const std::u16string& text) override { statuses.push_back(utf16_to_utf8(text)); }
  std::vector<std::string> statuses;
};

// The formats differ in layout, so most tests run over this whole list. The comparison in the
// damaged root test relies on the versions being ordered by age.
const db_ver kVersions[] = {ver8_0_3_0, ver8_0_5_0, ver8_1_0_0, ver8_2_14_0, ver8_3_8_0};

std::u16string version_label(db_ver v) { return decimal_text(int64_t{v}); }

// Lays out a catalogue whose descriptions carry `names`; CONFIG-named ones get
// a data object of their own.
std::vector<uint8_t> catalogue_of(db_ver version, const std::vector<std::u16string>& names,
                                  catalogue_builder* builder_out = nullptr) {
  // The version is used for the local builder alone. A caller that passes its own builder has
  // already fixed the version there and can set a locale, a count or a cut before the tables are
  // added.
  catalogue_builder local(version);
  catalogue_builder& builder = builder_out != nullptr ? *builder_out : local;
  for (const std::u16string& name : names) {
    // Each name gets a data object as long as two records, filled with zeros, whether or not it is
    // CONFIG. The object has to exist first, because its number goes into the description text.
    const uint32_t data =
        builder.add_object(std::vector<uint8_t>(2 * testing::record_writer(testing::config_fields(testing::config_layout::six_fields)).record_length()));
    builder.add_description(description_model{name, testing::config_fields(testing::config_layout::six_fields), {}, false, data}.text());
  }
  return builder.bytes();
}

// A table is kept when its whole name matches CONFIG in any case: "Config" stays and CONFIGSAVE
// does not. The progress text counts kept tables and not listed ones, so three names with one
// match end at 1. It appears at 0, at 10 and at the end, which gives 0, 10 and 12 for twelve
// tables.
TEST(Catalogue, KeepsTheConfigTablesInListOrderWithProgress) {
  // One list of names and what opening it must give.
  struct row {
    std::vector<std::u16string> names;
    std::vector<size_t> kept;  // positions in `names` of the tables kept
    std::vector<std::string> statuses;
  };
  const row rows[] = {
      {{u"IBVERSION", u"CONFIG", u"PARAMS"}, {1}, {"Чтение таблиц 0", "Чтение таблиц 1"}},
      {{u"config"}, {0}, {"Чтение таблиц 0", "Чтение таблиц 1"}},
      {{u"CONFIG", u"CONFIGSAVE", u"Config"}, {0, 2}, {"Чтение таблиц 0", "Чтение таблиц 2"}},
      {std::vector<std::u16string>(12, u"CONFIG"),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       {"Чтение таблиц 0", "Чтение таблиц 10", "Чтение таблиц 12"}},
  };
  for (db_ver version : kVersions) {
    for (const row& r : rows) {
      status_recorder recorder;
      opened_database file(catalogue_of(version, r.names));
      // The database belongs to `file`, so this reference is valid just as long as `file` is.
      T_1CD& db = file.db();
      const std::string label = utf16_to_utf8(version_label(version) + u" " + r.names[0]);
      ASSERT_TRUE(db.is_open()) << label;
      EXPECT_TRUE(recorder.lines().empty()) << label;
      EXPECT_EQ(recorder.statuses, r.statuses) << label;
      EXPECT_EQ(db.locale, "ru_RU") << label;
      ASSERT_EQ(db.table_count, static_cast<int32_t>(r.kept.size())) << label;
      ASSERT_EQ(db.tables.size(), r.kept.size()) << label;
      for (size_t i = 0; i < r.kept.size(); ++i) {
        // Maps the i-th kept table back to its place in the list, which proves the order as well
        // as the choice.
        EXPECT_EQ(db.tables[i]->name(), r.names[r.kept[i]]) << label;
        EXPECT_FALSE(db.tables[i]->bad()) << label;
      }
      // With several matches the pointer must refer to the last table kept, not to the first.
      EXPECT_EQ(db.table_config, db.tables.back().get()) << label;  // a later CONFIG wins
    }
  }
}

// Descriptions read in batches together (objects of their own, or blob chains
// of the root in 8.3.8.0) come back the same wherever they lie: one after
// another, spaced among other pages, or scattered in an order of their own;
// enough of them for three batches, the last one short.
TEST(Catalogue, EveryDescriptionLayoutReadsTheSameTablesInListOrder) {
  const testing::description_layout layouts[] = {testing::description_layout::packed,
                                                 testing::description_layout::spaced,
                                                 testing::description_layout::scattered};
  for (db_ver version : {ver8_0_3_0, ver8_2_14_0, ver8_3_8_0}) {
    for (testing::description_layout layout : layouts) {
      const std::string label = utf16_to_utf8(version_label(version)) + " layout " + std::to_string(static_cast<int>(layout));
      // Tables named CONFIG are kept; each names an object of its own, so
      // every description differs.
      catalogue_builder builder(version);
      builder.set_description_layout(layout);
      std::vector<std::u16string> texts;
      const size_t record = testing::record_writer(testing::config_fields(testing::config_layout::six_fields)).record_length();
      // The object number makes each description unique although the names are equal. If two
      // descriptions were swapped or read twice, the comparison of texts would show it.
      for (int i = 0; i < 1300; ++i) {
        const uint32_t data = builder.add_object(std::vector<uint8_t>(record));
        texts.push_back(description_model{u"CONFIG", testing::config_fields(testing::config_layout::six_fields), {}, false, data}.text());
        builder.add_description(texts.back());
      }
      testing::report_recorder recorder;
      opened_database file(builder.bytes());
      T_1CD& db = file.db();
      ASSERT_TRUE(db.is_open()) << label;
      EXPECT_TRUE(recorder.lines().empty()) << label;
      ASSERT_EQ(db.tables.size(), texts.size()) << label;
      // ASSERT stops at the first difference, so one shift in the order does not produce a
      // thousand messages.
      for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(db.tables[i]->description(), texts[i]) << label << " " << i;
    }
  }
}

// A database without CONFIG still opens. The lack is reported once, the table list is empty and
// the pointer is null, both for an empty catalogue and for one that lists other names, among them
// the similar CONFIGSAVE.
TEST(Catalogue, WithoutConfigTheMissingTableIsReported) {
  for (db_ver version : kVersions) {
    for (const std::vector<std::u16string>& names : {std::vector<std::u16string>{}, {u"IBVERSION", u"CONFIGSAVE"}}) {
      status_recorder recorder;
      opened_database file(catalogue_of(version, names));
      EXPECT_TRUE(file.db().is_open());
      EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Отсутствует таблица CONFIG"});
      EXPECT_EQ(recorder.statuses, std::vector<std::string>{"Чтение таблиц 0"});
      EXPECT_EQ(file.db().table_count, 0);
      EXPECT_TRUE(file.db().tables.empty());
      EXPECT_EQ(file.db().table_config, nullptr);
    }
  }
}

TEST(Catalogue, DamagedRootGivesAnEmptyOrCutCatalogue) {
  // A separate marker is needed because negative cuts are in use: -2 means two bytes before the
  // list begins.
  constexpr int64_t kEmpty = INT64_MIN;  // the root keeps no byte at all
  // One kind of damage to the root. An unset field leaves that part of the root as it was built.
  struct row {
    const char* label;
    std::optional<uint32_t> listed_count;
    std::optional<int64_t> root_cut;  // where the root ends, from the list's first entry
    int32_t kept;
  };
  // Two tables are stored in each row. A count that is too high stops at the entries really there.
  // A cut at 4 + 3 leaves one whole 4-byte entry and 3 bytes of the next, so one table remains. A
  // cut at -2 removes half of the count, and nothing can be listed.
  const row rows[] = {
      {"count past the end", 5, std::nullopt, 2},
      {"count of all ones", 0xFFFFFFFF, std::nullopt, 2},
      {"list cut inside the second entry", std::nullopt, 4 + 3, 1},
      {"root cut inside the count", std::nullopt, -2, 0},
      {"root empty", std::nullopt, kEmpty, 0},
  };
  for (db_ver version : kVersions) {
    const int64_t list_offset = version <= ver8_0_5_0 ? 12 : 36;
    for (const row& r : rows) {
      catalogue_builder builder(version);
      if (r.listed_count) builder.set_listed_count(*r.listed_count);
      // The marker must be replaced before the addition, because INT64_MIN plus the offset would
      // be a negative number and turn into a huge size.
      if (r.root_cut) builder.cut_root(static_cast<size_t>(*r.root_cut == kEmpty ? 0 : list_offset + *r.root_cut));
      status_recorder recorder;
      opened_database file(catalogue_of(version, {u"CONFIG", u"CONFIG"}, &builder));
      // The parentheses make the first addition one with a std::string. Without them two character
      // pointers would be added, which does not compile.
      const std::string label = r.label + (" " + utf16_to_utf8(version_label(version)));
      EXPECT_TRUE(file.db().is_open()) << label;
      EXPECT_EQ(file.db().table_count, r.kept) << label;
      EXPECT_EQ(recorder.statuses.back(), "Чтение таблиц " + std::to_string(r.kept)) << label;
      // A shortened list is not reported by itself. A report appears when no CONFIG is left at
      // all.
      EXPECT_EQ(recorder.lines(), r.kept == 0 ? std::vector<std::string>{"Отсутствует таблица CONFIG"}
                                              : std::vector<std::string>{})
          << label;
    }
  }
}

// Uses a locale other than the usual one and field names with an apostrophe and Ukrainian letters,
// to show that the text comes through both storage forms unchanged.
TEST(Catalogue, LocaleAndDescriptionTextsDecoded) {
  for (db_ver version : kVersions) {
    catalogue_builder builder(version);
    builder.set_locale("uk_UA");
    const uint32_t data = builder.add_object({});
    builder.add_description(
        description_model{u"CONFIG", {{u"ІМ'Я", u"NVC", false, 10, 0, true}, {u"ДАНІ", u"I"}}, {}, false, data}.text());
    status_recorder recorder;
    opened_database file(builder.bytes());
    ASSERT_NE(file.db().table_config, nullptr);
    EXPECT_EQ(file.db().locale, "uk_UA");
    ASSERT_EQ(file.db().table_config->field_count(), 2);
    EXPECT_EQ(file.db().table_config->field_by_number(0).value()->name(), u"ІМ'Я");
    EXPECT_EQ(file.db().table_config->field_by_number(1).value()->name(), u"ДАНІ");
  }
}

// The page count in the header is wrong, but reading must not be limited by it: after one report,
// CONFIG, second in the list, is still found.
TEST(Catalogue, PageCountMismatchStillReadsTheWholeCatalogue) {
  for (db_ver version : {ver8_2_14_0, ver8_3_8_0}) {
    catalogue_builder builder(version);
    // Set before the tables are added, so the wrong number has to be kept by the builder and not
    // recalculated from the pages.
    builder.file().header().page_count = 1;
    status_recorder recorder;
    opened_database file(catalogue_of(version, {u"IBVERSION", u"CONFIG"}, &builder));
    ASSERT_EQ(recorder.lines().size(), 1u);
    // Just the start is compared, because the report may continue after it.
    EXPECT_EQ(recorder.lines()[0].rfind("Длина файла в блоках и количество блоков в заголовке не равны", 0), 0u);
    EXPECT_EQ(file.db().table_count, 1);
    EXPECT_NE(file.db().table_config, nullptr);
  }
}

// Inflates a raw deflate stream whole; empty with `ok` false when it is not one.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& packed, bool* ok = nullptr) {
  // The negative window size tells zlib to expect raw deflate data without a header or checksum.
  // The cast below is needed because next_in may be declared without const; inflate does not write
  // to its input.
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<uint8_t> out;
  uint8_t piece[65536];
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  // Unpacks through a fixed buffer until the stream ends or fails. 150,000 bytes take three
  // rounds: 65,536, 65,536 and 18,928. Bytes decoded before an error stay in the result.
  while (result == Z_OK) {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    result = inflate(&z, Z_FINISH);
    out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    // With Z_FINISH, zlib returns Z_BUF_ERROR when the output buffer is full as well as when input
    // runs out. A full buffer means go on with an empty one; space left over means the input was
    // short, and the loop ends.
    if (result == Z_BUF_ERROR && z.avail_out == 0) result = Z_OK;
  }
  inflateEnd(&z);
  if (ok != nullptr) *ok = result == Z_STREAM_END;
  // A bad stream fails the calling test here, even if the caller also asked for `ok`.
  EXPECT_EQ(result, Z_STREAM_END);
  return out;
}

// Follows a record from its bytes to its unpacked content and compares each step with what was
// stored. The records include a deleted one that shares its name with a live one, a name outside
// ASCII and an empty content.
TEST(Catalogue, BuiltConfigDatabaseReadsBackThroughRecordsAndBlobs) {
  const std::vector<testing::stored_record> records = {
      {"version", testing::patterned_bytes(100, 1), true},
      {"version", std::vector<uint8_t>{'{', '1', '}'}, false},
      {"root", testing::patterned_bytes(3000, 2), false},
      {"пустой", {}, false},
  };
  for (db_ver version : kVersions) {
    for (uint32_t page_size : {4096u, 8192u}) {
      if (version != ver8_3_8_0 && page_size != 4096) continue;
      status_recorder recorder;
      opened_database file(config_database_of(version, page_size, records));
      table* config = file.db().table_config;
      ASSERT_NE(config, nullptr);
      ASSERT_EQ(config->field_count(), 7);
      // Deleted records keep their place and count, so record numbers match positions in the list
      // above.
      ASSERT_EQ(config->record_count(), records.size());
      std::vector<uint8_t> buffer(static_cast<size_t>(config->record_length()));
      for (uint32_t i = 0; i < config->record_count(); ++i) {
        ASSERT_NE(config->read_record(i, buffer.data(), testing::reported_failures()), nullptr);
        // The first byte of a record is its deletion mark, where nonzero means deleted. The record
        // can still be read in full.
        EXPECT_EQ(buffer[0] != 0, records[i].deleted);
        EXPECT_EQ(config->field_by_number(0).value()->value_presentation(buffer), utf8_to_utf16(records[i].name));
        // The size field holds the length of the unpacked content, while the blob itself is
        // packed.
        EXPECT_EQ(config->field_by_number(4).value()->value_presentation(buffer),
                  decimal_text(uint64_t{records[i].content.size()}));
        const field* binary = config->field_by_number(5).value();
        memory_stream packed;
        failures met;
        // The blob field holds two 32-bit values side by side, and both are passed on to find and
        // read the blob.
        config->read_blob(packed, load_u32(buffer.data() + binary->offset()),
                          load_u32(buffer.data() + binary->offset() + 4), blob_target::emptied, met);
        // Failures are gathered by the call and not reported by it. Passing them to the recorder
        // is what lets the check after the loop notice them.
        recorder.report(met);
        EXPECT_EQ(inflate_raw(packed.bytes()), records[i].content);
      }
      EXPECT_TRUE(recorder.lines().empty());
    }
  }
}

}  // namespace
}  // namespace idscout

namespace idscout {
namespace {

// Each database of the corpus opens with the catalogue its expected output
// implies: a missing CONFIG reported alone, or a CONFIG whose live records all
// hold blobs that read without a report and inflate, one of them named
// "version" unless the expected output says it is missing.
TEST(Catalogue, CorpusDatabasesOpenWithTheirConfigTable) {
  const std::filesystem::path corpus = testing::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  std::ifstream expected(corpus / "expected.tsv");
  std::string line;
  // The first line is skipped without being examined; the rows start at the second.
  std::getline(expected, line);
  int databases = 0;
  while (std::getline(expected, line)) {
    const std::string file = line.substr(0, line.find('\t'));
    if (file.size() < 4 || file.substr(file.size() - 4) != ".1CD") continue;
    const std::string rest = line.substr(file.size() + 1);
    // Takes the third column, the text between the first two tabs of `rest`. From
    // "0<tab>text<tab>more" the tabs at 1 and 6 give 4 characters from position 2. If there is no
    // second tab, the count becomes very large and substr stops at the end of the line.
    const std::string stdout_text = rest.substr(rest.find('\t') + 1, rest.find('\t', rest.find('\t') + 1) - rest.find('\t') - 1);
    ++databases;
    status_recorder recorder;
    std::unique_ptr<T_1CD> opened = testing::open_database_reported(utf8_to_utf16((corpus / file).string()));
    T_1CD& db = *opened;
    ASSERT_TRUE(db.is_open()) << file;
    // The expected output is kept on one line, so its line break is written as a backslash and an
    // n, and the comparison needs the doubled backslash.
    if (stdout_text == "<Error> Отсутствует таблица CONFIG\\n") {
      EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Отсутствует таблица CONFIG"}) << file;
      EXPECT_EQ(db.table_config, nullptr) << file;
      continue;
    }
    EXPECT_TRUE(recorder.lines().empty()) << file;
    table* config = db.table_config;
    ASSERT_NE(config, nullptr) << file;
    std::vector<uint8_t> record(static_cast<size_t>(config->record_length()));
    const field* binary = config->field_by_number(5).value();
    bool has_version = false;
    for (uint32_t i = 0; i < config->record_count(); ++i) {
      ASSERT_NE(config->read_record(i, record.data(), testing::reported_failures()), nullptr) << file;
      // Deleted records are read but not judged: neither their blob nor their name counts.
      if (record[0] != 0) continue;
      has_version = has_version || equal_ignore_case(config->field_by_number(0).value()->value_presentation(record), u"version");
      memory_stream packed;
      failures met;
      config->read_blob(packed, load_u32(record.data() + binary->offset()), load_u32(record.data() + binary->offset() + 4),
                        blob_target::emptied, met);
      recorder.report(met);
      bool inflated = false;
      inflate_raw(packed.bytes(), &inflated);
      EXPECT_TRUE(inflated) << file << " record " << i;
    }
    EXPECT_TRUE(recorder.lines().empty()) << file;
    // Compares both ways: a version record must exist when the output does not complain, and must
    // be absent when it does.
    EXPECT_EQ(has_version, stdout_text.find("Не найдена запись version") == std::string::npos) << file;
  }
  // Keeps the test from passing without having opened a single database, for instance when no row
  // names a .1CD file.
  EXPECT_GT(databases, 0);
}

}  // namespace
}  // namespace idscout

namespace idscout {
namespace {

// Damaged copies of a built database open and read without a crash, and no
// blob read yields more bytes than its blob file holds.
TEST(Catalogue, RandomlyDamagedDatabasesStayWithinTheirFiles) {
  const std::vector<testing::stored_record> records = {
      {"version", std::vector<uint8_t>{'{', '1', '}'}, false}, {"root", testing::patterned_bytes(3000, 2), false}};
  uint32_t state = 12345;
  // A fixed start value and unsigned arithmetic that wraps give the same damage on each run, so a
  // failing round can be repeated by its number.
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (db_ver version : {ver8_2_14_0, ver8_3_8_0}) {
    const std::vector<uint8_t> clean = config_database_of(version, 4096, records);
    // Damage lands on bytes of the objects (after the header page) that hold
    // something, where their structure lies.
    std::vector<size_t> used;
    // Starts after the 4096-byte header page and collects the positions of nonzero bytes, since a
    // change in an empty stretch would seldom touch any structure.
    for (size_t at = 4096; at < clean.size(); ++at) {
      if (clean[at] != 0) used.push_back(at);
    }
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = clean;
      // Three draws may hit the same byte or write the value already there, so a round can change
      // fewer than three bytes.
      for (int i = 0; i < 3; ++i) bytes[used[next() % used.size()]] = static_cast<uint8_t>(next() >> 8);
      status_recorder recorder;
      opened_database file(bytes);
      table* config = file.db().table_config;
      // Damage may cost the database its CONFIG table or some of its fields, which is an accepted
      // outcome. Field number 5 is used below, so at least six fields are needed.
      if (config == nullptr || config->field_count() < 6) continue;
      std::vector<uint8_t> record(static_cast<size_t>(config->record_length()));
      const field* binary = config->field_by_number(5).value();
      // Without a blob object the bound is 0, so any byte that read_blob then delivered would fail
      // the check.
      const uint64_t blob_file = config->blob_object() != nullptr ? config->blob_object()->get_length() : 0;
      // Capped at 100, because a damaged length can make the table claim far more records than
      // were stored.
      for (uint32_t i = 0; i < config->record_count() && i < 100; ++i) {
        if (config->read_record(i, record.data(), testing::reported_failures()) == nullptr) continue;
        // The text is thrown away: the call is made to show that a damaged value can be turned
        // into text without a crash.
        config->field_by_number(0).value()->value_presentation(record);
        memory_stream packed;
        failures dropped;  // damage is expected: only the bounds are checked
        config->read_blob(packed, load_u32(record.data() + binary->offset()),
                          load_u32(record.data() + binary->offset() + 4), blob_target::emptied, dropped);
        EXPECT_LE(static_cast<uint64_t>(packed.size()), blob_file) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace idscout
