// The tool leaves every well-formed input as it was: not a byte changes and
// nothing is written at all (its modification time stays), for each kind of
// file the fixture writers make; a database is opened for reading only. The
// real files of the shared corpus are checked byte for byte by the corpus test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "database/database.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace idscout {
namespace {

using testing::configuration_model;
using testing::file_layout;

const std::string kAnswer = "Бухгалтерия предприятия (3.0.150.22)\n";

configuration_model model_of_format(int format) {
  configuration_model cfg;
  cfg.format = format;
  return cfg;
}

// Chains of several blocks, a free list, a directory in two blocks and
// upper-case digits: a configuration file the platform has rewritten in place.
std::vector<uint8_t> scattered_file(int format) {
  std::vector<testing::container_entry> files = testing::configuration_files(model_of_format(format));
  for (testing::container_entry& f : files) {
    f.content_blocks = {64, 64, 0x200};
    f.header_blocks = {20, 0x100};
  }
  testing::container_options options;
  options.directory_blocks = {24, 0x200};
  options.free_blocks = {0x200, 100};
  options.upper_case_digits = true;
  options.revision = 7;
  return testing::container_bytes(files, options);
}

std::vector<uint8_t> database_of(db_ver version, uint32_t page_size, int format) {
  testing::config_database_model db;
  db.version = version;
  db.page_size = page_size;
  db.records = testing::configuration_records(model_of_format(format));
  return testing::config_database(db);
}

struct fixture_kind {
  std::string label;
  std::string file_name;
  std::function<std::vector<uint8_t>()> make;
};

void PrintTo(const fixture_kind& k, std::ostream* out) { *out << k.label; }

std::vector<fixture_kind> kinds() {
  std::vector<fixture_kind> rows;
  for (int format : {216, 99}) {
    const std::string f = std::to_string(format);
    const std::pair<const char*, file_layout> layouts[] = {
        {"classic", file_layout::classic}, {"twoPart", file_layout::two_part}, {"wide", file_layout::wide}};
    for (const auto& [name, layout] : layouts) {
      rows.push_back({std::string(name) + f, "1Cv8.cf",
                      [format, layout] { return testing::configuration_file(model_of_format(format), layout); }});
    }
    rows.push_back({"scattered" + f, "1Cv8.cf", [format] { return scattered_file(format); }});
    const std::tuple<const char*, db_ver, uint32_t> families[] = {
        {"v8_0_3_0", ver8_0_3_0, 4096},      {"v8_0_5_0", ver8_0_5_0, 4096},       {"v8_1_0_0", ver8_1_0_0, 4096},
        {"v8_2_0_0", ver8_2_0_0, 4096},      {"v8_2_14_0", ver8_2_14_0, 4096},     {"v8_3_8_0p4K", ver8_3_8_0, 4096},
        {"v8_3_8_0p16K", ver8_3_8_0, 16384}, {"v8_3_8_0p64K", ver8_3_8_0, 65536},
    };
    for (const auto& [name, version, page] : families) {
      rows.push_back({std::string(name) + "_" + f, "1Cv8.1CD",
                      [format, version = version, page = page] { return database_of(version, page, format); }});
    }
  }
  return rows;
}

class Unchanged : public ::testing::TestWithParam<fixture_kind> {};

TEST_P(Unchanged, ToolAnswersAndWritesNothing) {
  const fixture_kind& kind = GetParam();
  const std::vector<uint8_t> bytes = kind.make();
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write(kind.file_name, bytes);
  // Any write, even of the same bytes, would move the time off this mark.
  const auto mark = std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
  std::filesystem::last_write_time(path, mark);

  testing::tool_result result = testing::run_tool({path.string()});
  EXPECT_EQ(result.output, testing::console_bytes(kAnswer));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(testing::read_file(path) == bytes) << "the file's bytes were changed";
  EXPECT_EQ(std::filesystem::last_write_time(path), mark) << "the file was written";
}

INSTANTIATE_TEST_SUITE_P(FixtureKinds, Unchanged, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<fixture_kind>& info) { return info.param.label; });

TEST(UnchangedDatabase, IsOpenForReadingOnly) {
#if defined(__linux__)
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write("1Cv8.1CD", database_of(ver8_3_8_0, 8192, 216));
  const std::filesystem::path target = std::filesystem::canonical(path);
  testing::report_recorder reports;
  T_1CD database(utf8_to_utf16(path.string()));
  ASSERT_TRUE(database.is_open());
  // The kernel's own record of every descriptor the process holds on the file.
  int held = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) != target) continue;
    ++held;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    int flags = -1;
    while (info >> key) {
      if (key == "flags:") info >> std::oct >> flags;
    }
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << "descriptor " << entry.path().filename() << " flags " << std::oct << flags;
  }
  EXPECT_EQ(held, 1);
#else
  GTEST_SKIP() << "descriptors are read from /proc";
#endif
}

}  // namespace
}  // namespace idscout
