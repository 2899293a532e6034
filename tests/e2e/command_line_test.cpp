// Runs the built tool and checks its exact output and exit code on command-line errors.
#include <gtest/gtest.h>

#include "support/tool_runner.h"
#include "version.h"

namespace idscout {
namespace {

using testing::console_bytes;
using testing::run_tool;

// The tests start the built tool with a command line it must refuse and compare the whole output
// and the exit code. The usage text below ends each expected output, after the banner or after an
// error line.
const std::string kUsageTail =
    "Использование:\n"
    "idscout.exe <1CD-file>\n"
    "idscout.exe <CF-file>\n";

TEST(CommandLine, NoArgumentPrintsUsageAndExits2) {
  testing::tool_result r = run_tool({});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.output, console_bytes("idscout: Определение имени и версии конфигурации файловых баз *.1cd и файлов "
                                    "конфигураций *.cf\n"
                                    "Версия " IDSCOUT_VERSION ". (c) 2026 разработчики idscout, лицензия MIT\n\n" +
                                    kUsageTail));
  EXPECT_EQ(r.output.find("<Error>"), std::string::npos);
  // One newline closes the title, two follow the version line and three come from the usage text:
  // 1 + 2 + 3 = 6.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 6);
}

TEST(CommandLine, TooManyParameters) {
  testing::tool_result r = run_tool({"a.cf", "b.cf"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.output, console_bytes("<Error> Слишком много параметров\n\n" + kUsageTail));
}

TEST(CommandLine, UnsupportedExtensionsExit2WithoutTouchingTheFile) {
  testing::temp_dir dir;
  // The last extension decides: "folder.cf/base" has none, its ".cf" belongs to the directory.
  for (std::string name : {"base.cf.bak", "folder.cf/base", "noext", "base.1cdx", "a\"b.cf", "a|b.1cd", "a<b.cf"}) {
    std::string path = (dir.path() / name).string();
    testing::tool_result r = run_tool({path});
    EXPECT_EQ(r.exit_code, 2) << name;
    EXPECT_EQ(r.output, console_bytes("<Error> Неподдерживаемое расширение файла\n\n" + kUsageTail)) << name;
    // A missing .cf file is created when the tool opens it, so absence shows the refusal came
    // first.
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
}

}  // namespace
}  // namespace idscout
