#include "tree/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "messages/failure_report.h"
#include "platform/text.h"
#include "support/bracket_text_builder.h"
#include "support/report_recorder.h"

namespace idscout {
namespace {

using namespace std::string_literals;
using testing::report_recorder;

constexpr std::u16string_view kPath = u"CONFIG:root";

// The failures of a parse as report lines (see report_recorder::lines).
std::vector<std::string> lines_of(const failures& met) {
  report_recorder recorder;
  report_failures(recorder, met);
  return recorder.lines();
}

// A tree as text: a list as its elements in braces, any other node as a
// short type tag, a colon and its value. "null" for no tree. Only `levels`
// levels below `node` are shown; a list on the last one shows as "{}".
std::string outline(const tree* node, size_t levels = SIZE_MAX) {
  if (node == nullptr) return "null";
  if (node->value_type() == nt_list) {
    std::string text = node->value_text().empty() ? "{" : "!list-with-value{";
    if (levels == 0) return text + "}";
    for (const tree* child = node->first_child(); child != nullptr; child = child->next_sibling()) {
      if (child != node->first_child()) text += ",";
      text += outline(child, levels - 1);
    }
    return text + "}";
  }
  static const char* const kTags[] = {"e", "s", "n", "x", "g", "?", "b64", "p", "l", "d", "u"};
  return std::string(kTags[node->value_type()]) + ":" + utf16_to_utf8(node->value_text());
}

std::string with_path(std::string line) { return line + " | Путь = CONFIG:root"; }
std::string extra_brace(int position) {
  return with_path("Ошибка формата потока. Лишняя закрывающая скобка }. | Позиция = " + std::to_string(position));
}
std::string bad_delimiter(const std::string& character, const std::string& code) {
  return with_path("Ошибка формата потока. Ошибочный символ в режиме ожидания разделителя. | Символ = " + character +
                   " | Код символа = " + code);
}
std::string unknown_value(const std::string& value) {
  return with_path("Ошибка формата потока. Неизвестный тип значения. | Значение = " + value);
}
std::string unfinished(const std::string& mode) {
  return with_path("Ошибка формата потока. Незавершенное значение | Режим разбора = " + mode);
}
std::string missing_braces() {
  return with_path("Ошибка формата потока. Не хватает закрывающих скобок } в конце текста разбора.");
}

struct parse_case {
  std::u16string text;
  std::string tree;
  std::vector<std::string> reports;
};

TEST(BracketTextParser, TextsGiveTreesAndReports) {
  const parse_case cases[] = {
      // Lists and empty elements.
      {u"{}"s, "{{}}", {}},
      {u"{ \r\n}"s, "{{}}", {}},
      {u"{1,}"s, "{{n:1,e:}}", {}},
      {u"{,}"s, "{{e:,e:}}", {}},
      {u"{ ,\r\n}"s, "{{e:,e:}}", {}},
      {u"{1,,2}"s, "{{n:1,e:,n:2}}", {}},
      {u"{1,{},}"s, "{{n:1,{},e:}}", {}},
      {u"\t{ {1,{}}, \"s\" ,-2.5}"s, "{{{n:1,{}},s:s,x:-2.5}}", {}},
      {u"1,2"s, "{n:1,n:2}", {}},
      {u",1"s, "{e:,n:1}", {}},
      {u"\"a\""s, "{s:a}", {}},
      {u"{1}\r\n \t"s, "{{n:1}}", {}},
      // Quoted strings keep everything but the doubling of quotes.
      {u"{\"a\"\"b\"}"s, "{{s:a\"b}}", {}},
      {u"{\"\"}"s, "{{s:}}", {}},
      {u"{\"{,}\r\n\"\"\"\"\"}"s, "{{s:{,}\r\n\"\"}}", {}},
      {u"{\"a\" \t,\"Б\"\r\n}"s, "{{s:a,s:Б}}", {}},
      // Unquoted values run to the next comma or closing brace.
      {u"{12\r\n,3}"s, "{{p:12\r\n,n:3}}", {}},
      {u"{1 ,2}"s, "{{u:1 ,n:2}}", {unknown_value("1 ")}},
      {u"{1 ,2 }"s, "{{u:1 ,u:2 }}", {unknown_value("1 "), unknown_value("2 ")}},
      {u"{a\"b{c}"s, "{{u:a\"b{c}}", {unknown_value("a\"b{c")}},
      {u"abc"s, "{p:abc}", {}},
      // A U+0000 ends the text.
      {u"{1}\0}}}"s, "{{n:1}}", {}},
      {u"{1\0,2}"s, "null", {missing_braces()}},
      {u"{\"ab\0\"}"s, "null", {unfinished("0x2")}},
      {u"\0{}"s, "null", {unfinished("0x0")}},
      // Format errors.
      {u""s, "null", {unfinished("0x0")}},
      {u"{1},"s, "null", {unfinished("0x0")}},
      {u"{\"abc"s, "null", {unfinished("0x2")}},
      {u"{1"s, "null", {missing_braces()}},
      {u"{\"a\""s, "null", {missing_braces()}},
      {u"{{1}"s, "null", {missing_braces()}},
      {u"{1}}"s, "null", {extra_brace(4)}},
      {u"}"s, "null", {extra_brace(1)}},
      {u"{} }"s, "null", {extra_brace(4)}},
      {u"1,}"s, "null", {extra_brace(3)}},
      {u"{\"x\"}}"s, "null", {extra_brace(6)}},
      {u"{\"a\"x}"s, "null", {bad_delimiter("x", "0x78")}},
      {u"{\"a\"Ж}"s, "null", {bad_delimiter("Ж", "0x416")}},
      {u"{{}\"a\"}"s, "null", {bad_delimiter("\"", "0x22")}},
      {u"{{} x}"s, "null", {bad_delimiter("x", "0x78")}},
      // An unknown value is reported and parsing goes on to a later error.
      {u"{1 ,2}}"s, "null", {unknown_value("1 "), extra_brace(7)}},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(utf16_to_utf8(c.text));
    parsed_tree parsed = parse_bracket_text(c.text, kPath);
    std::unique_ptr<tree> root = std::move(parsed.root);
    EXPECT_EQ(outline(root.get()), c.tree);
    EXPECT_EQ(lines_of(parsed.met), c.reports);
    // Building fewer levels reads the same text to the same end, with the
    // same failures, and builds the full tree's first levels.
    for (size_t levels : {0, 1, 2}) {
      parsed_tree cut = parse_bracket_text(c.text, kPath, kMaxBracketElements, levels);
      EXPECT_EQ(outline(cut.root.get()), root == nullptr ? "null" : outline(root.get(), levels)) << levels;
      EXPECT_EQ(lines_of(cut.met), c.reports) << levels;
    }
  }
}

// The parser gives its failures back and reports nothing itself, whatever
// registrator the thread has.
TEST(BracketTextParser, FailuresAreGivenBackNotReported) {
  report_recorder recorder;
  EXPECT_EQ(outline(parse_bracket_text(u"{1 ,2}", kPath).root.get()), "{{u:1 ,n:2}}");
  EXPECT_EQ(parse_bracket_text(u"{1}}", kPath).root, nullptr);
  EXPECT_EQ(parse_bracket_text(u"{\"a\"x}", kPath).root, nullptr);
  EXPECT_EQ(parse_bracket_text(u"", kPath).root, nullptr);
  EXPECT_EQ(parse_bracket_text(u"{", kPath).root, nullptr);
  parsed_tree unfinished_list = parse_bracket_text(u"{1", kPath);
  EXPECT_EQ(unfinished_list.root, nullptr);
  EXPECT_EQ(lines_of(unfinished_list.met), std::vector<std::string>{missing_braces()});
  EXPECT_TRUE(recorder.messages().empty());
}

TEST(BracketTextParser, NestingIsLimitedOnlyByMemory) {
  constexpr size_t kDepth = 1'000'000;
  const std::u16string open(kDepth, u'{');

  std::unique_ptr<tree> root = parse_bracket_text(open + std::u16string(kDepth, u'}'), kPath).root;
  ASSERT_NE(root, nullptr);
  size_t depth = 0;
  for (const tree* node = root->first_child(); node != nullptr; node = node->first_child()) {
    ASSERT_LE(node->child_count(), 1);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  root.reset();

  // A deep tree left unclosed is destroyed on failure.
  parsed_tree unclosed = parse_bracket_text(open + u"1", kPath);
  EXPECT_EQ(unclosed.root, nullptr);
  EXPECT_EQ(lines_of(unclosed.met), std::vector<std::string>{missing_braces()});
}

TEST(BracketTextParser, LongListsAppendInOrder) {
  constexpr int kCount = 1'000'000;
  std::u16string text = u"{";
  for (int i = 0; i < kCount; ++i) text += u"7,";
  text += u"}";
  std::unique_ptr<tree> root = parse_bracket_text(text, kPath).root;
  ASSERT_NE(root, nullptr);
  const tree* list = root->first_child();
  ASSERT_EQ(list->child_count(), kCount + 1);
  EXPECT_EQ(list->last_child()->value_type(), nt_empty);
  EXPECT_EQ(list->last_child()->index_in_parent(), kCount);
  EXPECT_EQ(list->child_at(kCount - 1)->value_text(), u"7");
}

// Random trees written out as text read back as the same tree, with one
// report per unknown value.
class random_tree_builder {
 public:
  explicit random_tree_builder(uint32_t seed) : random_(seed) {}

  std::unique_ptr<tree> build() {
    auto root = std::make_unique<tree>(u"", nt_list);
    fill(root.get(), 0);
    // A text cannot end in an empty element, nor be empty.
    if (root->child_count() == 0 || root->last_child()->value_type() == nt_empty) root->append_child(u"1", nt_number);
    return root;
  }
  int unknown_values() const { return unknown_values_; }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  void fill(tree* list, int depth) {
    uint32_t count = below(6);
    for (uint32_t i = 0; i < count; ++i) {
      if (depth < 6 && below(4) == 0) {
        fill(list->append_child(u"", nt_list), depth + 1);
        continue;
      }
      struct sample {
        std::u16string_view value;
        tree_value_type type;
      };
      static const sample kSamples[] = {
          {u"", nt_empty},
          {u"", nt_string},
          {u"Текст \"x\" {,}\r\n\t", nt_string},
          {u"\"\"", nt_string},
          {u"-12", nt_number},
          {u"0", nt_number},
          {u"-2.5e-3", nt_number_exp},
          {u"0123abcd-0123-4567-89ab-cdefCDEF0123", nt_guid},
          {u"#base64:QUJD\r\nREVG==", nt_binary_base64},
          {u"#base64:", nt_binary_base64},
          {u"7:0123456789abcdef0123456789abcdef", nt_link},
          {u"QUJD/+==", nt_binary_plain},
          {u"#data:AAAA", nt_binary_data},
          {u"a b\"c{d ", nt_unknown},
          {u"Значение", nt_unknown},
      };
      const sample& s = kSamples[below(std::size(kSamples))];
      if (s.type == nt_unknown) ++unknown_values_;
      list->append_child(std::u16string(s.value), s.type);
    }
    // "{}" has no elements, so a lone empty element cannot be written.
    if (list->child_count() == 1 && list->first_child()->value_type() == nt_empty) {
      list->append_child(u"2", nt_number);
    }
  }

  std::mt19937 random_;
  int unknown_values_ = 0;
};

TEST(BracketTextParser, WrittenTreesReadBackUnchanged) {
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    random_tree_builder builder(seed);
    std::unique_ptr<tree> original = builder.build();
    for (testing::bracket_lines lines : {testing::bracket_lines::one, testing::bracket_lines::broken}) {
      std::u16string text = testing::write_bracket_text(*original, lines);
      SCOPED_TRACE(utf16_to_utf8(text));
      parsed_tree parsed = parse_bracket_text(text, kPath);
      ASSERT_EQ(outline(parsed.root.get()), outline(original.get()));
      EXPECT_EQ(parsed.met.size(), static_cast<size_t>(builder.unknown_values()));
    }
  }
}

TEST(BracketTextParser, GeneratedMetadataTextParsesCleanly) {
  std::u16string text = testing::generate_metadata_text(300'000, 7);
  parsed_tree parsed = parse_bracket_text(text, kPath);
  std::unique_ptr<tree> root = std::move(parsed.root);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(parsed.met.empty());
  ASSERT_EQ(root->child_count(), 1);
  // Writing the tree out again gives a text that reads back the same.
  std::unique_ptr<tree> again = parse_bracket_text(testing::write_bracket_text(*root, testing::bracket_lines::broken), kPath).root;
  EXPECT_EQ(outline(again.get()), outline(root.get()));
}

// Each tree keeps its own blocks and text, and the classifier's expressions are
// compiled once for all: parses on several threads at once give the trees of
// parses one after the other.
TEST(BracketTextParser, ParsesOnSeveralThreadsAtOnce) {
  // The Arabic-Indic digits make each thread ask for the expressions, first
  // all at once.
  std::vector<std::u16string> texts;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    texts.push_back(testing::generate_metadata_text(20'000, seed) + u",\"Ж\"\"\",١٢");
  }
  std::vector<std::string> parsed(texts.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back([&, i] { parsed[i] = outline(parse_bracket_text(texts[i], kPath).root.get()); });
  }
  for (std::thread& t : threads) t.join();
  std::vector<std::string> expected;
  for (const std::u16string& text : texts) expected.push_back(outline(parse_bracket_text(text, kPath).root.get()));
  EXPECT_EQ(parsed, expected);
  EXPECT_NE(expected[0], "null");
}

}  // namespace
}  // namespace idscout
