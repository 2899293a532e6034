// The Config folder of dumps written by the fixture writer: the records the
// identification asks for, found by name as a CONFIG table answers; the
// failures of damaged and hostile dumps; and a dump of gigabytes read no
// further than its folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/zip.h"
#include "dump/config_folder.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"

namespace idscout {
namespace {

using testing::stored_record;
using testing::token_writer;

// Three object files put records in the folder that the identification does not ask for, which the
// second-walk test needs. Format 99, passed by one test, gives the older arrangement with a
// "metadata" record in place of the default 216.
testing::configuration_model small_configuration(int format = 216) {
  testing::configuration_model cfg;
  cfg.format = format;
  cfg.object_files = 3;
  return cfg;
}

// A failure as one line: its text, then " | " and "name = value" for each
// parameter.
std::string line_of(const failure& met) {
  // The cases compare this line whole, so the order of the parameters counts as well as their
  // text: a position followed by a limit gives "text | Позиция = 5 | Предел = 10".
  std::string line = utf16_to_utf8(met.text);
  for (const failure_parameter& p : met.parameters) line += " | " + utf16_to_utf8(p.name + u" = " + p.value);
  return line;
}

// A dump in memory, its folder opened and asked, with the failures given
// back kept as lines.
struct opened_dump {
  // `folder` is built over the member `file`, not over the argument, whose bytes have been moved
  // away by then.
  explicit opened_dump(std::vector<uint8_t> bytes) : file(std::move(bytes)), folder(file) {}

  bool open() {
    // A failure to open goes into the same list as those of the lookups, so a test can check with
    // one comparison that nothing else was given back.
    const outcome opened = folder.open();
    if (!opened) failures.push_back(line_of(opened.error()));
    return opened.has_value();
  }
  record_lookup find(std::u16string_view name) {
    record_lookup lookup = folder.find(name);
    // Every failure that came with the lookup is kept, repeats included; this is how the damaged
    // dumps show that a defect is given back a single time.
    for (const failure& met : lookup.met.all()) failures.push_back(line_of(met));
    return lookup;
  }

  // Must stay declared before `folder`: members are built in this order and destroyed in reverse,
  // so the stream is there for the folder's whole life.
  memory_stream file;
  config_folder folder;
  std::vector<std::string> failures;
};

// Gives empty bytes for any status but found, without touching the record, so a lookup that went
// wrong shows up as a mismatch with the expected content.
std::vector<uint8_t> content_of(const record_lookup& found) {
  std::vector<uint8_t> content;
  if (found.status == lookup_status::found) inflate_raw(found.record->data, content);
  return content;
}

// The name must be in the list. The reference points into `records`, so the vector has to outlive
// it and stay unchanged.
const stored_record& record_named(const std::vector<stored_record>& records, const std::string& name) {
  return *std::find_if(records.begin(), records.end(), [&](const stored_record& r) { return r.name == name; });
}

TEST(ConfigFolder, FindsVersionRootAndTheMainMetadataInOnePass) {
  // Asks in the order the identification does: "version", then "root", then the record that "root"
  // names. The last lies before "root" in the file, so a single pass is enough only if the reader
  // kept it while walking by.
  const testing::configuration_model cfg = small_configuration();
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  // As in most real dumps, the main metadata record comes before "root".
  const auto position = [&](const std::string& name) {
    return std::find_if(model.config.begin(), model.config.end(), [&](auto& r) { return r.name == name; }) -
           model.config.begin();
  };
  // Guards the fixture: with the metadata after "root", one pass would be enough without keeping
  // anything, and the pass count below would prove nothing.
  ASSERT_LT(position(cfg.metadata_guid), position("root"));

  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  // The layout is the character from the header, '3', not the number 3.
  EXPECT_EQ(dump.folder.layout(), '3');
  // The three lookups are held together and read afterwards, so a record given back must stay
  // valid while later ones are looked up.
  const record_lookup version = dump.find(u"version");
  const record_lookup root = dump.find(u"root");
  const record_lookup metadata = dump.find(utf8_to_utf16(cfg.metadata_guid));
  // Stops here if the record is absent, since the checks below dereference it.
  ASSERT_EQ(version.status, lookup_status::found);
  EXPECT_EQ(content_of(version), testing::encoded_text(testing::version_text(216)));
  EXPECT_EQ(content_of(root), testing::encoded_text(testing::root_text(cfg.metadata_guid)));
  EXPECT_EQ(content_of(metadata), testing::encoded_text(testing::metadata_text(cfg)));
  // The row's other fields as written.
  EXPECT_EQ(version.record->head.name, u"version");
  EXPECT_EQ(version.record->head.created, testing::kDumpTime);
  EXPECT_EQ(version.record->head.modified, testing::kDumpTime);
  EXPECT_EQ(version.record->head.attributes, 0);
  // The size field is the length of the data as stored, still deflated, not of the text that comes
  // out of it.
  EXPECT_EQ(version.record->head.size, static_cast<int64_t>(version.record->data.size()));
  EXPECT_EQ(dump.folder.passes(), 1);
  EXPECT_TRUE(dump.failures.empty());
  // Nothing after the Config folder was inflated: its rows of DataBase hold
  // no defect the reader would have met.
  EXPECT_LE(dump.folder.bytes_read(), static_cast<uint64_t>(dump.file.size()));
}

// Two pairs of records differ only in the case of their names. The first of a pair must answer
// whatever case is asked for, even when that costs a second walk.
TEST(ConfigFolder, NamesCompareIgnoringCaseAndTheFirstOfANameWins) {
  const testing::configuration_model cfg = small_configuration();
  const std::string guid = cfg.metadata_guid;
  std::string upper_guid = guid;
  // std::toupper is defined only for values of unsigned char and EOF, hence the cast before the
  // call and the one back after it.
  std::transform(upper_guid.begin(), upper_guid.end(), upper_guid.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  const std::vector<uint8_t> main_metadata = testing::encoded_text(testing::metadata_text(cfg));
  const std::vector<uint8_t> other = testing::utf8_with_bom("{1,{not the configuration}}");
  testing::dump_model model;
  model.config = {
      // A record of the main metadata's name that is not a candidate comes
      // first; the candidate after it must not answer.
      {upper_guid, other, false, std::nullopt},
      {guid, main_metadata, false, std::nullopt},
      {"Version", testing::utf8_with_bom("{{216,0}}"), false, std::nullopt},
      {"version", testing::utf8_with_bom("{{99,0}}"), false, std::nullopt},
      {"ROOT", testing::encoded_text(testing::root_text(guid)), false, std::nullopt},
  };
  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  // Tells both rules apart from their failures: an exact comparison would find no "VERSION", and
  // taking the last match would give 99 instead of 216.
  EXPECT_EQ(content_of(dump.find(u"VERSION")), testing::utf8_with_bom("{{216,0}}"));
  EXPECT_EQ(content_of(dump.find(u"root")), testing::encoded_text(testing::root_text(guid)));
  // Checked before the GUID is asked for, so that the rise to 2 below can come only from that
  // lookup.
  EXPECT_EQ(dump.folder.passes(), 1);
  const record_lookup first = dump.find(utf8_to_utf16(guid));
  ASSERT_EQ(first.status, lookup_status::found);
  // The record keeps the name as the dump spells it, upper case here, although it was asked for in
  // lower case.
  EXPECT_EQ(first.record->head.name, utf8_to_utf16(upper_guid));
  EXPECT_EQ(content_of(first), other);
  // The first record of that name was not kept on the way, so it has to be fetched again.
  // Answering from the kept candidate would leave the count at 1 and give the wrong content.
  EXPECT_EQ(dump.folder.passes(), 2);
  EXPECT_TRUE(dump.failures.empty());
}

// An object's record is not among those kept on the way, so asking for it costs one more walk;
// after that it is kept like the others.
TEST(ConfigFolder, ARecordPassedOverIsFetchedByASecondWalk) {
  const testing::configuration_model cfg = small_configuration();
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  ASSERT_EQ(dump.find(u"version").status, lookup_status::found);
  const std::string object = testing::object_guid(1);
  const record_lookup found = dump.find(utf8_to_utf16(object));
  // Compares with the content the fixture was given, so the second walk must bring back the whole
  // record and not just its name.
  EXPECT_EQ(content_of(found), record_named(model.config, object).content);
  EXPECT_EQ(dump.folder.passes(), 2);
  // Found again without a walk.
  EXPECT_EQ(dump.find(utf8_to_utf16(object)).record, found.record);
  EXPECT_EQ(dump.folder.passes(), 2);
}

// The counterpart of the record passed over: a name the folder does not hold must be settled by
// the first walk, otherwise each absent name would cost another pass through the folder.
TEST(ConfigFolder, AMissingRecordIsNotFoundWithoutASecondWalkOrAReport) {
  const testing::configuration_model cfg = small_configuration();
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  // Takes out both "root" and the record it would have named, leaving "version" and the objects,
  // so the walk for "root" has to reach the folder's end.
  std::erase_if(model.config, [&](const stored_record& r) { return r.name == "root" || r.name == cfg.metadata_guid; });
  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  EXPECT_EQ(dump.find(u"version").status, lookup_status::found);
  EXPECT_EQ(dump.find(u"root").status, lookup_status::not_found);
  EXPECT_EQ(dump.find(utf8_to_utf16(cfg.metadata_guid)).status, lookup_status::not_found);
  // A record of this name belongs to the older arrangement, so its absence from a dump of format
  // 216 is an ordinary answer and not a defect.
  EXPECT_EQ(dump.find(u"metadata").status, lookup_status::not_found);
  EXPECT_EQ(dump.folder.passes(), 1);
  EXPECT_TRUE(dump.failures.empty());
}

// With format 99 the metadata is found under the fixed name "metadata", and its content is a
// nested container rather than a text. One pass shows that this name, too, is reached without
// walking again.
TEST(ConfigFolder, TheOlderLayoutKeepsItsMetadataContainer) {
  const testing::configuration_model cfg = small_configuration(99);
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  EXPECT_EQ(content_of(dump.find(u"version")), testing::encoded_text(testing::version_text(99)));
  EXPECT_EQ(content_of(dump.find(u"metadata")),
            testing::nested_container(testing::metadata_files(cfg)));
  EXPECT_EQ(dump.folder.passes(), 1);
}

// Only the layout character differs from the usual dump; the record is found and inflated in the
// same way, still in one pass.
TEST(ConfigFolder, TheSecondLayoutReadsAlike) {
  const testing::configuration_model cfg = small_configuration();
  testing::dump_model model;
  model.layout = '2';
  model.config = testing::dump_records(cfg);
  opened_dump dump(testing::dump_file(model));
  ASSERT_TRUE(dump.open());
  EXPECT_EQ(dump.folder.layout(), '2');
  EXPECT_EQ(content_of(dump.find(utf8_to_utf16(cfg.metadata_guid))),
            testing::encoded_text(testing::metadata_text(cfg)));
  EXPECT_EQ(dump.folder.passes(), 1);
}

// A dump of gigabytes, generated as it is read: the Config folder, the other
// items, then rows that never end. The reader stops at the folder's end.
TEST(ConfigFolder, ReadsNothingPastTheFolderOfAHugeDump) {
  const testing::configuration_model cfg = small_configuration();
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  // The operand is 64 bits wide because 8 << 30, which is 8 GiB or 8589934592, does not fit a
  // 32-bit int.
  testing::endless_dump_stream file(model, int64_t{8} << 30);
  config_folder folder(file);
  ASSERT_TRUE(folder.open());
  EXPECT_EQ(folder.find(u"version").status, lookup_status::found);
  EXPECT_EQ(folder.find(u"root").status, lookup_status::found);
  EXPECT_EQ(folder.find(utf8_to_utf16(cfg.metadata_guid)).status, lookup_status::found);
  EXPECT_EQ(folder.passes(), 1);
  // The folder's own count is checked against what the stream says it handed out, so the limit
  // below rests on a figure that both sides agree on.
  EXPECT_EQ(folder.bytes_read(), file.bytes_returned());
  // The folder's compressed bytes, the piece read past them and what the
  // last inflation step asked for.
  EXPECT_LE(folder.bytes_read(), static_cast<uint64_t>(file.config_end()) + 128 * 1024);
}

// The first items of a dump, then a Config folder whose record list holds
// what `records` writes, then the Users item.
std::vector<uint8_t> dump_with_records(const std::function<void(token_writer&)>& records) {
  // Writes the tokens by hand instead of through the dump model, so that a case can hold records
  // that the model would not write.
  std::vector<uint8_t> tokens;
  token_writer w(tokens);
  w.open();
  w.text("CompatibilityMode");
  w.integer(80327);
  w.close();
  w.open();
  w.text("Folder");
  w.text("Config");
  w.open();
  // The list opens with the integer 0 and the records follow it; the Users list below and the data
  // list of a record begin in the same way.
  w.integer(0);
  records(w);
  w.close();
  w.close();
  // An item after Config gives the folder a proper end, so a defect found in a record is the
  // record's own and not that of a stream that stops.
  w.open();
  w.text("Users");
  w.open();
  w.integer(0);
  w.close();
  w.close();
  w.flush();
  return tokens;
}

// A record of the given fields, each written by a function in turn; the data
// last, as [0, chunk, ...].
void write_record(token_writer& w, const std::vector<std::function<void()>>& fields) {
  w.open();
  for (const auto& field : fields) field();
  w.close();
}

// A field with a value is the integer 1 and then the value, while an absent one is a lone 0. The
// writer is captured by reference, so the function must be called while the writer lives.
std::function<void()> present(token_writer& w, std::function<void()> value) {
  return [&w, value] {
    w.integer(1);
    value();
  };
}

// The data is plain runs of 'x', not a deflate stream: the cases built on it must fail on the
// record's shape before anything is inflated, and a run is easy to find with offset_of.
std::function<void()> data_of(token_writer& w, std::vector<size_t> chunks) {
  return [&w, chunks] {
    w.integer(1);
    w.open();
    w.integer(0);
    for (size_t length : chunks) w.bytes(std::vector<uint8_t>(length, 'x'));
    w.close();
  };
}

// A record "version" of `size` declared bytes, with data in `chunks` and
// `extra` further fields.
std::vector<uint8_t> version_record(int64_t size, std::vector<size_t> chunks, int extra = 0, bool absent = false) {
  // The six fields are the name, two times, attributes, size and data. `absent` turns the second
  // time into a lone 0 and `extra` adds fields after the data. The declared size is independent of
  // the chunks, so 300 can be set against 250 + 20.
  return dump_with_records([&](token_writer& w) {
    std::vector<std::function<void()>> fields = {
        present(w, [&w] { w.text("version"); }),
        present(w, [&w] { w.integer(testing::kDumpTime); }),
        absent ? std::function<void()>([&w] { w.integer(0); }) : present(w, [&w] { w.integer(testing::kDumpTime); }),
        present(w, [&w] { w.integer(0); }),
        present(w, [&w, size] { w.integer(size); }),
        data_of(w, chunks)};
    for (int i = 0; i < extra; ++i) fields.push_back(present(w, [&w] { w.integer(7); }));
    write_record(w, fields);
  });
}

// The offset of the first `needle` in `bytes`.
uint64_t offset_of(const std::vector<uint8_t>& bytes, std::string_view needle) {
  const auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                                 [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
  // Throws rather than returning the end, so that a change in the fixture shows as an error and
  // not as a plausible wrong position.
  if (found == bytes.end()) throw std::logic_error("no such bytes in the fixture");
  return static_cast<uint64_t>(found - bytes.begin());
}

// The bytes zlib inflates from a deflate stream cut short.
uint64_t inflatable(std::span<const uint8_t> packed) {
  z_stream z{};
  // Negative window bits make zlib expect raw deflate, with neither its header nor its checksum.
  inflateInit2(&z, -MAX_WBITS);
  // The stream is inflated by a single call, so the buffer of 4 MiB has to hold all of the output;
  // the count would stop at 4194304 otherwise.
  std::vector<uint8_t> out(size_t{1} << 22);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The result is not looked at: the input is cut short, so the end of the stream is not expected,
  // and only the number of bytes that came out matters.
  inflate(&z, Z_NO_FLUSH);
  const uint64_t inflated = z.total_out;
  inflateEnd(&z);
  return inflated;
}

// Positions count bytes of the inflated token stream, not of the file. The expected lines put this
// parameter first, before a tag, depth, size, field or limit.
std::string at(uint64_t position) { return " | Позиция = " + std::to_string(position); }

struct defect_case {
  const char* name;
  // Functions rather than ready values, so that the bytes, over a million tokens in one case, are
  // built when the case runs and not when the suite is registered.
  std::function<std::vector<uint8_t>()> file;  // the whole dump file
  std::function<std::string()> report;        // the one failure given back, as line_of writes it
};

// Without this GoogleTest would print the raw bytes of the structure as the parameter.
void PrintTo(const defect_case& c, std::ostream* out) { *out << c.name; }

class DamagedDump : public ::testing::TestWithParam<defect_case> {};

TEST_P(DamagedDump, FailsGivingTheDefectBackOnce) {
  opened_dump dump(GetParam().file());
  // Opening succeeds for every case, even when the compressed data is bad from its first byte:
  // these defects come to light only when a record is asked for.
  ASSERT_TRUE(dump.open());
  EXPECT_EQ(dump.find(u"version").status, lookup_status::failed);
  // Asked again, or for a name not met before the defect: failed, not given back again.
  EXPECT_EQ(dump.find(u"version").status, lookup_status::failed);
  EXPECT_EQ(dump.find(u"no such record").status, lookup_status::failed);
  // Comparing the whole list checks the text and the count together; three lookups must leave one
  // line.
  EXPECT_EQ(dump.failures, std::vector<std::string>{GetParam().report()});
}

// Must give the same bytes at each call: a case damages one copy and works out the expected
// position from another.
std::vector<uint8_t> sound_tokens() {
  testing::dump_model model;
  model.config = testing::dump_records(small_configuration());
  return testing::dump_tokens(model);
}

// 0x9A is the tag and 0x07 the length of "version", nine bytes in all, which is where the 9 in the
// positions below comes from. The escape ends before the 'v' because that is not a hexadecimal
// digit.
const std::string kVersionToken = "\x9A\x07version";

INSTANTIATE_TEST_SUITE_P(
    Dump, DamagedDump,
    ::testing::Values(
        defect_case{"UnknownTagInTheFolder",
                    [] {
                      std::vector<uint8_t> tokens = sound_tokens();
                      // Replaces just the tag byte of the name, so the reader meets the unknown
                      // tag at the same offset that the report is expected to give.
                      tokens[offset_of(tokens, kVersionToken)] = 0x93;
                      return testing::dump_file(tokens);
                    },
                    [] {
                      return "Ошибка разбора выгрузки. Неизвестный тег." + at(offset_of(sound_tokens(), kVersionToken)) +
                             " | Тег = 0x93";
                    }},
        defect_case{"NotDeflate",
                    [] {
                      std::vector<uint8_t> file = testing::dump_file(sound_tokens());
                      // The deflate data starts after the nine bytes of the header. The low bits
                      // of 0xFF announce a block of the reserved type, so inflation fails before
                      // giving a byte and the position is 0.
                      std::fill(file.begin() + 9, file.begin() + 20, uint8_t{0xFF});
                      return file;
                    },
                    [] { return "Ошибка распаковки выгрузки. Неверный формат сжатого потока." + at(0); }},
        defect_case{"FileCutInTheFolder",
                    [] {
                      std::vector<uint8_t> file = testing::dump_file(sound_tokens());
                      file.resize(file.size() / 2);
                      return file;
                    },
                    [] {
                      // Where the inflation stopped depends on zlib's blocks:
                      // all of the bytes inflated from the half that is left.
                      std::vector<uint8_t> file = testing::dump_file(sound_tokens());
                      // The same cut as in the damaged file; the header's nine bytes are then
                      // skipped, as they are not part of the deflate stream.
                      file.resize(file.size() / 2);
                      return "Ошибка распаковки выгрузки. Сжатый поток оборван до последнего блока." +
                             at(inflatable(std::span(file).subspan(9)));
                    }},
        defect_case{"StreamEndsInsideTheFolder",
                    [] {
                      std::vector<uint8_t> tokens = sound_tokens();
                      // The stream is now offset - 1 bytes long, so its end is met at just that
                      // position. The depth of 3 is the Folder item, its list of records and the
                      // open record.
                      tokens.resize(offset_of(tokens, kVersionToken) - 1);  // before the record's E2
                      return testing::dump_file(tokens);
                    },
                    [] {
                      // The record before it is still open.
                      return "Ошибка разбора выгрузки. Поток закончился внутри списка." +
                             at(offset_of(sound_tokens(), kVersionToken) - 1) + " | Глубина = 3";
                    }},
        defect_case{"StreamEndsInsideAChunk",
                    [] {
                      std::vector<uint8_t> tokens = sound_tokens();
                      // The chunk begins at +36 and the cut is at +40, so four bytes of it are
                      // left. The report names where the value starts, not where the bytes ran
                      // out.
                      tokens.resize(offset_of(tokens, kVersionToken) + 40);
                      return testing::dump_file(tokens);
                    },
                    [] {
                      // The version record's data chunk begins 36 bytes after its name.
                      return "Ошибка разбора выгрузки. Поток оборван внутри значения." +
                             at(offset_of(sound_tokens(), kVersionToken) + 36);
                    }},
        defect_case{"NoConfigFolder",
                    [] {
                      std::vector<uint8_t> tokens;
                      token_writer w(tokens);
                      w.open();
                      w.text("CompatibilityMode");
                      w.integer(80327);
                      w.close();
                      // "ConfigSave" begins with "Config", so the name of the folder must be
                      // compared whole and not by its beginning.
                      testing::write_folder(w, "ConfigSave", {});
                      w.flush();
                      return testing::dump_file(tokens);
                    },
                    [] { return std::string("В выгрузке нет папки Config"); }},
        defect_case{"TopLevelItemWithoutAName",
                    [] {
                      std::vector<uint8_t> tokens;
                      token_writer w(tokens);
                      w.open();
                      // The item is a list, but its first value is an integer where a name is due;
                      // the position is that of the item itself.
                      w.integer(0);
                      w.close();
                      w.flush();
                      return testing::dump_file(tokens);
                    },
                    [] { return "Ошибка разбора выгрузки. Элемент верхнего уровня не является списком с именем." + at(0); }},
        defect_case{"FolderOfNoList",
                    [] {
                      std::vector<uint8_t> tokens;
                      token_writer w(tokens);
                      w.open();
                      w.text("Folder");
                      w.text("Config");
                      // An integer stands where the list of records should open.
                      w.integer(5);
                      w.close();
                      w.flush();
                      return testing::dump_file(tokens);
                    },
                    [] { return "Ошибка разбора выгрузки. Папка Config не является списком записей." + at(16); }},
        defect_case{"RecordWithAnAbsentField",
                    [] { return testing::dump_file(version_record(3, {3}, 0, true)); },
                    [] {
                      // The name takes 9 bytes and the first time 10, so the report points 19
                      // bytes on, at the absent field itself.
                      const std::vector<uint8_t> tokens = version_record(3, {3}, 0, true);
                      return "Ошибка разбора выгрузки. Запись папки Config не из шести полей." +
                             at(offset_of(tokens, kVersionToken) + 9 + 10);
                    }},
        defect_case{"RecordOfSevenFields",
                    [] { return testing::dump_file(version_record(3, {3}, 1)); },
                    [] {
                      // The three 'x' are the whole data, and the report points right after them,
                      // where the record should have ended.
                      const std::vector<uint8_t> tokens = version_record(3, {3}, 1);
                      return "Ошибка разбора выгрузки. Запись папки Config не из шести полей." +
                             at(offset_of(tokens, "xxx") + 3);
                    }},
        defect_case{"DataLongerThanItsSize",
                    [] { return testing::dump_file(version_record(300, {250, 251})); },
                    [] {
                      // After the first chunk 300 - 250 = 50 bytes are due, so the second, of 251,
                      // is refused where it begins.
                      const std::vector<uint8_t> tokens = version_record(300, {250, 251});
                      return "Ошибка разбора выгрузки. Размер записи папки Config не равен длине ее данных." +
                             at(offset_of(tokens, std::string(250, 'x')) + 250) + " | Размер = 300";
                    }},
        defect_case{"DataShorterThanItsSize",
                    [] { return testing::dump_file(version_record(300, {250, 20})); },
                    [] {
                      // The chunks give 250 + 20 = 270 of 300 bytes, known only once the list
                      // ends: past the second chunk's token, 2 + 20 = 22 bytes long.
                      const std::vector<uint8_t> tokens = version_record(300, {250, 20});
                      return "Ошибка разбора выгрузки. Размер записи папки Config не равен длине ее данных." +
                             at(offset_of(tokens, std::string(250, 'x')) + 250 + 22) + " | Размер = 300";
                    }},
        defect_case{"ShortChunkBeforeTheLast",
                    [] { return testing::dump_file(version_record(300, {50, 250})); },
                    [] {
                      // The lengths do add up, 50 + 250 = 300; it is the split that is wrong. A
                      // short chunk may be the last, so the defect shows only where another one
                      // follows.
                      const std::vector<uint8_t> tokens = version_record(300, {50, 250});
                      return "Ошибка разбора выгрузки. Неверное значение поля записи папки Config." +
                             at(offset_of(tokens, std::string(50, 'x')) + 50) + " | Поле = BINARYDATA";
                    }},
        defect_case{"RecordOverTheLimit",
                    [] { return testing::dump_file(version_record(int64_t{1} << 40, {250})); },
                    [] {
                      // The declared size, 2^40, is over the limit of 2^28 and is refused at its
                      // own token, 32 bytes after the name's start, before any data is read.
                      const std::vector<uint8_t> tokens = version_record(int64_t{1} << 40, {250});
                      // The size's token: after the name (9 bytes), two times, attributes and marks.
                      return "Ошибка разбора выгрузки. Слишком большая запись папки Config." +
                             at(offset_of(tokens, kVersionToken) + 9 + 10 + 10 + 2 + 1) + " | Предел = 268435456";
                    }},
        defect_case{"FolderStartsTooLate",
                    [] {
                      std::vector<uint8_t> tokens;
                      token_writer w(tokens);
                      w.open();
                      w.text("CompatibilityMode");
                      // Each integer takes at least a byte, so 1100000 of them pass the limit of
                      // 1048576 while still inside the first item.
                      for (int i = 0; i < 1100000; ++i) w.integer(0);
                      w.close();
                      w.flush();
                      return testing::dump_file(tokens);
                    },
                    [] {
                      // The report comes at the first position over the limit, 1048577.
                      return "Ошибка разбора выгрузки. Папка Config не начинается в допустимых пределах." +
                             at((1 << 20) + 1) + " | Предел = 1048576";
                    }}),
    [](const ::testing::TestParamInfo<defect_case>& info) { return std::string(info.param.name); });

// Holds ready values, unlike the damaged dumps: the files are small and the expected lines need no
// computed position.
struct header_case {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string report;
};

void PrintTo(const header_case& c, std::ostream* out) { *out << c.name; }

class DumpHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(DumpHeader, IsRefusedWithItsReport) {
  opened_dump dump(GetParam().bytes);
  EXPECT_FALSE(dump.open());
  // A refused header leaves the layout at 0, even when the byte was a readable '4'. The lookup
  // after it fails too but gives back nothing new, so the list still holds the one failure of
  // opening.
  EXPECT_EQ(dump.folder.layout(), 0);
  EXPECT_EQ(dump.find(u"version").status, lookup_status::failed);
  EXPECT_EQ(dump.failures, std::vector<std::string>{GetParam().report});
}

// Only the leading bytes are overwritten and the rest stays a sound dump, so the refusal can come
// from the header alone. "1CIBDmpF4" changes just the ninth byte, the layout.
std::vector<uint8_t> with_header(std::string_view header) {
  std::vector<uint8_t> bytes = testing::dump_file(sound_tokens());
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

// Also expected for a file too short to hold the header and for an empty one. Unlike the names of
// records, the signature is compared with regard to case.
const std::string kNotDump = "Файл не является выгрузкой информационной базы (сигнатура не равна \"1CIBDmpF\")";

// The version is reported readably for both kinds of byte: the character '4' gives 4 and the byte
// 0x01 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpHeader,
    ::testing::Values(header_case{"OtherSignature", with_header("1CIBDmpX3"), kNotDump},
                      header_case{"LowerCaseSignature", with_header("1cibdmpf3"), kNotDump},
                      header_case{"ShorterThanTheHeader", testing::bytes_of("1CIBDmp"), kNotDump},
                      header_case{"EmptyFile", {}, kNotDump},
                      header_case{"LayoutFour", with_header("1CIBDmpF4"),
                                  "Неподдерживаемая версия формата выгрузки информационной базы | "
                                  "Версия = 4"},
                      header_case{"LayoutNotADigit", with_header("1CIBDmpF\x01"),
                                  "Неподдерживаемая версия формата выгрузки информационной базы | "
                                  "Версия = 1"}),
    [](const ::testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace idscout
