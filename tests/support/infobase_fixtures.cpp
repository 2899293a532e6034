#include "support/infobase_fixtures.h"

#include <algorithm>

#include "support/dump_builder.h"

namespace idscout::testing {

std::vector<infobase_row> configuration_rows(const configuration_model& cfg, size_t part_size) {
  return infobase_rows(configuration_records(cfg), part_size);
}

infobase_model infobase_with_saved_configuration(size_t part_size) {
  configuration_model saved;
  saved.version = "3.0.150.23";
  infobase_model base = infobase_of(configuration_rows({}, part_size));
  base.config_save = configuration_rows(saved, part_size);
  std::erase_if(base.config_save, [&](const infobase_row& row) {
    return row.name != "version" && row.name != "root" && row.name != saved.metadata_guid;
  });
  return base;
}

infobase_model infobase_with_extension(size_t part_size) {
  configuration_model extension;
  extension.name = "Исправления";
  extension.synonyms = synonym_list({{"ru", "Исправления"}});
  extension.version = "";
  extension.metadata_guid = "7e1f4c2a-9b3d-4e6f-8a1c-2d3e4f5a6b10";
  extension.purpose = 0;
  const installed_extension_fixture installed = installed_extension(extension, 1);
  infobase_model base = infobase_of(configuration_rows({}, part_size));
  base.config_cas = infobase_rows(installed.records);
  base.extensions = {{"Исправления", 0, installed.zipped, "", ""}};
  return base;
}

std::string first_report(const nlohmann::json& record) {
  if (record["reports"].empty()) return {};
  return record["reports"][0]["text"].get<std::string>();
}

std::vector<std::string> infobase_record_differences(const std::vector<nlohmann::json>& records,
                                                     const std::vector<expected_infobase_record>& expected) {
  std::vector<std::string> differences;
  if (records.size() != expected.size()) {
    differences.push_back(std::to_string(records.size()) + " records, " + std::to_string(expected.size()) +
                          " expected");
    return differences;
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    const nlohmann::json& record = records[i];
    const expected_infobase_record& want = expected[i];
    const auto differ = [&](const std::string& what) {
      differences.push_back(want.database + ": " + what + " in " + record.dump());
    };
    if (record["kind"] != "server_infobase") differ("kind");
    if (record["layout"] != "PostgreSQL") differ("layout");
    if (record["status"] != want.status) differ("status, not " + want.status);
    if (!record["path"].is_string() ||
        record["path"].get<std::string>().find("dbname=" + want.database) == std::string::npos) {
      differ("path");
    }
    if (want.status == "identified") {
      if (record["synonym"] != want.synonym_or_report) differ("synonym, not " + want.synonym_or_report);
      if (!record["reports"].empty()) differ("reports");
    } else if (first_report(record).rfind(want.synonym_or_report, 0) != 0) {
      differ("first report, not " + want.synonym_or_report);
    }
  }
  return differences;
}

}  // namespace idscout::testing
