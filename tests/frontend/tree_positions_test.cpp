/*
 * Parses short bracket texts and checks, for each resulting tree, whether has_compatibility_mark
 * finds the mark.
 */
#include "frontend/tree_positions.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/report_recorder.h"
#include "tree/parser.h"

namespace idscout {
namespace {

// The mark is a list in third place of the inner list, opening with an unquoted number: 80316
// passes, while 80315, a bare 80316 and 99999999999, too big for 32 bits, do not.
TEST(CompatibilityMark, OnlyAListOfAPlatformFrom80316OnMarksAPlaceholderPart) {
  struct {
    std::u16string version;
    bool marked;
  } cases[] = {
      {u"{\r\n{216,0,\r\n{80316,0}\r\n}\r\n}", true},
      {u"{{216,0,{80327,0}}}", true},
      {u"{{216,0}}", false},
      {u"{{216,0,{80315,0}}}", false},
      {u"{{216,0,80316}}", false},
      {u"{{216,0,{\"80316\",0}}}", false},
      {u"{{216,0,{}}}", false},
      {u"{{216,0,{99999999999,0}}}", false},
      {u"{216,0,{80316,0}}", false},
  };
  testing::report_recorder recorder;
  for (const auto& c : cases) {
    parsed_tree parsed = parse_bracket_text(c.version, u"version");
    std::unique_ptr<tree> version = std::move(parsed.root);
    // A null root also gives false, so a failed parse would pass for an unmarked case.
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(parsed.met.empty());
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(has_compatibility_mark(version.get()), c.marked) << utf16_to_utf8(c.version);
  }
  EXPECT_FALSE(has_compatibility_mark(nullptr));
}

}  // namespace
}  // namespace idscout
