// The text line of idscout-scan over real fixtures: a base in trouble says so
// on its line, whether identified or failed, and a file name that would
// steer the terminal or split the line is shown escaped on one line, as is
// an argument quoted by a command-line error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/tool_runner.h"
#include "support/tool_runner_posix.h"

namespace idscout {
namespace {

namespace fs = std::filesystem;
using testing::stored_record;

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What a damaged base's CONFIG holds: every record, or all but "version".
enum class config_records { whole, without_version };

// A database whose PARAMS record locale.inf is damaged, its CONFIG as `held`
// says.
std::vector<uint8_t> damaged_base(config_records held) {
  testing::config_database_model db;
  db.records = testing::configuration_records(testing::configuration_model{});
  if (held == config_records::without_version) std::erase_if(db.records, [](const stored_record& r) { return r.name == "version"; });
  db.params = {stored_record{"locale.inf", {}, false, std::vector<uint8_t>{0x07, 0xFF, 0x00, 0x13}}};
  return testing::config_database(db);
}

TEST(ScanTextLine, TroubleIsOnTheLineAndNamesCannotSpoofIt) {
  testing::temp_dir dir;
  const fs::path root = dir.path();
  write_file(root / "a identified.1CD", damaged_base(config_records::whole));
  write_file(root / "b failed.1CD", damaged_base(config_records::without_version));
  // A name that would erase its own line and draw a healthy base in its
  // place, hiding the error behind it; one that would split the record.
  const std::string spoof_dir = "c\x1B[2K\rbases";
  const std::string spoof_name = "1Cv8.1CD: Бухгалтерия (3.0.150.22)\x1B[8m.1cd";
  write_file(root / spoof_dir / "Buh" / spoof_name, testing::bytes_of("not a database"));
  write_file(root / "d line\nbreak\ttab\x7F.cf", testing::bytes_of("not a container"));

  const testing::tool_result run = testing::run_scan_tool({"--no-progress", "-j", "1", root.string()});
  const std::string r = root.string() + "/";
  const std::vector<std::string> expected = {
      r + "a identified.1CD: Бухгалтерия предприятия (3.0.150.22) <Warning> Ошибка распаковки записи locale.inf в "
          "таблице PARAMS",
      r + "b failed.1CD: <Error> Не найдена запись version в таблице CONFIG",
      r + "c\\e[2K\\rbases/Buh/1Cv8.1CD: Бухгалтерия (3.0.150.22)\\e[8m.1cd: <Error> Файл не является базой 1С "
          "(сигнатура не равна \"1CDBMSV8\")",
      r + "d line\\nbreak\\ttab\\x7F.cf: <Error> Ошибка получения файла version конфигурации",
  };
  EXPECT_EQ(testing::output_lines(run.output), expected) << run.output;
  EXPECT_EQ(run.exit_code, 1);
}

TEST(ScanTextLine, AWrongArgumentQuotedOnStandardErrorIsMadeVisible) {
  int errors[2];
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  testing::program_streams streams;
  streams.err = errors[1];
  const pid_t pid = testing::start_program(testing::scan_tool_binary().string(),
                                           {"--format", "x\x1B]0;owned\x07", "a.cf"}, {}, streams);
  ::close(errors[1]);
  std::string err;
  char buffer[4096];
  for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(got));
  ::close(errors[0]);
  EXPECT_EQ(testing::wait_program(pid), 2);
  EXPECT_NE(err.find("x\\e]0;owned\\x07"), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1B'), std::string::npos) << err;
}

}  // namespace
}  // namespace idscout
