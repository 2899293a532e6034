// On POSIX systems the tool writes in the locale's character set.
#include <gtest/gtest.h>

#include "support/tool_runner.h"

namespace idscout {
namespace {

TEST(ConsoleCharset, FollowsTheLocale) {
  testing::tool_result c_locale = testing::run_tool({"x.txt"}, {"LC_ALL=C"});
  EXPECT_EQ(c_locale.output.substr(0, 8 + 6), "<Error> \xD0\x9D\xD0\xB5\xD0\xBF");  // UTF-8 for the plain C locale
}

}  // namespace
}  // namespace idscout
