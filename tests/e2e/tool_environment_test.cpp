// The environment the tool is started with: the test's variables take the
// place of inherited ones of the same name instead of being shadowed by them.
#include "support/environment.h"

#include <gtest/gtest.h>

namespace idscout {
namespace {

using testing::merged_environment;
using testing::variable_names;
using list = std::vector<std::string>;

TEST(ToolEnvironment, AdditionsReplaceVariablesOfTheSameName) {
  struct row {
    list inherited, additions;
    variable_names names;
    list merged;
  };
  const row rows[] = {
      {{"A=1", "LC_ALL=ru_RU.UTF-8", "B=2"}, {"LC_ALL=C"}, variable_names::exact, {"A=1", "LC_ALL=C", "B=2"}},
      {{"A=1"}, {"LC_ALL=C"}, variable_names::exact, {"A=1", "LC_ALL=C"}},
      {{"Path=x", "PATH=y"}, {"PATH=z"}, variable_names::exact, {"Path=x", "PATH=z"}},
      {{"Path=x", "B=2", "PATH=y"}, {"PATH=z"}, variable_names::case_blind, {"PATH=z", "B=2"}},
      {{"=C:=C:\\dir", "C=1"}, {"=D:=D:\\"}, variable_names::case_blind, {"=C:=C:\\dir", "C=1", "=D:=D:\\"}},
      {{"LC_ALL=a"}, {"LC_ALL=C.UTF-8", "LC_ALL=C"}, variable_names::exact, {"LC_ALL=C"}},
      {{"LC_ALL=a"}, {"LC_ALLX=1"}, variable_names::exact, {"LC_ALL=a", "LC_ALLX=1"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(merged_environment(r.inherited, r.additions, r.names), r.merged)
        << ::testing::PrintToString(r.inherited) << " + " << ::testing::PrintToString(r.additions);
  }
}

}  // namespace
}  // namespace idscout
