// The chains of one container never share a block: a damaged directory whose
// entries name the same header or content chain over and over must not make a
// small file cost quadratic work or memory, while sound containers of many
// files and long chains read as before.
#include <gtest/gtest.h>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "container/configuration_part.h"
#include "container/container_format.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "support/container_builder.h"

namespace idscout {
namespace {

using testing::built_container;
using testing::container_entry;

constexpr int64_t kBlockHeader = 31;

// Which address of a directory entry is repointed.
enum class entry_address { header, content };

// Points the `which` address of directory entry `i` at `address`.
void repoint(built_container& built, size_t i, entry_address which, int64_t address) {
  const size_t at = static_cast<size_t>(built.directory.blocks.front() + kBlockHeader) + 12 * i +
                    (which == entry_address::header ? 0 : 4);
  for (int b = 0; b < 4; ++b) built.bytes[at + b] = static_cast<uint8_t>(address >> (8 * b));
}

std::vector<container_entry> small_files(size_t count) {
  std::vector<container_entry> files;
  for (size_t i = 0; i < count; ++i) files.push_back({u"f" + std::u16string(1, char16_t(u'a' + i % 26)), {1, 2, 3}});
  return files;
}

// A container whose first file has a header chain of `blocks` blocks (the
// name in the first, nothing in the rest) and `count` - 1 small files after it.
built_container with_long_header(size_t count, size_t blocks, size_t name_length) {
  std::vector<container_entry> files = small_files(count);
  files[0].name = std::u16string(name_length, u'N');
  files[0].header_blocks.assign(blocks, 0);
  files[0].header_blocks[0] = static_cast<int64_t>(24 + 2 * name_length);
  return testing::build_container(files, testing::uncompressed());
}

struct directory_case {
  const char* name;
  built_container (*make)();
  size_t files;  // listed by the catalog
};

void PrintTo(const directory_case& c, std::ostream* out) { *out << c.name; }

class DirectoryBounds : public ::testing::TestWithParam<directory_case> {};

TEST_P(DirectoryBounds, CatalogListsWhatASoundDirectoryHolds) {
  const directory_case& c = GetParam();
  memory_stream data(c.make().bytes);
  v8catalog catalog(data, content_coding::stored);
  size_t listed = 0;
  for (v8file* f = catalog.first_file(); f != nullptr; f = f->next()) ++listed;
  EXPECT_EQ(listed, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Regression, DirectoryBounds,
    ::testing::Values(
        directory_case{"SoundLongHeadersAndManyFiles",
                       [] { return with_long_header(400, 300, 2000); }, 400},
        // Every entry names the first file's header of 4 KB: together far more than the file.
        directory_case{"OneLongHeaderNamedByEveryEntry",
                       [] {
                         built_container built = with_long_header(400, 1, 2000);
                         for (size_t i = 1; i < 400; ++i) repoint(built, i, entry_address::header, built.headers[0].first());
                         return built;
                       },
                       0},
        // Entry i names block i of one header chain of 400 blocks, each block
        // claiming a byte to carry: 80,000 blocks walked in all.
        directory_case{"EntriesNamingBlocksOfOneLongChain",
                       [] {
                         built_container built = with_long_header(400, 400, 4);
                         for (size_t i = 1; i < 400; ++i) {
                           repoint(built, i, entry_address::header, built.headers[0].blocks[i]);
                           testing::set_block_field(built.bytes, built.headers[0].blocks[i],
                                                    testing::block_field::data_length, 1);
                         }
                         return built;
                       },
                       0}));

// Counts the block headers read from it.
class counting_stream : public memory_stream {
 public:
  explicit counting_stream(std::vector<uint8_t> bytes) : memory_stream(std::move(bytes)) {}
  size_t read_at(int64_t offset, void* destination, size_t count) override {
    ++reads;
    return memory_stream::read_at(offset, destination, count);
  }
  int64_t reads = 0;
};

TEST(ContainerEnd, ChainsSharingBlocksAreWalkedOnce) {
  // The first file's content is a chain of 1000 empty blocks; every other
  // entry but the last names one block of it as its content.
  std::vector<container_entry> files = small_files(1000);
  files[0].content_blocks.assign(1000, 0);
  files[0].content_blocks[0] = 3;
  const testing::container_options plain = testing::uncompressed();
  built_container built = testing::build_container(files, plain);
  for (size_t i = 1; i < 999; ++i) repoint(built, i, entry_address::content, built.contents[0].blocks[i]);
  counting_stream data(built.bytes);
  EXPECT_EQ(container_end(data, kClassicLayout), static_cast<int64_t>(built.bytes.size()));
  EXPECT_LT(data.reads, 10000);  // some 4,000 blocks in the file; half a million walked block by block
}

TEST(ContainerEnd, ChainComingBackToItsOwnBlockIsStillACycle) {
  std::vector<container_entry> files = small_files(2);
  files[1].content_blocks = {1, 1, 1};
  built_container built = testing::build_container(files);
  const std::vector<int64_t>& blocks = built.contents[1].blocks;
  testing::set_block_field(built.bytes, blocks[2], testing::block_field::next_block, blocks[1]);
  memory_stream data(built.bytes);
  EXPECT_THROW(container_end(data, kClassicLayout), fault);
}

}  // namespace
}  // namespace idscout
