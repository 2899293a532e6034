// Every real dump of the shared corpus (the infobase_dump rows of scan.tsv):
// its Config folder gives "version", "root" and the main metadata record that
// "root" names, in one walk, and the metadata names the configuration the
// manifest says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "container/zip.h"
#include "dump/config_folder.h"
#include "frontend/configuration_identity.h"
#include "frontend/tree_positions.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"
#include "tree/file_tree.h"
#include "tree/parser.h"

namespace idscout {
namespace {

struct dump_row {
  std::string file;
  std::string name;  // of the configuration
};

void PrintTo(const dump_row& row, std::ostream* out) { *out << row.file; }

std::vector<dump_row> dump_rows() {
  std::vector<dump_row> rows;
  const std::filesystem::path dir = testing::corpus_dir();
  if (!dir.empty()) {
    std::ifstream in(dir / "scan.tsv");
    std::string line;
    std::getline(in, line);  // header: file, kind, status, name, ...
    while (std::getline(in, line)) {
      std::vector<std::string> columns;
      std::stringstream fields(line);
      for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
      if (columns.size() > 3 && columns[1] == "infobase_dump") rows.push_back({columns[0], columns[3]});
    }
  }
  if (rows.empty()) rows.push_back({});  // one case that says the corpus is absent
  return rows;
}

// The tree of a record's stored bytes: inflated, decoded by its mark, parsed.
std::unique_ptr<tree> record_tree(const record_lookup& found) {
  if (found.status != lookup_status::found) return nullptr;
  std::vector<uint8_t> content;
  inflate_raw(found.record->data, content);
  std::optional<std::u16string> text = decode_marked_text(content);
  return text ? parse_bracket_text(std::move(*text), found.record->head.name).root : nullptr;
}

class CorpusDump : public ::testing::TestWithParam<dump_row> {};

TEST_P(CorpusDump, ConfigFolderGivesTheConfiguration) {
  const dump_row& row = GetParam();
  if (row.file.empty()) GTEST_SKIP() << "shared corpus absent";
  const std::filesystem::path path = testing::corpus_dir() / "files" / row.file;
  file_stream file(utf8_to_utf16(path.string()), file_mode::read_shared);
  testing::report_recorder reports;
  config_folder folder(file);
  ASSERT_TRUE(folder.open());
  EXPECT_NE(folder.layout(), 0);

  result<int32_t> format = take_format_number(record_tree(folder.find(u"version")));
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(*format, 216);
  result<std::u16string> metadata_name = take_metadata_name(record_tree(folder.find(u"root")));
  ASSERT_TRUE(metadata_name.has_value());
  std::unique_ptr<tree> metadata = record_tree(folder.find(*metadata_name));
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(utf16_to_utf8(read_configuration_identity(metadata.get()).name.value_or(u"")), row.name);
  // The main metadata record was kept on the way, before "root" named it:
  // one walk, no byte of the file read twice.
  EXPECT_EQ(folder.passes(), 1);
  EXPECT_LE(folder.bytes_read(), static_cast<uint64_t>(file.size()));
  EXPECT_TRUE(reports.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, CorpusDump, ::testing::ValuesIn(dump_rows()),
                         [](const ::testing::TestParamInfo<dump_row>& info) {
                           if (info.param.file.empty()) return std::string("absent");
                           return std::filesystem::path(info.param.file).stem().string() + "_" +
                                  std::to_string(info.index);
                         });

}  // namespace
}  // namespace idscout
