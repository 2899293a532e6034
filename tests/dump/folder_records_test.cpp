// The records of every folder of a dump are held to the same rules: a record
// damaged in ConfigSave, Params or ConfigCAS is refused with the report a
// record of the Config folder damaged alike gets, its folder named; in an
// inventory that report is a warning and the configuration is still told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "dump/config_folder.h"
#include "dump/dump_contents.h"
#include "frontend/identification.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::record_damage;

// A failure as one line, its position left out (it differs from folder to
// folder): the text, then " | name = value" for each other parameter.
std::string line_without_position(const failure& met) {
  std::string line = utf16_to_utf8(met.text);
  for (const failure_parameter& p : met.parameters)
    if (p.name != u"Позиция") line += " | " + utf16_to_utf8(p.name + u" = " + p.value);
  return line;
}

// A dump whose folders Config, ConfigSave, Params and ConfigCAS all hold the
// records of one configuration, the first record of `damaged` written with
// `damage`.
testing::dump_model model_with(const std::string& damaged, record_damage damage) {
  testing::configuration_model cfg;
  cfg.object_files = 2;
  testing::dump_model model;
  model.config = testing::dump_records(cfg);
  model.config_save = model.config;
  model.params = model.config;
  model.config_cas = model.config;
  model.damaged_folder = damaged;
  model.damage = damage;
  return model;
}

// What the Config folder gives back when asked for "version".
std::string config_failure(record_damage damage) {
  memory_stream file(testing::dump_file(model_with("Config", damage)));
  config_folder folder(file);
  EXPECT_TRUE(folder.open());
  const record_lookup lookup = folder.find(u"version");
  EXPECT_EQ(lookup.status, lookup_status::failed);
  if (lookup.met.size() != 1) return "no failure given back";
  EXPECT_EQ(lookup.met.all()[0].parameters.front().name, u"Позиция");
  return line_without_position(lookup.met.all()[0]);
}

// What reading the rest of the dump raises.
std::string contents_failure(const std::string& damaged, record_damage damage) {
  memory_stream file(testing::dump_file(model_with(damaged, damage)));
  try {
    read_dump_contents(file, {});
  } catch (const fault& defect) {
    EXPECT_EQ(defect.what_failed().parameters.front().name, u"Позиция");
    return line_without_position(defect.what_failed());
  }
  return "no fault";
}

// Each damage, and the report a damaged Config record gets.
struct damage_case {
  record_damage damage;
  std::string config_report;
};

const damage_case kDamages[] = {
    {record_damage::absent_field, "Ошибка разбора выгрузки. Запись папки Config не из шести полей."},
    {record_damage::seventh_field, "Ошибка разбора выгрузки. Запись папки Config не из шести полей."},
    {record_damage::size_as_text, "Ошибка разбора выгрузки. Неверное значение поля записи папки Config. | Поле = DATASIZE"},
    {record_damage::short_chunk_first,
     "Ошибка разбора выгрузки. Неверное значение поля записи папки Config. | Поле = BINARYDATA"},
    {record_damage::size_over_data, "Ошибка разбора выгрузки. Размер записи папки Config не равен длине ее данных."},
};

// `report` with the folder Config named `folder` instead.
std::string in_folder(std::string report, const std::string& folder) {
  const std::string config = "папки Config";
  report.replace(report.find(config), config.size(), "папки " + folder);
  return report;
}

TEST(FolderRecords, ADamagedRecordOfEveryFolderGetsTheReportOfAConfigRecord) {
  for (const damage_case& c : kDamages) {
    const std::string config = config_failure(c.damage);
    SCOPED_TRACE(config);
    // The size's parameter, Размер, is the same record's in every folder.
    EXPECT_EQ(config.substr(0, config.find(" | Размер")), c.config_report);
    for (const std::string folder : {"ConfigSave", "Params", "ConfigCAS"})
      EXPECT_EQ(contents_failure(folder, c.damage), in_folder(config, folder)) << folder;
  }
}

TEST(FolderRecords, SoundFoldersAreReadWhole) {
  const testing::dump_model model = model_with("", record_damage::none);
  memory_stream file(testing::dump_file(model));
  const dump_contents contents = read_dump_contents(file, {});
  const size_t records = model.config.size();
  EXPECT_EQ(contents.config_save.size(), records);
  EXPECT_EQ(contents.params.size(), records);
  ASSERT_EQ(contents.config_cas.size(), records);
  EXPECT_EQ(utf16_to_utf8(contents.config_cas[0].head.name), model.config_cas[0].name);
  EXPECT_EQ(contents.config_cas[0].data, testing::raw_deflate(model.config_cas[0].content));
}

// In an inventory, a damaged ConfigSave record (a short chunk before the
// last) is a warning in the words a Config record's gets, and the
// configuration is told all the same; the same damage in the Config folder
// is the identification's error.
TEST(FolderRecords, InAnInventoryADamagedSavedRecordIsAWarningAsAConfigRecordsIsAnError) {
  testing::temp_dir dir;
  const auto identify = [&](const std::string& damaged) {
    const std::filesystem::path path =
        dir.write(damaged + ".dt", testing::dump_file(model_with(damaged, record_damage::short_chunk_first)));
    return identify_file(utf8_to_utf16(path.string()), input_kind::infobase_dump,
                         {open_mode::read_only, inventory_reading::read});
  };
  const auto reports_of = [](const identification& found, MessageKind kind) {
    std::vector<report> of_kind;
    std::copy_if(found.messages.begin(), found.messages.end(), std::back_inserter(of_kind),
                 [&](const report& r) { return r.kind == kind; });
    return of_kind;
  };

  const identification saved = identify("ConfigSave");
  EXPECT_TRUE(saved.identified());
  EXPECT_TRUE(reports_of(saved, Error).empty());
  const std::vector<report> warnings = reports_of(saved, Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, u"Ошибка разбора выгрузки. Неверное значение поля записи папки ConfigSave.");
  ASSERT_EQ(warnings[0].parameters.size(), 2u);
  EXPECT_EQ(warnings[0].parameters[0].name, u"Позиция");
  EXPECT_EQ(warnings[0].parameters[1], (report_parameter{u"Поле", u"BINARYDATA"}));
  ASSERT_TRUE(saved.inventory);
  EXPECT_FALSE(saved.inventory->main_configuration);

  const identification running = identify("Config");
  EXPECT_FALSE(running.identified());
  const std::vector<report> errors = reports_of(running, Error);
  // The defect, then the saved configuration found with none running.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].text, u"Конфигурация сохранена, но не применена к базе данных");
  EXPECT_EQ(errors[0].text, u"Ошибка разбора выгрузки. Неверное значение поля записи папки Config.");
  ASSERT_EQ(errors[0].parameters.size(), 3u);
  EXPECT_EQ(errors[0].parameters[0].name, u"Файл");
  EXPECT_EQ(errors[0].parameters[1].name, u"Позиция");
  EXPECT_EQ(errors[0].parameters[2], (report_parameter{u"Поле", u"BINARYDATA"}));
}

}  // namespace
}  // namespace idscout
