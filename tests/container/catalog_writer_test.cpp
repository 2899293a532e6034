/*
 * Checks what a v8catalog writes, down to the bytes: where chains are placed, how blocks are
 * reused and released, and what happens on close. Most tests lend the catalog a memory_stream,
 * write chains directly or let changed files be written back, and then inspect the raw stream.
 * Block headers change as chains are written, while the container header is checked after closing:
 * its first four bytes hold the head of the free list and the four at offset 8 the revision. The
 * last tests compare the writer with the reader and the builder, and check that writes which
 * cannot be done raise a fault.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "container/zip.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "support/container_builder.h"
#include "support/file_hold.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::block_field;
using testing::block_field_value;
using testing::build_container;
using testing::bytes_of;
using testing::container_bytes;
using testing::container_entry;
using testing::container_options;

// A classic block header takes 31 bytes: a line break, three 8-digit hex fields each followed by a
// space, and a line break, so 2 + 3 * 9 + 2. The fields are data length, block length and next
// block. The stream must hold 31 bytes from the given address.
std::string block_header_text(const std::vector<uint8_t>& bytes, int64_t at) {
  return std::string(bytes.begin() + at, bytes.begin() + at + 31);
}

// Reads the chain straight from the stream, without the catalog's own reading path. It can
// therefore be used while the catalog is open, to see what has already been written.
std::string chain_text(stream& data, int64_t address) {
  std::vector<uint8_t> bytes = read_chain(data, address)->bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Reads a little-endian number, so ff ff ff 7f gives 0x7FFFFFFF. The top byte is cast before the
// shift because a byte of 0x80 or more, promoted to int, would be shifted into the sign bit.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

TEST(ContainerWriter, FirstChainOfANewContainer) {
  memory_stream data;
  {
    v8catalog catalog(data, content_coding::stored);
    memory_stream ten(bytes_of("0123456789"));
    // Address 0 asks for a new chain. It starts at 559 because a directory block comes first: 16
    // bytes of container header, 31 of block header and 512 of data.
    EXPECT_EQ(catalog.store_content(ten, 0), 559);
  }
  const std::vector<uint8_t>& bytes = data.bytes();
  ASSERT_EQ(bytes.size(), 559u + 31u + 10u);
  // The directory block is reserved but empty: data length 0, block length 0x200 or 512, and
  // 7fffffff for no next block.
  EXPECT_EQ(block_header_text(bytes, 16), "\r\n00000000 00000200 7fffffff \r\n");
  EXPECT_TRUE(std::all_of(bytes.begin() + 47, bytes.begin() + 559, [](uint8_t b) { return b == 0; }));
  // The content block is exactly as long as its data, 0x0a or 10 bytes, with no padding.
  EXPECT_EQ(block_header_text(bytes, 559), "\r\n0000000a 0000000a 7fffffff \r\n");
  EXPECT_EQ(std::string(bytes.begin() + 590, bytes.end()), "0123456789");
  EXPECT_EQ(le32(bytes, 0), 0x7FFFFFFFu);  // free list untouched
  EXPECT_EQ(le32(bytes, 8), 1u);           // revision raised once on close
}

// A chain keeps its first address however its length changes, so a directory entry pointing at it
// stays valid. The test shrinks 1000 bytes to 700, which still needs both blocks, and then to 100,
// which needs only one.
TEST(ContainerWriter, RewritingKeepsTheFirstAddressAndReleasesTheRest) {
  container_entry two_blocks{u"f", std::vector<uint8_t>(1000, 'o')};
  two_blocks.content_blocks = {512, 512};
  testing::built_container built = build_container({two_blocks}, testing::uncompressed());
  const int64_t first = built.contents[0].blocks[0];
  const int64_t second = built.contents[0].blocks[1];
  memory_stream data(built.bytes);
  {
    v8catalog catalog(data, content_coding::stored);
    memory_stream seven_hundred(std::vector<uint8_t>(700, 'n'));
    EXPECT_EQ(catalog.write_chain(seven_hundred, first, appended_block::exact), first);
    EXPECT_EQ(chain_text(data, first), std::string(700, 'n'));
    // The first block carries the length of the whole chain, 0x2bc or 700, next to its own
    // capacity of 512. The second holds the other 188 bytes, but its data length field is 0.
    EXPECT_EQ(block_header_text(data.bytes(), first), "\r\n000002bc 00000200 " + format_hex8(static_cast<int32_t>(second)) + " \r\n");
    EXPECT_EQ(block_header_text(data.bytes(), second), "\r\n00000000 00000200 7fffffff \r\n");
    EXPECT_EQ(data.bytes()[second + 31 + 188], 'o');  // slack of a reused block keeps its old bytes
    EXPECT_EQ(data.size(), static_cast<int64_t>(built.bytes.size()));

    memory_stream hundred(std::vector<uint8_t>(100, 'h'));
    // 100 bytes fit into the first block, so the chain ends there and the second block moves to
    // the free list. Its data length becomes 7fffffff, the mark of a free block, and it has no
    // successor because the list was empty before.
    EXPECT_EQ(catalog.write_chain(hundred, first, appended_block::exact), first);
    EXPECT_EQ(chain_text(data, first), std::string(100, 'h'));
    EXPECT_EQ(block_header_text(data.bytes(), first), "\r\n00000064 00000200 7fffffff \r\n");
    EXPECT_EQ(catalog.free_head(), second);
    EXPECT_EQ(block_header_text(data.bytes(), second), "\r\n7fffffff 00000200 7fffffff \r\n");
  }
  EXPECT_EQ(le32(data.bytes(), 0), static_cast<uint32_t>(second));
  // Two chains were written, but the revision rises once per close and not once per write.
  EXPECT_EQ(le32(data.bytes(), 8), 1u);
}

// Releasing puts the whole chain on the free list: the head becomes its first block, each block is
// marked free, and the link between the two is kept.
TEST(ContainerWriter, ReleasingAChainOfTwoBlocks) {
  container_entry two_blocks{u"f", bytes_of("abcdefgh")};
  two_blocks.content_blocks = {4, 4};
  testing::built_container built = build_container({two_blocks}, testing::uncompressed());
  const std::vector<int64_t> blocks = built.contents[0].blocks;
  memory_stream data(built.bytes);
  v8catalog catalog(data, content_coding::stored);
  catalog.release_chain(blocks[0]);
  EXPECT_EQ(catalog.free_head(), blocks[0]);
  for (int64_t block : blocks) EXPECT_EQ(block_field_value(data.bytes(), block, block_field::data_length), 0x7FFFFFFF);
  EXPECT_EQ(block_field_value(data.bytes(), blocks[0], block_field::next_block), blocks[1]);
  EXPECT_EQ(block_field_value(data.bytes(), blocks[1], block_field::next_block), 0x7FFFFFFF);
  // Both 0 and 0x7FFFFFFF stand for "no chain", so releasing them changes nothing.
  catalog.release_chain(0);
  catalog.release_chain(0x7FFFFFFF);
  EXPECT_EQ(catalog.free_head(), blocks[0]);
}

// A growing chain takes its own blocks first, then those of the free list in order, and only then
// extends the stream. The text is 50 bytes long, against 42 bytes of existing room.
TEST(ContainerWriter, ChainsGrowThroughTheFreeListThenAppend) {
  container_options options = testing::uncompressed();
  options.free_blocks = {20, 6};
  container_entry small{u"f", bytes_of("0123456789abcdef")};
  testing::built_container built = build_container({small}, options);
  const int64_t first = built.contents[0].first();
  const int64_t end = static_cast<int64_t>(built.bytes.size());
  memory_stream data(built.bytes);
  const std::string fifty = "The quick brown fox jumps over the lazy dog, twice";
  {
    v8catalog catalog(data, content_coding::stored);
    memory_stream source(bytes_of(fifty));
    EXPECT_EQ(catalog.write_chain(source, first, appended_block::exact), first);
    EXPECT_EQ(chain_text(data, first), fifty);
    // Both free blocks were used up, so the head holds the end mark.
    EXPECT_EQ(catalog.free_head(), 0x7FFFFFFF);
    // 16 + 20 + 6 bytes in the old and the free blocks, 8 in one block appended at the end.
    EXPECT_EQ(block_field_value(data.bytes(), built.free_list.blocks[1], block_field::next_block), end);
    EXPECT_EQ(block_header_text(data.bytes(), end), "\r\n00000000 00000008 7fffffff \r\n");
    memory_stream nothing;
    // Even empty content gets a block, since a chain needs an address. It follows the block just
    // appended, at end + 31 + 8, and consists of a header alone.
    int64_t empty_at = catalog.write_chain(nothing, 0, appended_block::exact);
    EXPECT_EQ(empty_at, end + 31 + 8);
    EXPECT_EQ(block_header_text(data.bytes(), empty_at), "\r\n00000000 00000000 7fffffff \r\n");
    EXPECT_EQ(data.size(), empty_at + 31);
  }
  EXPECT_EQ(le32(data.bytes(), 0), 0x7FFFFFFFu);
}

// Reading, also inside a nested catalog, must not count as a change. Comparing all bytes covers
// the revision too, which would rise if closing wrote anything.
TEST(ContainerWriter, NothingWrittenLeavesTheStreamUnchanged) {
  std::vector<uint8_t> inner = container_bytes({{u"root", bytes_of("r")}}, testing::uncompressed());
  std::vector<uint8_t> bytes = container_bytes({{u"metadata", inner}, {u"version", bytes_of("v")}});
  memory_stream data(bytes);
  {
    v8catalog catalog(data, content_coding::deflated);
    memory_stream sink;
    catalog.find_file(u"metadata")->as_catalog()->find_file(u"root")->read_all(sink);
    catalog.find_file(u"version")->read_all(sink);
  }
  EXPECT_EQ(data.bytes(), bytes);
}

TEST(ContainerWriter, UnstoredEntriesAreWrittenBackOnClose) {
  container_entry pending{u"pending", {}};
  // Leaves the entry without stored content. The catalog treats such a file as changed from the
  // moment it opens: it reads as empty and still has to be written.
  pending.store_content = false;
  std::vector<uint8_t> bytes = container_bytes({{u"version", bytes_of("v")}, pending});
  memory_stream data(bytes);
  int64_t stored_at = 0;
  {
    v8catalog catalog(data, content_coding::deflated);
    v8file* file = catalog.find_file(u"pending");
    EXPECT_TRUE(file->content_changed());
    EXPECT_FALSE(file->header_changed());
    memory_stream sink;
    file->read_all(sink);
    EXPECT_EQ(sink.size(), 0);
    // Unloading writes the content at once, while the catalog is still open, and gives the file
    // its address. There are no free blocks to use, so that address is the old end of the stream.
    file->unload_content();
    stored_at = file->content_address();
    EXPECT_EQ(stored_at, static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(file->content_changed());
  }
  // The empty content, deflated, in one block appended at the end; the directory is not rewritten.
  std::unique_ptr<memory_stream> stored = read_chain(data, stored_at);
  stored->seek(0);
  memory_stream inflated;
  inflate_stream(*stored, inflated);
  EXPECT_EQ(inflated.size(), 0);
  // The first 16 bytes are left out because the container header changes with the revision. All
  // that followed it must be untouched.
  EXPECT_EQ(std::vector<uint8_t>(data.bytes().begin() + 16, data.bytes().begin() + static_cast<int64_t>(bytes.size())),
            std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));
  EXPECT_EQ(le32(data.bytes(), 8), 1u);
}

// A change travels outwards on close: the pending file is written into the nested container, and
// the nested bytes, now changed, are written into the content of "metadata". Both containers raise
// their revision.
TEST(ContainerWriter, ChangedNestedContainerIsStoredIntoItsParent) {
  container_entry pending{u"pending", {}};
  pending.store_content = false;
  std::vector<uint8_t> inner = container_bytes({{u"root", bytes_of("r")}, pending}, testing::uncompressed());
  testing::built_container outer = build_container({{u"metadata", inner}});
  memory_stream data(outer.bytes);
  {
    v8catalog catalog(data, content_coding::deflated);
    v8catalog* nested = catalog.find_file(u"metadata")->as_catalog();
    ASSERT_NE(nested, nullptr);
    nested->find_file(u"pending")->load_content();  // only a loaded file is written back
  }
  // The parent's content chain was rewritten in place: read it back and open the nested container.
  v8catalog reread(data, content_coding::deflated);
  v8file* metadata = reread.find_file(u"metadata");
  // The content grew, but its chain still starts at the same block, so the parent's directory
  // needs no change.
  EXPECT_EQ(metadata->content_address(), outer.contents[0].first());
  memory_stream nested_bytes;
  metadata->read_all(nested_bytes);
  // The nested container stores contents plain, so an empty file adds just the 31 bytes of a block
  // header.
  ASSERT_EQ(nested_bytes.size(), static_cast<int64_t>(inner.size()) + 31);  // one empty block appended
  EXPECT_EQ(le32(nested_bytes.bytes(), 8), 1u);                             // the nested revision raised
  v8catalog* nested = metadata->as_catalog();
  ASSERT_NE(nested, nullptr);
  memory_stream root;
  nested->find_file(u"root")->read_all(root);
  EXPECT_EQ(root.bytes(), bytes_of("r"));
  EXPECT_EQ(le32(data.bytes(), 8), 1u);
}

// Writes a container with the writer alone: every header and content, then the directory.
std::vector<uint8_t> write_with_catalog(const std::vector<container_entry>& entries, content_coding coding) {
  // The directory has to come last because its entries hold the addresses that the writes return.
  // Headers go through write_chain as they are, while contents go through store_content, which
  // applies the catalog's coding.
  memory_stream data;
  {
    v8catalog catalog(data, coding);
    std::vector<uint8_t> directory;
    for (const container_entry& entry : entries) {
      memory_stream header(format_file_header({entry.created, entry.modified, entry.name}));
      memory_stream content(entry.content);
      directory_entry place;
      place.header_address = catalog.write_chain(header, 0, appended_block::exact);
      place.content_address = catalog.store_content(content, 0);
      append_directory_entry(directory, place, kClassicLayout);
    }
    memory_stream directory_stream(directory);
    // Address 16 is the directory block reserved by the first write, directly behind the container
    // header.
    catalog.write_chain(directory_stream, 16, appended_block::padded);
  }
  // Taken after the scope has closed the catalog, so the header written on close is included.
  return data.release();
}

// Writes the same entries in both packings and reads them back. The nested container is always
// stored plain and includes an empty file with a Cyrillic name.
TEST(ContainerWriter, RoundTripAgreesWithTheReaderAndTheBuilder) {
  std::vector<uint8_t> nested =
      write_with_catalog({{u"root", bytes_of("inner root")}, {u"пусто", {}}}, content_coding::stored);
  std::vector<uint8_t> big(5000);
  // The pattern repeats every 251 bytes and 5000 bytes exceed a 512-byte block, so lost or shifted
  // data would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 % 251);
  const std::vector<container_entry> entries = {
      {u"version", bytes_of("{{216,0}}")}, {u"metadata", nested}, {u"Большой", big}};
  for (bool compressed : {false, true}) {
    const content_coding coding = compressed ? content_coding::deflated : content_coding::stored;
    std::vector<uint8_t> written = write_with_catalog(entries, coding);
    v8catalog catalog(std::make_unique<memory_stream>(written), coding);
    for (const container_entry& entry : entries) {
      v8file* file = catalog.find_file(entry.name);
      ASSERT_NE(file, nullptr);
      memory_stream content;
      file->read_all(content);
      EXPECT_EQ(content.bytes(), entry.content) << compressed;
      EXPECT_EQ(file->created(), entry.created);
    }
    v8catalog* inner = catalog.find_file(u"metadata")->as_catalog();
    ASSERT_NE(inner, nullptr);
    memory_stream inner_root;
    inner->find_file(u"ROOT")->read_all(inner_root);
    EXPECT_EQ(inner_root.bytes(), bytes_of("inner root"));

    container_options options;
    options.compressed = compressed;
    options.revision = 1;
    // Reading back alone would miss a mistake that reader and writer share, so the bytes are also
    // compared with the builder's. The builder is given revision 1 because the writer's single
    // close raised it to that.
    EXPECT_EQ(written, container_bytes(entries, options)) << "the builder lays out the same bytes, compressed "
                                                          << compressed;
  }
}

// Covers three reasons for refusing a write: a file that cannot be opened for writing, a wide
// container, and a chain whose blocks cannot be reused.
TEST(ContainerWriter, FailedWritesRaiseFault) {
  container_entry pending{u"pending", {}};
  pending.store_content = false;
  std::vector<uint8_t> bytes = container_bytes({{u"version", bytes_of("v")}, pending});
  {
    // A file that cannot be opened for writing is read, but a write-back fails and changes nothing.
    testing::temp_dir dir;
    std::filesystem::path path = dir.write("held.cf", bytes);
    std::u16string path16 = utf8_to_utf16(path.string());
    testing::file_hold holder(path);
    {
      v8catalog catalog(path16, content_coding::deflated);
      v8file* file = catalog.find_file(u"pending");
      ASSERT_NE(file, nullptr);
      file->load_content();
      // The unload has to store the pending content and so reports the failure to its caller. The
      // catalog is then destroyed while the file is still held, and the bytes on disk must be the
      // same afterwards.
      EXPECT_THROW(file->unload_content(), fault);
    }
    EXPECT_EQ(testing::read_file(path), bytes);
  }
  {
    container_options wide;
    wide.width = testing::container_width::wide;
    memory_stream data(container_bytes({{u"a", bytes_of("x")}}, wide));
    v8catalog catalog(data, content_coding::deflated);
    memory_stream source(bytes_of("y"));
    // Wide containers are only read: both writing a new chain and releasing one are refused.
    EXPECT_THROW(catalog.write_chain(source, 0, appended_block::exact), fault);
    EXPECT_THROW(catalog.release_chain(20), fault);
  }
  struct {
    const char* name;
    bool release_fails;  // releasing rewrites headers only
    void (*damage)(testing::built_container&);
  } cases[] = {
      {"a block to reuse running past the end", false,
       [](testing::built_container& b) { b.bytes.resize(b.bytes.size() - 20); }},
      {"a block to reuse without a header shape", true, [](testing::built_container& b) {
         // Overwrites the first byte of the second block's header, so it no longer starts with a
         // line break.
         b.bytes[static_cast<size_t>(b.contents[0].blocks[1])] = 'x';
       }},
      {"a cycle of empty blocks", true, [](testing::built_container& b) {
         // Blocks of length zero never reduce the amount still to be written, so following this
         // cycle would go on forever unless it is noticed.
         for (int64_t block : b.contents[0].blocks) testing::set_block_field(b.bytes, block, block_field::block_length, 0);
         testing::set_block_field(b.bytes, b.contents[0].blocks[1], block_field::next_block, b.contents[0].blocks[0]);
       }},
  };
  for (const auto& c : cases) {
    container_entry two{u"f", std::vector<uint8_t>(40, 'o')};
    two.content_blocks = {20, 20};
    testing::built_container built = build_container({two}, testing::uncompressed());
    c.damage(built);
    memory_stream data(built.bytes);
    v8catalog catalog(data, content_coding::stored);
    // 60 bytes exceed the 40 that the two blocks hold, so the writer has to go through the whole
    // chain and would then append.
    memory_stream source(std::vector<uint8_t>(60, 'n'));
    const int64_t size_before = data.size();
    EXPECT_THROW(catalog.write_chain(source, built.contents[0].first(), appended_block::exact), fault) << c.name;
    EXPECT_EQ(data.size(), size_before) << c.name << ": nothing written past the end";
    if (c.release_fails) {
      EXPECT_THROW(catalog.release_chain(built.contents[0].first()), fault) << c.name;
    } else {
      EXPECT_NO_THROW(catalog.release_chain(built.contents[0].first())) << c.name;
    }
  }
}

}  // namespace
}  // namespace idscout
