/*
 * Checks how a second, wide container is found behind the first one in the same file.
 * container_end works out where the first container stops, and open_configuration_part returns a
 * read-only catalog over what follows, or null if no container starts there. On null the caller
 * goes on with the catalog it already has, as the corpus test does. Where a part is opened and
 * used, it is declared after its catalog and so is destroyed first.
 */
#include "container/configuration_part.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "container/catalog_file.h"
#include "container/region_stream.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "support/container_builder.h"
#include "support/tool_runner.h"
#include "tree/file_tree.h"

namespace idscout {
namespace {

using testing::block_field;
using testing::build_container;
using testing::bytes_of;
using testing::container_bytes;
using testing::container_entry;
using testing::container_options;
using testing::container_width;

// Uses the same file names as the real part but different text, so the content read tells which
// container answered.
const std::vector<container_entry> kStub = {{u"version", bytes_of("stub version")}, {u"root", bytes_of("stub root")}};

// Returns "<absent>" for a missing file, which keeps it apart from a file that exists and is
// empty.
std::string content_of(v8catalog& catalog, const char16_t* name) {
  v8file* file = catalog.find_file(name);
  if (file == nullptr) return "<absent>";
  memory_stream target;
  file->read_all(target);
  return std::string(target.bytes().begin(), target.bytes().end());
}

// The end is the furthest point reached by any block, counted by its capacity and not by the data
// in it. Free blocks count as well, although no file uses them.
TEST(ConfigurationPart, ContainerEndCoversEveryChain) {
  container_options options;
  options.free_blocks = {64, 10};
  container_entry spread{u"a", bytes_of("0123456789")};
  spread.content_blocks = {3, 3, 3, 100};
  testing::built_container built = build_container({spread, {u"b", bytes_of("x")}}, options);
  const int64_t size = static_cast<int64_t>(built.bytes.size());
  std::vector<uint8_t> followed = built.bytes;
  // Foreign bytes behind the container must not be taken for part of it.
  followed.resize(followed.size() + 500, 0xAB);
  memory_stream s(followed);
  EXPECT_EQ(container_end(s, kClassicLayout), size);

  // Whichever block lies last decides: move the farthest one ahead of the others.
  testing::set_block_field(followed, built.free_list.blocks.back(), block_field::block_length, 10 + 200);
  memory_stream longer(followed);
  EXPECT_EQ(container_end(longer, kClassicLayout), size + 200);

  // Without any blocks only the 16-byte container header is left.
  memory_stream empty(testing::empty_container_bytes());
  EXPECT_EQ(container_end(empty, kClassicLayout), 16);
}

// The hex digits of the block headers may be upper or lower case, and both must be recognised.
TEST(ConfigurationPart, TwoPartFileOpensTheWidePart) {
  for (bool upper : {false, true}) {
    container_options stub_options;
    testing::built_container stub = build_container(kStub, stub_options);
    container_options wide;
    wide.width = container_width::wide;
    wide.upper_case_digits = upper;
    container_entry root{u"root", bytes_of("real root, spread over several blocks")};
    root.content_blocks = {5, 5, 5};
    std::vector<uint8_t> bytes = stub.bytes;
    std::vector<uint8_t> tail = container_bytes({{u"version", bytes_of("real version")}, root}, wide);
    // The wide container was built on its own, so its addresses count from its own start. Once it
    // sits behind the stub, the part has to shift each of them by the stub's length; the several
    // blocks of "root" test this.
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    v8catalog catalog(std::make_unique<memory_stream>(bytes), content_coding::deflated);
    // The catalog of the whole file goes on showing the stub. Only the separately opened part
    // gives the real content.
    EXPECT_EQ(content_of(catalog, u"root"), "stub root");
    std::unique_ptr<v8catalog> part = open_configuration_part(catalog);
    ASSERT_NE(part, nullptr) << upper;
    EXPECT_EQ(part->layout(), kWideLayout);
    EXPECT_EQ(part->coding(), content_coding::deflated);
    EXPECT_EQ(content_of(*part, u"version"), "real version");
    EXPECT_EQ(content_of(*part, u"ROOT"), "real root, spread over several blocks");
  }
}

// Trailing bytes that are no container give null and not a fault. The tails are plain text, zeros,
// and the first 10 bytes of a real wide container, too short to be opened.
TEST(ConfigurationPart, NothingToOpenWhenNoContainerFollows) {
  const std::vector<uint8_t> stub = container_bytes(kStub);
  container_options wide;
  wide.width = container_width::wide;
  std::vector<uint8_t> cut_wide = container_bytes(kStub, wide);
  cut_wide.resize(10);
  for (const std::vector<uint8_t>& tail : {bytes_of(std::string(300, 'g')), std::vector<uint8_t>(511, 0), cut_wide}) {
    std::vector<uint8_t> bytes = stub;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    v8catalog catalog(std::make_unique<memory_stream>(bytes), content_coding::deflated);
    EXPECT_EQ(open_configuration_part(catalog), nullptr) << tail.size();
  }
}

// Files with nothing behind the first container: a classic one, one that is itself wide, and an
// empty one. The wide one must still be readable after the search.
TEST(ConfigurationPart, NothingToOpenForOneContainer) {
  container_options wide;
  wide.width = container_width::wide;
  v8catalog classic(std::make_unique<memory_stream>(container_bytes(kStub)), content_coding::deflated);
  EXPECT_EQ(open_configuration_part(classic), nullptr);
  v8catalog wide_root(std::make_unique<memory_stream>(container_bytes(kStub, wide)), content_coding::deflated);
  EXPECT_EQ(open_configuration_part(wide_root), nullptr);
  EXPECT_EQ(content_of(wide_root, u"version"), "stub version");
  v8catalog empty(std::make_unique<memory_stream>(testing::empty_container_bytes()), content_coding::deflated);
  EXPECT_EQ(open_configuration_part(empty), nullptr);
}

// A damaged part is still returned. Null would send the caller back to the stub, whose placeholder
// content would then pass for the real one.
TEST(ConfigurationPart, DamagedWidePartIsNotReplacedByTheStub) {
  const std::vector<uint8_t> stub = container_bytes(kStub);
  container_options wide;
  wide.width = container_width::wide;
  container_entry bad{u"root", {}};
  bad.raw_content = bytes_of("not deflate");
  testing::built_container real = build_container({{u"version", bytes_of("v")}, bad}, wide);
  // Copied before the damage, so that the other case keeps an intact directory and fails only in
  // the content of "root".
  testing::built_container past_end = real;
  testing::set_block_field(past_end.bytes, past_end.directory.first(), block_field::block_length, 0x100000,
                           container_width::wide);
  testing::set_block_field(past_end.bytes, past_end.directory.first(), block_field::data_length, 0x100000,
                           container_width::wide);
  struct {
    const char* name;
    std::vector<uint8_t> tail;
    bool has_version;
  } cases[] = {
      {"directory past the end", past_end.bytes, false},
      {"bad deflate in root", real.bytes, true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = stub;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    v8catalog catalog(std::make_unique<memory_stream>(bytes), content_coding::deflated);
    std::unique_ptr<v8catalog> part = open_configuration_part(catalog);
    ASSERT_NE(part, nullptr) << c.name;
    EXPECT_EQ(part->find_file(u"version") != nullptr, c.has_version) << c.name;
    // With a bad directory the part is empty and there is no root to read. In the other case the
    // file is listed, and reading it raises the fault.
    if (v8file* root = part->find_file(u"root")) {
      memory_stream target;
      EXPECT_THROW(root->read_all(target), fault) << c.name;
    }
  }
}

// Entries without stored content or header would be pending writes in a classic container. In the
// wide part they must not count as changed, and neither unloading nor closing may touch the file.
TEST(ConfigurationPart, WidePartIsNeverWritten) {
  container_entry unstored{u"pending", {}};
  unstored.store_content = false;
  container_entry no_header{u"", bytes_of("x")};
  no_header.store_header = false;
  std::vector<uint8_t> bytes = testing::two_part_file(kStub, {{u"version", bytes_of("v")}, unstored, no_header});
  testing::temp_dir dir;
  std::filesystem::path path = dir.write("two.cf", bytes);
  {
    v8catalog catalog(utf8_to_utf16(path.string()), content_coding::deflated);
    std::unique_ptr<v8catalog> part = open_configuration_part(catalog);
    ASSERT_NE(part, nullptr);
    v8file* pending = part->find_file(u"pending");
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->content_changed());
    EXPECT_EQ(content_of(*part, u"pending"), "");
    pending->unload_content();
  }
  EXPECT_EQ(testing::read_file(path), bytes);
  // The region is a view of the base stream from an offset to its end, so its size is 10 less. It
  // rejects writes itself.
  memory_stream base(bytes);
  region_stream region(base, 10);
  EXPECT_EQ(region.size(), static_cast<int64_t>(bytes.size()) - 10);
  EXPECT_THROW(region.write("x", 1), fault);
}

// Every configuration file of the corpus: the part that holds the configuration
// is found, its "version" and "root" parse, and the file is left unchanged.
TEST(ConfigurationPart, CorpusFiles) {
  std::filesystem::path corpus = testing::corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  std::ifstream table(corpus / "expected.tsv");
  std::string line;
  // The first row holds the column titles.
  std::getline(table, line);
  int checked = 0;
  testing::temp_dir dir;
  while (std::getline(table, line)) {
    std::vector<std::string> columns;
    std::stringstream split(line);
    // Splitting this way yields no field for an empty last column, so such a row has fewer than
    // eight and is skipped below. The rfind call with position 0 tests for the prefix "cf".
    for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
    if (columns.size() < 8 || columns[7].rfind("cf", 0) != 0) continue;
    const std::string& file = columns[0];
    const bool two_part = columns[7] == "cf-two-part";
    std::vector<uint8_t> original = testing::read_file(corpus / file);
    // Works on a copy so that the corpus itself is never at risk. The same name is reused for each
    // row, which works because the catalogs are closed at the end of the inner scope.
    std::filesystem::path copy = dir.write("copy.cf", original);
    {
      v8catalog root(utf8_to_utf16(copy.string()), content_coding::deflated);
      std::unique_ptr<v8catalog> part = open_configuration_part(root);
      EXPECT_EQ(part != nullptr, two_part) << file;
      v8catalog& chosen = part ? *part : root;
      // A file of 16 bytes is just a container header and has no files to look for.
      if (original.size() > 16) {
        for (const char16_t* name : {u"version", u"root"}) {
          v8file* found = chosen.find_file(name);
          ASSERT_NE(found, nullptr) << file;
          EXPECT_NE(load_file_tree(*found).root, nullptr) << file;
        }
      }
    }
    EXPECT_EQ(testing::read_file(copy), original) << file;
    ++checked;
  }
  // Without this, a table with no matching rows would pass although nothing was checked.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace idscout
