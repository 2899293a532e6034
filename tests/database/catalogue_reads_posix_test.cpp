// How many reads opening a database makes, counted by the system for the
// whole process (/proc/self/io), pool threads included.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "database/database.h"
#include "support/table_builder.h"
#include "support/configuration_fixture.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

uint64_t read_calls_so_far() {
  std::ifstream in("/proc/self/io");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("syscr:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

// Up to 8.2.14.0 every table description is an object of its own, each read
// by a chain of three small dependent reads; the catalogue asks for hundreds
// of them at a time, in a few large reads, and finds the same tables.
TEST(CatalogueReads, DescriptionsOfManyTablesTakeFewReads) {
  for (db_ver version : {ver8_0_3_0, ver8_2_14_0}) {
    SCOPED_TRACE(static_cast<int>(version));
    testing::config_database_model model;
    model.version = version;
    model.page_size = 4096;
    model.other_tables = 600;
    model.records = testing::configuration_records(testing::configuration_model());
    testing::temp_dir dir;
    const std::filesystem::path path = dir.write("1Cv8.1CD", testing::config_database(model));
    testing::report_recorder reports;
    const uint64_t before = read_calls_so_far();
    std::unique_ptr<T_1CD> opened = testing::open_database_reported(path.u16string());
    T_1CD& db = *opened;
    const uint64_t reads = read_calls_so_far() - before;
    ASSERT_TRUE(db.is_open());
    ASSERT_NE(db.table_config, nullptr);
    EXPECT_EQ(db.table_count, 1);  // the other tables have no objects: only CONFIG is kept
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_LT(reads, 100u);  // read one after another: over 1,800
  }
}

}  // namespace
}  // namespace idscout
