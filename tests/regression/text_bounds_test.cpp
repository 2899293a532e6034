// Bracket text inflated from a few kilobytes can hold a billion elements or
// unknown values: a tree of them would take a hundred times the text in
// memory, and a report for each would flood the console for minutes. Both are
// capped, while texts the platform writes are read as before.
#include <gtest/gtest.h>

#include "messages/failure_report.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/input_walk.h"
#include "support/report_recorder.h"
#include "tree/parser.h"

namespace idscout {
namespace {

struct element_case {
  const char* text;
  size_t elements;        // values, empty elements and lists, at any depth
  const char* last_read;  // the position reported when one element fewer is allowed
};

TEST(TextBounds, EveryKindOfElementCountsAgainstTheCap) {
  const element_case cases[] = {
      {"{1,2,3}", 4, "7"},            // a list and three values, the last closed by its brace
      {"{,}", 3, "3"},                // two empty elements
      {"{\"a\",\"b\"\"c\"}", 3, "12"},  // quoted strings
      {"{{{}}}", 3, "3"},             // lists alone, the third at its opening brace
      {"1,2", 2, "3"},                // a value ended by the end of the text
      {"{1,{2}}", 4, "6"},
  };
  for (const element_case& c : cases) {
    const std::u16string text = utf8_to_utf16(c.text);
    {
      testing::report_recorder recorder;
      parsed_tree parsed = parse_bracket_text(text, u"t", c.elements);
      report_failures(recorder, parsed.met);
      EXPECT_NE(parsed.root, nullptr) << c.text;
      EXPECT_TRUE(recorder.lines().empty()) << c.text;
    }
    testing::report_recorder recorder;
    parsed_tree parsed = parse_bracket_text(text, u"t", c.elements - 1);
    report_failures(recorder, parsed.met);
    EXPECT_EQ(parsed.root, nullptr) << c.text;
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{std::string("Ошибка формата потока. Слишком много значений. | "
                                                                     "Позиция = ") +
                                                         c.last_read + " | Путь = t"})
        << c.text;
  }
}

TEST(TextBounds, OnlyTheFirstHundredUnknownValuesAreReported) {
  std::string text = "{";
  for (int i = 0; i < 150; ++i) text += "v!" + std::to_string(i) + ",";
  text += "1}";
  testing::report_recorder recorder;
  parsed_tree parsed = parse_bracket_text(utf8_to_utf16(text), u"t");
  report_failures(recorder, parsed.met);
  std::unique_ptr<tree> root = std::move(parsed.root);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->first_child()->child_count(), 151);
  EXPECT_EQ(value_type_of(child_at(root->first_child(), 149)), nt_unknown);
  const std::vector<std::string> lines = recorder.lines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.back(), "Ошибка формата потока. Неизвестный тип значения. | Значение = v!99 | Путь = t");
}

// A configuration file whose "version" inflates to a million unknown values
// from a few kilobytes: the whole program reports a hundred of them.
TEST(TextBounds, FloodOfUnknownValuesInAConfigurationFile) {
  std::string version = "{{216,";
  for (int i = 0; i < 1000000; ++i) version += "!,";
  version += "0}}";
  std::vector<testing::container_entry> files = testing::configuration_files({});
  files[0].content = testing::encoded_text(version);
  const std::vector<uint8_t> file = testing::configuration_file(files);
  ASSERT_LT(file.size(), 64u * 1024);
  testing::scratch_file scratch(".cf");
  testing::identify_outcome outcome = testing::identify_input(file, scratch);
  EXPECT_EQ(outcome.exit_code, 1);
  const std::string report = "<Error> Ошибка формата потока. Неизвестный тип значения.\n\tЗначение = !\n\tПуть = version\n";
  size_t reports = 0;
  for (size_t at = outcome.output.find(report); at != std::string::npos; at = outcome.output.find(report, at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 100u);
  EXPECT_EQ(outcome.output.substr(100 * report.size()), "Бухгалтерия предприятия (3.0.150.22)\n");
}

}  // namespace
}  // namespace idscout
