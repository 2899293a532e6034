// On Windows the tool writes in the OEM code page; the suite runs on a Russian
// system, whose OEM code page is 866.
#include <gtest/gtest.h>

#include <sstream>

#include "messages/messager.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(ConsoleCharset, RussianTextsComeOutInCodePage866) {
  ASSERT_EQ(console_charset(), "cp866");
  testing::tool_result r = testing::run_tool({"x.txt"});
  EXPECT_EQ(r.exit_code, 2);
  // "Неподдерживаемое расширение файла"
  EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1),
            "<Error> \x8D\xA5\xAF\xAE\xA4\xA4\xA5\xE0\xA6\xA8\xA2\xA0\xA5\xAC\xAE\xA5 "
            "\xE0\xA0\xE1\xE8\xA8\xE0\xA5\xAD\xA8\xA5 \xE4\xA0\xA9\xAB\xA0\n");
}

TEST(ConsoleCharset, AnswerWithCharactersTheCodePageLacks) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"uk", "Конфігурація €"}});
  testing::temp_dir dir;
  testing::tool_result r = testing::run_tool({dir.write("uk.cf", testing::configuration_file(cfg)).string()});
  EXPECT_EQ(r.exit_code, 0);
  // "Конфігурація €": CP866 has no "і" and no euro sign.
  EXPECT_EQ(r.output, "\x8A\xAE\xAD\xE4?\xA3\xE3\xE0\xA0\xE6?\xEF ? (" + cfg.version + ")\n");
}

TEST(ConsoleCharset, CharacterTheCodePageLacksPrintsQuestionMark) {
  std::ostringstream out;
  Messager sink(out);  // in the console's own character set
  sink.AddError(u"Файл", u"Путь", u"C:\\€\\中\\Ё.cf");
  EXPECT_EQ(out.str(), "<Error> \x94\xA0\xA9\xAB\n\t\x8F\xE3\xE2\xEC = C:\\?\\?\\\xF0.cf\n");
}

}  // namespace
}  // namespace idscout
