// What idscout-scan reads inside a base besides its configuration, from
// databases and dumps the fixture writers make alike: the saved main
// configuration laid over the database configuration, a configuration saved
// and never applied, installed extensions (one with a broken chain, the older
// table layout), the platform required, users, locale and infobase ID, and
// damage in those tables, which adds warnings and changes nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "frontend/identification.h"
#include "platform/text.h"
#include "support/base_contents.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"
#include "support/infobase_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::configuration_model;
using testing::stored_record;

// Only the name, synonym and version are set here, so two models made by this function differ in
// nothing but the version. The test of saved configurations relies on it: its saved and running
// models share one metadata GUID, which lets the saved metadata record stand over the running one.
configuration_model base_configuration(const std::string& version) {
  configuration_model cfg;
  cfg.name = "Магазин";
  cfg.synonyms = testing::synonym_list({{"ru", "Магазин у дома"}});
  cfg.version = version;
  return cfg;
}

// The GUID text stops ten digits into its last group, and 10 + purpose supplies the other two:
// purpose 0 ends in 10, purpose 2 in 12. Extensions of different purposes thus get different
// metadata records within one base, while two of the same purpose would share a GUID. The two
// compatibility modes differ, so a test can tell which one was reported: 80314 comes out as
// 8.3.14.
configuration_model extension_model(const std::string& name, int purpose) {
  configuration_model ext;
  ext.name = name;
  ext.synonyms = testing::synonym_list({{"ru", "Синоним " + name}});
  ext.version = "";
  ext.metadata_guid = "7e1f4c2a-9b3d-4e6f-8a1c-2d3e4f5a6b" + std::to_string(10 + purpose);
  ext.compatibility_mode = 80327;
  ext.extension_compatibility_mode = 80314;
  ext.purpose = purpose;
  return ext;
}

// The records named `names` of a configuration's records.
std::vector<stored_record> named(const std::vector<stored_record>& records, std::vector<std::string> names) {
  // The result keeps the order of `records`, not that of `names`. A name that matches no record is
  // passed over silently, so a misspelled one shows only as a smaller count of saved records.
  std::vector<stored_record> out;
  for (const stored_record& r : records)
    for (const std::string& n : names)
      if (r.name == n) out.push_back(r);
  return out;
}

stored_record text_record(const std::string& name, const std::string& text) {
  return {name, testing::utf8_with_bom(text), false, std::nullopt};
}

using testing::base_contents;

// The required platform is fixed at 80313 for every database built here, and FactsOfTheBase
// expects it back as 8.3.13. The extensions table is asked for even when a test lists no
// extensions.
std::vector<uint8_t> database_of(const base_contents& base) {
  testing::config_database_model db;
  db.records = base.config;
  db.config_save = base.config_save;
  db.config_cas = base.config_cas;
  db.extensions = base.extensions;
  db.extensions_table = true;
  db.older_extension_layout = base.older_extension_layout;
  db.platform_required = 80313;
  db.users = base.users;
  db.params = base.params;
  return testing::config_database(db);
}

// A dump model is given neither the required platform nor the older extension layout. This is why
// FactsOfTheBase expects no platform from a dump, and why setting older_extension_layout in a base
// has no effect on this path.
std::vector<uint8_t> dump_of(const base_contents& base) {
  testing::dump_model dump;
  dump.config = base.config;
  dump.config_save = base.config_save;
  dump.config_cas = base.config_cas;
  dump.extensions = base.extensions;
  dump.users = base.users;
  dump.params = base.params;
  return testing::dump_file(dump);
}

// Only a database or a dump may come here, since whatever is not a database is written as base.dt.
// The temporary folder goes away on return, so the tests can look only at what the result itself
// holds.
identification scanned(const std::vector<uint8_t>& bytes, input_kind kind) {
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write(kind == input_kind::database ? "1Cv8.1CD" : "base.dt", bytes);
  return identify_file(utf8_to_utf16(path.string()), kind, {open_mode::read_only, inventory_reading::read});
}

// Keeps the order in which the reports were made; the extension test depends on it when it looks
// at the last warning.
std::vector<std::u16string> warnings_of(const identification& found) {
  std::vector<std::u16string> texts;
  for (const report& r : found.messages)
    if (r.kind == Warning) texts.push_back(r.text);
  return texts;
}

// Every case runs on a file database, a dump and, where the build reads
// them, a server infobase (tests/server), each written by its own writer.
class BaseInventory : public ::testing::TestWithParam<input_kind> {
 protected:
  // A registered writer may be unable to work in this environment, and then says why. GTEST_SKIP
  // returns from SetUp, and GoogleTest does not run the body of a test skipped there, so the case
  // counts as skipped and not as failed.
  void SetUp() override {
    const auto writer = testing::base_writers().find(GetParam());
    if (writer == testing::base_writers().end()) return;
    if (const std::string why = writer->second.unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  // A registered writer takes precedence and handles both making and scanning the base. Without
  // one, the bytes are built here and read from a temporary file. A new kind therefore needs a
  // writer, or its base would be written as a dump.
  identification scan(const base_contents& base) const {
    const auto writer = testing::base_writers().find(GetParam());
    if (writer != testing::base_writers().end()) return writer->second.scan(base);
    return scanned(GetParam() == input_kind::database ? database_of(base) : dump_of(base), GetParam());
  }
  bool database() const { return GetParam() == input_kind::database; }
  bool server() const { return GetParam() == input_kind::server_infobase; }
};

// GoogleTest calls this while it registers the parameterized tests, so a writer has to be in place
// by then to get its cases. The first two kinds are listed without a look at the writers; a writer
// registered for either of them would list that kind twice.
std::vector<input_kind> inventory_kinds() {
  std::vector<input_kind> kinds = {input_kind::database, input_kind::infobase_dump};
  for (const auto& [kind, writer] : testing::base_writers()) kinds.push_back(kind);
  return kinds;
}

TEST_P(BaseInventory, SavedConfigurationIsReadThroughItsRecordsOverTheRunningOnes) {
  const configuration_model running = base_configuration("1.0.5.4");
  const configuration_model saved = base_configuration("1.0.5.5");
  const std::vector<stored_record> saved_records = testing::configuration_records(saved);
  base_contents base;
  base.config = testing::configuration_records(running);
  // These three records and `versions` below make the 4 that saved_records must count.
  base.config_save = named(saved_records, {"version", "root", saved.metadata_guid});
  base.config_save.push_back(text_record("versions", "{1,1,\"\",0f3c2e1a-9b8d-4c7e-a6f5-1e2d3c4b5a69}"));

  // The version changed: the main configuration differs from the running one.
  identification found = scan(base);
  EXPECT_TRUE(found.identified());
  EXPECT_EQ(found.version, u"1.0.5.4");
  ASSERT_TRUE(found.inventory && found.inventory->main_configuration);
  EXPECT_EQ(found.inventory->main_configuration->version, u"1.0.5.5");
  EXPECT_EQ(found.inventory->main_configuration->synonym, u"Магазин у дома");
  EXPECT_EQ(found.inventory->saved_records, 4u);
  // The test sets no time in `base`, so the expected value is the one each kind's writer gives its
  // records.
  EXPECT_EQ(found.inventory->saved_at, server()     ? utf8_to_utf16(testing::kInfobaseSavedAt)
                                       : database() ? u"2019-04-17T10:21:02"
                                                    : u"2025-04-18T00:32:48");
  EXPECT_TRUE(warnings_of(found).empty());

  // Only an object file changed: the metadata comes from the running records.
  base.config_save = named(saved_records, {"version", "root", testing::object_guid(0)});
  found = scan(base);
  ASSERT_TRUE(found.inventory && found.inventory->main_configuration);
  EXPECT_EQ(found.inventory->main_configuration->version, u"1.0.5.4");
  EXPECT_EQ(found.inventory->saved_records, 3u);

  // Nothing saved: no main configuration.
  base.config_save.clear();
  found = scan(base);
  ASSERT_TRUE(found.inventory);
  EXPECT_FALSE(found.inventory->main_configuration);
  EXPECT_EQ(found.inventory->saved_records, 0u);
}

TEST_P(BaseInventory, ConfigurationNeverAppliedIsOneReportNamingTheMainConfiguration) {
  base_contents base;
  // CONFIG stays empty, so there are no running records to lay the saved ones over: all of the
  // main configuration has to come from config_save.
  base.config_save = testing::configuration_records(base_configuration("2.1"));
  const identification found = scan(base);
  EXPECT_FALSE(found.identified());
  // The count matters, because reading an empty CONFIG must not add reports of its own. The
  // inventory is filled even though the base is not identified.
  ASSERT_EQ(found.messages.size(), 1u);
  EXPECT_EQ(found.messages[0].kind, Error);
  EXPECT_EQ(found.messages[0].text, u"Конфигурация сохранена, но не применена к базе данных");
  EXPECT_EQ(found.messages[0].parameters, (std::vector<report_parameter>{{u"Основная конфигурация", u"Магазин у дома (2.1)"}}));
  ASSERT_TRUE(found.inventory && found.inventory->main_configuration);
  EXPECT_EQ(found.inventory->main_configuration->version, u"2.1");
}

TEST_P(BaseInventory, ExtensionsAreFollowedToTheirMetadataAndABrokenChainIsAWarningNamingIt) {
  base_contents base;
  base.config = testing::configuration_records(base_configuration("1.0"));
  // Purposes 0 and 2 give the two extensions different metadata GUIDs (see extension_model), so
  // the records of the sound one cannot complete the chain of the broken one.
  const testing::installed_extension_fixture sound = testing::installed_extension(extension_model("Исправления", 0), 1);
  const testing::installed_extension_fixture broken = testing::installed_extension(extension_model("Отчеты", 2), 2);
  base.config_cas = sound.records;
  // The broken one's manifest is there, its main metadata record is not.
  base.config_cas.push_back(broken.records.front());
  // The third one's zipped information is no token stream at all.
  base.extensions = {{"Отчеты", 2, broken.zipped, "", ""},
                     {"Исправления", 0, sound.zipped, "", ""},
                     {"Мусор", 1, {0x43, 0xFF, 0x13}, "", ""}};

  const identification found = scan(base);
  EXPECT_TRUE(found.identified());
  EXPECT_EQ(found.version, u"1.0");
  ASSERT_TRUE(found.inventory);
  // Extensions come back in the order of the rows, and a damaged one stays in the list. Its name
  // and purpose are still known, while the synonym, which needs the chain, is unset.
  ASSERT_EQ(found.inventory->extensions.size(), 3u);
  const installed_extension& first = found.inventory->extensions[0];
  EXPECT_EQ(first.name, u"Отчеты");
  EXPECT_EQ(first.purpose, 2);
  EXPECT_FALSE(first.synonym);
  const installed_extension& second = found.inventory->extensions[1];
  // An empty version was read and is a value, so it is u"" here and not nullopt as in the third
  // extension.
  EXPECT_EQ(second, (installed_extension{u"Исправления", u"Синоним Исправления", u"", 0, u"8.3.14"}));
  EXPECT_EQ(found.inventory->extensions[2], (installed_extension{u"Мусор", std::nullopt, std::nullopt, 1, std::nullopt}));
  const std::vector<std::u16string> warnings = warnings_of(found);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), u"Расширение прочитано не полностью: Отчеты"), warnings.end());
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), u"Ошибка разбора сведений о расширении"), warnings.end());
  // The last row is the damaged one, so its warning closes the list. For it the parsing warning is
  // not enough: the one naming the extension must follow.
  EXPECT_EQ(warnings.back(), u"Расширение прочитано не полностью: Мусор");
  for (const report& r : found.messages) EXPECT_NE(r.kind, Error) << utf16_to_utf8(r.text);
}

TEST_P(BaseInventory, FactsOfTheBase) {
  base_contents base;
  base.config = testing::configuration_records(base_configuration("1.0"));
  // The user with the empty name is not counted, so three entries give 2.
  base.users = {"", "Иванов", "Петров"};
  // Both facts are the first element of their record: the locale in locale.inf and the infobase ID
  // in log.inf.
  base.params = {text_record("locale.inf", "{\"uk_UA\",0}"),
                 text_record("log.inf", "{cfbe17c0-1d5b-4008-8564-551d9a3788ba,1,\"x\"}")};
  const identification found = scan(base);
  ASSERT_TRUE(found.inventory);
  EXPECT_EQ(found.inventory->users, 2);
  EXPECT_EQ(found.inventory->locale, u"uk_UA");
  EXPECT_EQ(found.inventory->infobase_id, u"cfbe17c0-1d5b-4008-8564-551d9a3788ba");
  EXPECT_EQ(found.inventory->platform_required,
            database() || server() ? std::optional<std::u16string>(u"8.3.13") : std::nullopt);
  EXPECT_TRUE(found.inventory->extensions.empty());
  EXPECT_TRUE(warnings_of(found).empty());
}

TEST_P(BaseInventory, DamageBesidesConfigIsAWarningAndChangesNothingElse) {
  base_contents base;
  base.config = testing::configuration_records(base_configuration("1.0"));
  // One damaged record serves twice, as locale.inf among the parameters and, renamed, as the saved
  // `version`. Only the facts that depend on these records may go unset: the locale and the main
  // configuration.
  stored_record garbage{"locale.inf", {}, false, std::vector<uint8_t>{0x07, 0xFF, 0x00, 0x13}};
  base.params = {garbage};
  base.config_save = {garbage};
  base.config_save[0].name = "version";
  const identification found = scan(base);
  EXPECT_TRUE(found.identified());
  EXPECT_EQ(found.version, u"1.0");
  ASSERT_TRUE(found.inventory);
  EXPECT_FALSE(found.inventory->locale);
  EXPECT_FALSE(found.inventory->main_configuration);
  EXPECT_FALSE(warnings_of(found).empty());
  for (const report& r : found.messages) EXPECT_NE(r.kind, Error) << utf16_to_utf8(r.text);
}

// GoogleTest demands unique names within a suite. Every kind other than the first two is named
// Server, so a further kind would need a name of its own here.
INSTANTIATE_TEST_SUITE_P(EveryKind, BaseInventory, ::testing::ValuesIn(inventory_kinds()),
                         [](const ::testing::TestParamInfo<input_kind>& info) {
                           return info.param == input_kind::database        ? "Database"
                                  : info.param == input_kind::infobase_dump ? "Dump"
                                                                            : "Server";
                         });

// The older _EXTENSIONSINFO layout names synonym and version in columns of its
// own and has no zipped information to follow.
TEST(BaseInventoryOlderLayout, ExtensionIsTakenFromItsColumns) {
  base_contents base;
  base.config = testing::configuration_records(base_configuration("1.0"));
  // The row is given purpose 1, yet no purpose is expected back from this layout. Only database_of
  // passes the layout flag on, so the case stands outside the parameterized suite.
  base.extensions = {{"Старое", 1, {}, "Старое расширение", "1.2"}};
  base.older_extension_layout = true;
  const identification found = scanned(database_of(base), input_kind::database);
  ASSERT_TRUE(found.inventory);
  ASSERT_EQ(found.inventory->extensions.size(), 1u);
  EXPECT_EQ(found.inventory->extensions[0].name, u"Старое");
  EXPECT_EQ(found.inventory->extensions[0].synonym, u"Старое расширение");
  EXPECT_EQ(found.inventory->extensions[0].version, u"1.2");
  EXPECT_FALSE(found.inventory->extensions[0].purpose);
}

// A configuration extension file tells its purpose; a file of format 50 has none.
TEST(ExtensionPurpose, ReadFromItsProperties) {
  // Here -1 means a file without a purpose, expected as nullopt and so kept apart from a stored 0.
  // The inventory is requested in the call and must still be unset, since an extension file is not
  // a base.
  for (const int purpose : {0, 1, 2, -1}) {
    testing::object_model model;
    model.kind = testing::container_object::extension;
    model.object.purpose = purpose;
    testing::temp_dir dir;
    const std::filesystem::path path = dir.write("ext.cfe", testing::object_file(model));
    const identification found =
        identify_file(utf8_to_utf16(path.string()), input_kind::configuration_extension, {open_mode::read_only, inventory_reading::read});
    EXPECT_TRUE(found.identified());
    EXPECT_EQ(found.purpose, purpose < 0 ? std::nullopt : std::optional<int32_t>(purpose)) << purpose;
    EXPECT_FALSE(found.inventory);
  }
}

}  // namespace
}  // namespace idscout
