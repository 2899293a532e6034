/*
 * Checks how a file stored in a container becomes a tree, from its byte order mark to the parser's
 * verdict. The tests build a container in memory, open it as a catalog and pass one of its files
 * to load_file_tree. That returns a root and the failures met, which are replayed into a recorder
 * so that their texts can be compared. A failed load is expected to give a null root together with
 * a report.
 */
#include "tree/file_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "container/catalog.h"
#include "messages/failure_report.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/report_recorder.h"

namespace idscout {
namespace {

using testing::bytes_of;
using testing::container_bytes;
using testing::container_entry;
using testing::container_options;

// Has a number, a quoted non-ASCII string and a nested list, so a wrong byte order or encoding
// would show in the dump.
const std::u16string kText = u"{1,\"Конфигурация\",{2}}";

// The tree's values in document order, with their depth.
std::string dump(const tree* node, int depth = 0) {
  // The node passed in is not printed itself; its children start at depth 0 with no indent. A list
  // has an empty value and so gives a line of nothing but its indent.
  std::string out;
  for (const tree* child = node->first_child(); child != nullptr; child = child->next_sibling()) {
    out += std::string(static_cast<size_t>(depth), ' ') + utf16_to_utf8(child->value_text()) + "\n";
    out += dump(child, depth + 1);
  }
  return out;
}

// The tree of `stored` as the content of file `name`; its failures go to
// `reports`.
std::unique_ptr<tree> load_from(const std::vector<uint8_t>& stored, MessageRegistrator& reports,
                                const char16_t* name = u"version") {
  v8catalog catalog(std::make_unique<memory_stream>(container_bytes({{name, stored}})), content_coding::deflated);
  // The failures are handed to `reports` before the root is returned, so a null result already has
  // its explanation recorded.
  parsed_tree parsed = load_file_tree(*catalog.find_file(name));
  report_failures(reports, parsed.met);
  return std::move(parsed.root);
}

TEST(FileTree, EveryByteOrderMarkGivesTheSameTree) {
  const std::string utf8 = utf16_to_utf8(kText);
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"UTF-8", testing::encoded_text(utf8, testing::text_encoding::utf8)},
      {"UTF-16LE", testing::encoded_text(utf8, testing::text_encoding::utf16le)},
      {"UTF-16BE", testing::encoded_text(utf8, testing::text_encoding::utf16be)},
  };
  for (const auto& c : cases) {
    testing::report_recorder recorder;
    std::unique_ptr<tree> root = load_from(c.bytes, recorder);
    ASSERT_NE(root, nullptr) << c.name;
    // The first empty line is the outer list, and the line of one space is the inner list, whose
    // element 2 is indented by two.
    EXPECT_EQ(dump(root.get()), "\n 1\n Конфигурация\n \n  2\n") << c.name;
    EXPECT_TRUE(recorder.messages().empty()) << c.name;
  }
}

TEST(FileTree, ContentWithoutAMarkIsRejected) {
  // The inputs are a text without a mark, an empty file, the first two bytes of the three-byte
  // UTF-8 mark, and the first byte of the UTF-16LE mark. A partial mark counts as none.
  for (const std::vector<uint8_t>& bytes : {bytes_of(utf16_to_utf8(kText)), std::vector<uint8_t>{},
                                            std::vector<uint8_t>{0xEF, 0xBB}, std::vector<uint8_t>{0xFF}}) {
    testing::report_recorder recorder;
    EXPECT_EQ(load_from(bytes, recorder), nullptr);
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"Ошибка определения кодировки файла контейнера | Файл = version"}));
  }
}

TEST(FileTree, MarkAloneLeavesTheVerdictToTheParser) {
  testing::report_recorder recorder;
  // The mark settles the encoding and leaves an empty text, so the failure is the parser's
  // unfinished value and not the encoding error.
  EXPECT_EQ(load_from({0xEF, 0xBB, 0xBF}, recorder), nullptr);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, u"Ошибка формата потока. Незавершенное значение");
}

TEST(FileTree, NestedFilesAreNamedByTheirFullName) {
  // The inner container is stored as the content of the outer file "metadata". The unmarked text
  // in its "root" forces a failure, whose report must name the file by the whole path, joined with
  // a backslash.
  std::vector<uint8_t> inner = container_bytes({{u"root", bytes_of("no mark")}}, testing::uncompressed());
  v8catalog outer(std::make_unique<memory_stream>(container_bytes({{u"metadata", inner}})), content_coding::deflated);
  v8file* root = outer.find_file(u"metadata")->as_catalog()->find_file(u"root");
  testing::report_recorder recorder;
  parsed_tree parsed = load_file_tree(*root);
  report_failures(recorder, parsed.met);
  EXPECT_EQ(parsed.root, nullptr);
  EXPECT_EQ(recorder.lines(),
            (std::vector<std::string>{"Ошибка определения кодировки файла контейнера | Файл = metadata\\root"}));
}

TEST(FileTree, UnloadableContentIsReportedWithItsReason) {
  container_entry bad{u"root", {}};
  // The catalog is opened as deflated, but these bytes are no deflate stream, so the load fails at
  // unpacking, before any encoding is looked for.
  bad.raw_content = bytes_of("not deflate at all");
  v8catalog catalog(std::make_unique<memory_stream>(container_bytes({bad})), content_coding::deflated);
  testing::report_recorder recorder;
  parsed_tree parsed = load_file_tree(*catalog.find_file(u"root"));
  report_failures(recorder, parsed.met);
  EXPECT_EQ(parsed.root, nullptr);
  ASSERT_EQ(recorder.messages().size(), 1u);
  const testing::recorded_message& m = recorder.messages()[0];
  EXPECT_EQ(m.text, u"Ошибка чтения содержимого файла контейнера");
  // The count is asserted first because the next lines index both parameters.
  ASSERT_EQ(m.parameters.size(), 2u);
  EXPECT_EQ(m.parameters[0], u"Файл = root");
  // rfind from position 0 matches only at the start, so this is a prefix test and any detail after
  // the reason is left open.
  EXPECT_EQ(m.parameters[1].rfind(u"Причина = Ошибка распаковки данных", 0), 0u);
}

}  // namespace
}  // namespace idscout
