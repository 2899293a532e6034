// A file whose name no 8-bit code page can spell reaches the tool intact.
#include <gtest/gtest.h>

#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using namespace testing;

TEST(UnicodePath, FileNamedOutsideEveryCodePageIsIdentified) {
  configuration_model cfg;
  cfg.synonyms = synonym_list({{"ru", "Выгрузка"}});
  config_database_model database;
  database.records = configuration_records(cfg);
  struct row {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // Windows-1251 has the Cyrillic letters and the euro sign but not 中, so a step that squeezed the
  // name into such a page would lose a character and the tool would not find the file.
  const row rows[] = {
      {"Выгрузка 中 €.cf", configuration_file(cfg)},
      {"База 中 €.1CD", config_database(database)},
  };
  temp_dir dir;
  for (const row& r : rows) {
    std::filesystem::path path = dir.write(r.name, r.bytes);
    tool_result result = run_tool({path.string()});
    EXPECT_EQ(result.exit_code, 0) << r.name;
    // No version is set above, so the expected line takes it from the model's default.
    EXPECT_EQ(result.output, console_bytes("Выгрузка (" + cfg.version + ")\n")) << r.name;
    EXPECT_EQ(read_file(path), r.bytes) << r.name;
  }
}

}  // namespace
}  // namespace idscout
