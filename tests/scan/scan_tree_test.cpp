// idscout-scan run end to end on the generated tree of tests/support: each
// format's output is compared exactly; the JSON output matches the text
// output; the files stay byte for byte as they were; no password is printed.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/text.h"
#include "support/scan_tree.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

namespace fs = std::filesystem;
using testing::expected_record;

// Backslash is escaped along with tab and newline so that the escapes stay unambiguous: a real tab
// becomes \t, while a backslash followed by the letter t becomes \\t. Other characters, a carriage
// return included, pass through unchanged.
std::string tsv_cell(const std::string& value) {
  std::string out;
  for (char ch : value) {
    if (ch == '\t') out += "\\t";
    else if (ch == '\n') out += "\\n";
    else if (ch == '\\') out += "\\\\";
    else out += ch;
  }
  return out;
}

class ScanTree : public ::testing::Test {
 protected:
  // The paths go in the order the tree gives them, and the tests compare records by position, so
  // that order has to match the one of expected().
  testing::tool_result scan(const std::string& format) {
    std::vector<std::string> arguments{"--no-progress", "--format", format};
    for (const std::string& path : tree_.paths()) arguments.push_back(path);
    return testing::run_scan_tool(arguments);
  }

  // Must stay declared before tree_, whose initializer uses its path; members are initialized in
  // order of declaration.
  testing::temp_dir dir_;
  testing::scan_tree tree_{dir_.path()};
};

TEST_F(ScanTree, EachFormatGivesExactlyTheExpectedRecords) {
  testing::tool_result text = scan("text");
  std::string expected_text;
  for (const expected_record& r : tree_.expected()) expected_text += testing::expected_text_line(r) + "\n";
  EXPECT_EQ(text.output, testing::console_bytes(expected_text));
  EXPECT_EQ(text.exit_code, 1);

  testing::tool_result tsv = scan("tsv");
  std::string expected_tsv =
      "path\tlist_entry\tkind\tstatus\tlayout\tpage_size\tname\tsynonym\tversion\tvendor\tcompatibility_mode\treports\t"
      "main_configuration\textensions\tpurpose\tplatform_required\tusers\tlocale\tinfobase_id\tchange\tchanged_fields\n";
  for (const expected_record& r : tree_.expected()) {
    for (const std::string* cell : {&r.path, &r.list_entry, &r.kind, &r.status, &r.layout, &r.page_size, &r.name,
                                    &r.synonym, &r.version, &r.vendor, &r.compatibility_mode}) {
      expected_tsv += tsv_cell(*cell) + "\t";
    }
    // The inventory is appended unescaped because it carries its own tabs: it has to fill the
    // seven columns from main_configuration to infobase_id. With the 12 cells before it and the
    // two empty ones after, that makes the header's 21.
    expected_tsv += tsv_cell(r.reports) + "\t" + r.inventory + "\t\t\n";  // no change without --compare
  }
  EXPECT_EQ(tsv.output, expected_tsv);
  EXPECT_EQ(tsv.exit_code, 1);

  testing::tool_result json = scan("json");
  std::vector<std::string> lines = testing::output_lines(json.output);
  // Fatal, since the loop below indexes expected() by line number.
  ASSERT_EQ(lines.size(), tree_.expected().size()) << json.output;
  std::string text_from_json;
  for (size_t i = 0; i < lines.size(); ++i) {
    expected_record got = testing::record_of_json_line(lines[i]);
    EXPECT_EQ(got, tree_.expected()[i]) << "record " << i << ": " << lines[i];
    text_from_json += testing::expected_text_line(got) + "\n";
  }
  // Rebuilding the text from the parsed JSON ties the two formats to each other as well as to the
  // expected records.
  EXPECT_EQ(testing::console_bytes(text_from_json), text.output);
  EXPECT_EQ(json.exit_code, 1);

  // Checked after all three scans, so a write by any of them shows up here.
  for (const auto& [path, bytes] : tree_.files()) {
    EXPECT_TRUE(testing::read_file(path) == bytes) << path << " changed";
  }
  for (const testing::tool_result* run : {&text, &tsv, &json}) {
    EXPECT_EQ(run->output.find("sekret"), std::string::npos) << "a password was printed";
  }
}

TEST_F(ScanTree, ExitsWithZeroWhenEveryFileIsIdentified) {
  // Through UTF-16 because path::string() on Windows would give the active code page instead of
  // UTF-8.
  testing::tool_result run =
      testing::run_scan_tool({"--no-progress", utf16_to_utf8((tree_.tree() / "bases").u16string())});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(testing::output_lines(run.output).size(), 3u) << run.output;
}

}  // namespace
}  // namespace idscout
