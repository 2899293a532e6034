// A file database whose blob fields are declared nullable: a value then
// carries the NULL flag before its blob reference, and a NULL value is no
// blob. Every path that reads blobs of a database's records (the
// configuration's records, the saved configuration laid over them, the rows
// of the other tables) must read such a base as it reads one whose fields are
// not nullable, and take a NULL as no blob.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/identification.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/dump_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::config_database_model;
using testing::configuration_model;
using testing::stored_record;

configuration_model configuration(const std::string& version) {
  configuration_model cfg;
  cfg.version = version;
  return cfg;
}

configuration_model extension(const std::string& name) {
  configuration_model ext;
  ext.name = name;
  ext.synonyms = testing::synonym_list({{"ru", "Синоним " + name}});
  ext.version = "";
  ext.metadata_guid = "7e1f4c2a-9b3d-4e6f-8a1c-2d3e4f5a6b10";
  ext.compatibility_mode = 80327;
  ext.extension_compatibility_mode = 80314;
  ext.purpose = 0;
  return ext;
}

// A base of `version` running configuration 1.0, with 2.0 saved over it, one
// installed extension and two users.
config_database_model base_of(db_ver version) {
  config_database_model db;
  db.version = version;
  db.page_size = version == ver8_3_8_0 ? 8192 : 4096;
  db.records = testing::configuration_records(configuration("1.0"));
  db.config_save = testing::configuration_records(configuration("2.0"));
  const testing::installed_extension_fixture installed = testing::installed_extension(extension("Исправления"), 1);
  db.config_cas = installed.records;
  db.extensions = {{"Исправления", 0, installed.zipped, "", ""}};
  db.extensions_table = true;
  db.platform_required = 80313;
  db.users = {"", "Администратор"};
  return db;
}

identification scanned(const config_database_model& db) {
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write("1Cv8.1CD", testing::config_database(db));
  return identify_file(utf8_to_utf16(path.string()), input_kind::database,
                       {open_mode::read_only, inventory_reading::read});
}

// Each message of `found` as its text, then " | " and each parameter line.
std::vector<std::string> lines_of(const identification& found) {
  std::vector<std::string> lines;
  for (const report& r : found.messages) {
    std::string line = utf16_to_utf8(r.text);
    for (const report_parameter& p : r.parameters) line += " | " + utf16_to_utf8(p.name + u" = " + p.value);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(NullableBlobs, BaseReadsAsOneWhoseBlobFieldsAreNotNullable) {
  for (db_ver version : {ver8_2_14_0, ver8_3_8_0}) {
    SCOPED_TRACE(static_cast<int>(version));
    config_database_model nullable = base_of(version);
    nullable.nullable_blobs = true;
    const identification plain = scanned(base_of(version));
    const identification found = scanned(nullable);
    ASSERT_TRUE(plain.identified());
    ASSERT_TRUE(plain.inventory);
    ASSERT_EQ(plain.inventory->extensions.size(), 1u);
    ASSERT_TRUE(plain.inventory->main_configuration);
    EXPECT_EQ(found, plain) << joined(lines_of(found));
  }
}

// A NULL BINARYDATA of a configuration's record is read as a record that
// stores nothing: the record cannot be unpacked.
TEST(NullableBlobs, NullBinaryDataOfARecordIsNoBlob) {
  config_database_model db = base_of(ver8_3_8_0);
  db.nullable_blobs = true;
  for (stored_record& r : db.records)
    if (r.name == "version") r.null_blob = true;
  const identification found = scanned(db);
  EXPECT_FALSE(found.identified());
  EXPECT_EQ(lines_of(found), std::vector<std::string>{"Ошибка распаковки записи version в таблице CONFIG"});
}

// A NULL blob in a row of another table is a value that is not there.
TEST(NullableBlobs, NullBlobOfARowIsAValueNotThere) {
  config_database_model db = base_of(ver8_3_8_0);
  db.nullable_blobs = true;
  db.extensions[0].zipped.clear();  // NULL
  const identification found = scanned(db);
  EXPECT_TRUE(found.identified());
  ASSERT_TRUE(found.inventory);
  ASSERT_EQ(found.inventory->extensions.size(), 1u);
  // Named by its own column, with nothing from the zipped information.
  EXPECT_EQ(found.inventory->extensions[0],
            (installed_extension{u"Исправления", std::nullopt, std::nullopt, 0, std::nullopt}));
  EXPECT_EQ(lines_of(found), std::vector<std::string>{"Бухгалтерия предприятия (1.0)"});
}

}  // namespace
}  // namespace idscout
