/*
 * Checks how v8catalog opens, lists, searches and nests containers, and how it treats damaged
 * ones. A builder supplies container bytes and their block addresses; the catalog opens them
 * through a path, an owned stream or a borrowed one, and files are reached by walking the list or
 * by find_file. Where the bytes left behind matter, the catalog lives in an inner scope, so its
 * destructor has run before they are compared. Damage takes two routes: a bad directory or file
 * header gives an empty catalog, while bad content raises a fault when it is read.
 */
#include "container/catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "container/catalog_file.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "support/container_builder.h"
#include "support/file_hold.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::block_field;
using testing::build_container;
using testing::bytes_of;
using testing::container_bytes;
using testing::container_entry;
using testing::container_options;
using testing::container_width;

// Collects the decoded content through a memory_stream. Building the string from a range keeps
// zero bytes, so binary content compares in full. The caller must have a real file, since
// find_file can return null.
std::string content_of(v8file& file) {
  memory_stream target;
  file.read_all(target);
  return std::string(target.bytes().begin(), target.bytes().end());
}

// Follows next() from the first file, so the result shows the stored order and keeps duplicates
// that a lookup by name would hide. An empty catalog gives an empty vector.
std::vector<std::u16string> names_in_order(const v8catalog& catalog) {
  std::vector<std::u16string> names;
  for (v8file* f = catalog.first_file(); f != nullptr; f = f->next()) names.emplace_back(f->name());
  return names;
}

// A missing file is created as an empty container, but a directory, or a path whose parent folder
// does not exist, makes the constructor raise a fault.
TEST(Catalog, MissingPathBecomesTheEmptyContainer) {
  testing::temp_dir dir;
  std::filesystem::path path = dir.path() / "new.cf";
  {
    v8catalog catalog(utf8_to_utf16(path.string()), content_coding::deflated);
    EXPECT_EQ(catalog.first_file(), nullptr);
    EXPECT_EQ(catalog.find_file(u"version"), nullptr);
  }
  EXPECT_EQ(testing::read_file(path), testing::empty_container_bytes());
  EXPECT_THROW(v8catalog(utf8_to_utf16(dir.path().string()), content_coding::deflated), fault);  // a directory
  EXPECT_THROW(v8catalog(utf8_to_utf16((dir.path() / "no" / "such.cf").string()), content_coding::deflated), fault);
}

// A stream of zero bytes is handled like a new file. The catalog only borrows it, so data is
// declared outside the scope and has to outlive the catalog.
TEST(Catalog, EmptyStreamReceivesTheEmptyContainer) {
  memory_stream data;
  {
    v8catalog catalog(data, content_coding::deflated);
    EXPECT_EQ(catalog.first_file(), nullptr);
  }
  EXPECT_EQ(data.bytes(), testing::empty_container_bytes());  // and the borrowed stream is still alive
}

// Runs the four combinations of width and packing through one set of expectations, so a difference
// between them shows up as a failure with its combination in the trace.
TEST(Catalog, ReadsFilesOfBothWidthsAndBothPackings) {
  for (container_width width : {container_width::classic, container_width::wide}) {
    for (bool compressed : {false, true}) {
      container_options options;
      options.width = width;
      options.compressed = compressed;
      container_entry multi{u"root", bytes_of("{2,c2e4a5ee-1234-4d6f-9abc-0123456789ab}")};
      // Blocks of 4 bytes split the content over a chain, so reading it depends on following the
      // next-block links.
      multi.content_blocks = {4, 4, 4};
      container_entry empty{u"empty", {}};
      empty.content_blocks = {0};
      testing::built_container built =
          build_container({{u"version", bytes_of("{{216,0}}")}, multi, empty}, options);
      v8catalog catalog(std::make_unique<memory_stream>(built.bytes),
                        compressed ? content_coding::deflated : content_coding::stored);
      SCOPED_TRACE(::testing::Message() << "wide " << (width == container_width::wide) << " compressed " << compressed);
      EXPECT_EQ(catalog.layout(), width == container_width::wide ? kWideLayout : kClassicLayout);
      EXPECT_EQ(names_in_order(catalog), (std::vector<std::u16string>{u"version", u"root", u"empty"}));
      ASSERT_NE(catalog.find_file(u"root"), nullptr);
      EXPECT_EQ(content_of(*catalog.find_file(u"root")), "{2,c2e4a5ee-1234-4d6f-9abc-0123456789ab}");
      EXPECT_EQ(content_of(*catalog.find_file(u"version")), "{{216,0}}");
      EXPECT_EQ(content_of(*catalog.find_file(u"empty")), "");
      v8file* version = catalog.find_file(u"version");
      // The entry was built without explicit dates, so a default container_entry supplies the
      // expected values.
      EXPECT_EQ(version->created(), container_entry{}.created);
      EXPECT_EQ(version->modified(), container_entry{}.modified);
      EXPECT_EQ(version->header_address(), built.headers[0].first());
      EXPECT_EQ(version->content_address(), built.contents[0].first());
    }
  }
}

// Case folding has to cover Cyrillic as well as Latin letters, in the query and in the stored name
// alike.
TEST(Catalog, FindFileIgnoresLetterCase) {
  v8catalog catalog(std::make_unique<memory_stream>(container_bytes(
                        {{u"Справочник.Номенклатура", bytes_of("1")}, {u"metadata", bytes_of("2")}}, testing::uncompressed())),
                    content_coding::stored);
  for (const char16_t* query : {u"справочник.номенклатура", u"СПРАВОЧНИК.НОМЕНКЛАТУРА", u"сПрАвОчНиК.нОмЕнКлАтУрА",
                                u"Справочник.Номенклатура"}) {
    v8file* f = catalog.find_file(query);
    ASSERT_NE(f, nullptr) << utf16_to_utf8(query);
    EXPECT_EQ(content_of(*f), "1");
  }
  EXPECT_EQ(content_of(*catalog.find_file(u"METADATA")), "2");
  // A prefix of a stored name is not a match, and an empty query finds nothing.
  EXPECT_EQ(catalog.find_file(u"Справочник"), nullptr);
  EXPECT_EQ(catalog.find_file(u""), nullptr);
}

// "root" and "ROOT" are one name to a lookup, which returns the later entry. The list is not
// merged: it keeps both, in stored order and with their own spelling.
TEST(Catalog, LaterDuplicateNameWins) {
  v8catalog catalog(std::make_unique<memory_stream>(container_bytes(
                        {{u"root", bytes_of("first")}, {u"other", bytes_of("x")}, {u"ROOT", bytes_of("second")}},
                        testing::uncompressed())),
                    content_coding::stored);
  EXPECT_EQ(content_of(*catalog.find_file(u"root")), "second");
  EXPECT_EQ(names_in_order(catalog), (std::vector<std::u16string>{u"root", u"other", u"ROOT"}));
  // With three files, two steps back from the last must reach the first, which checks the backward
  // links as well.
  EXPECT_EQ(catalog.last_file()->previous()->previous(), catalog.first_file());
}

// The first lookups walk the files, later ones use an index: both give the
// same answers, duplicates included.
TEST(Catalog, LookupsAnswerAlikeBeforeAndAfterTheIndexIsBuilt) {
  v8catalog catalog(std::make_unique<memory_stream>(container_bytes(
                        {{u"root", bytes_of("first")}, {u"Справочник", bytes_of("ref")}, {u"ROOT", bytes_of("second")},
                         {u"version", bytes_of("v")}},
                        testing::uncompressed())),
                    content_coding::stored);
  // The empty string stands for "not found" here. That is unambiguous because no file in this
  // container has empty content.
  const std::pair<std::u16string, std::string> queries[] = {
      {u"Root", "second"}, {u"СПРАВОЧНИК", "ref"}, {u"VERSION", "v"}, {u"справочник", "ref"}, {u"roots", ""}};
  // Four rounds of five queries make twenty lookups on one catalog, so the same query is asked
  // both early and late.
  for (int round = 0; round < 4; ++round) {
    for (const auto& [query, content] : queries) {
      v8file* found = catalog.find_file(query);
      EXPECT_EQ(found == nullptr ? "" : content_of(*found), content) << utf16_to_utf8(query) << " round " << round;
    }
  }
}

// The inner container is stored plain inside an outer one whose contents are deflated, so the two
// levels need different codings.
TEST(Catalog, NestedCatalogs) {
  std::vector<uint8_t> inner = container_bytes({{u"root", bytes_of("inner root")}}, testing::uncompressed());
  std::vector<uint8_t> outer_bytes =
      container_bytes({{u"metadata", inner}, {u"version", bytes_of("{{1}}")}}, container_options{});
  v8catalog outer(std::make_unique<memory_stream>(outer_bytes), content_coding::deflated);
  v8file* metadata = outer.find_file(u"metadata");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->full_name(), u"metadata");
  EXPECT_EQ(outer.find_file(u"version")->as_catalog(), nullptr);
  EXPECT_FALSE(outer.find_file(u"version")->is_container());

  v8catalog* nested = metadata->as_catalog();
  ASSERT_NE(nested, nullptr);
  // A second call returns the same object, so the nested catalog is kept with its file and not
  // built anew.
  EXPECT_EQ(metadata->as_catalog(), nested);
  EXPECT_EQ(nested->coding(), content_coding::stored);
  EXPECT_EQ(nested->owner_file(), metadata);
  v8file* root = nested->find_file(u"Root");
  ASSERT_NE(root, nullptr);
  // The path joins the names with a backslash and uses the stored spelling "root", not the "Root"
  // of the query.
  EXPECT_EQ(root->full_name(), u"metadata\\root");
  EXPECT_EQ(content_of(*root), "inner root");

  // Unloading goes through the nested catalog, which unloads the same file once more.
  metadata->unload_content();
  EXPECT_FALSE(metadata->loaded());
  // After unloading, the nested catalog and its file are fetched again instead of using the
  // earlier pointers.
  v8catalog* reopened = metadata->as_catalog();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(content_of(*reopened->find_file(u"root")), "inner root");
}

// One damaged chain in the directory or in a file header empties the whole catalog without raising
// a fault, and closing it must leave the stream as it was.
TEST(Catalog, DamagedDirectoryGivesAnEmptyCatalog) {
  struct {
    const char* name;
    void (*damage)(testing::built_container&);
  } cases[] = {
      {"directory chain past the end",
       [](testing::built_container& b) {
         // Both the block and its data now claim 1,048,576 bytes, far more than this small
         // container holds.
         testing::set_block_field(b.bytes, b.directory.first(), block_field::block_length, 0x100000);
         testing::set_block_field(b.bytes, b.directory.first(), block_field::data_length, 0x100000);
       }},
      {"directory chain in a cycle",
       [](testing::built_container& b) {
         testing::set_block_field(b.bytes, b.directory.blocks.back(), block_field::next_block, b.directory.first());
       }},
      {"a header chain past the end",
       [](testing::built_container& b) {
         // Only the header of "b" is damaged, yet "a" disappears too. The length is 15 below the
         // signed 32-bit maximum, so adding the 31 header bytes alone would already overflow 32
         // bits.
         testing::set_block_field(b.bytes, b.headers[1].first(), block_field::block_length, 0x7FFFFFF0);
         testing::set_block_field(b.bytes, b.headers[1].first(), block_field::data_length, 0x7FFFFFF0);
       }},
  };
  for (const auto& c : cases) {
    container_options options = testing::uncompressed();
    // Two directory blocks let the cycle case link the last block back to a different one.
    options.directory_blocks = {12, 12};
    testing::built_container built = build_container({{u"a", bytes_of("1")}, {u"b", bytes_of("2")}}, options);
    {
      // Opening the undamaged bytes first proves that a later empty result comes from the damage
      // and not from the fixture.
      v8catalog intact(std::make_unique<memory_stream>(built.bytes), content_coding::stored);
      ASSERT_NE(intact.find_file(u"b"), nullptr) << c.name;
    }
    c.damage(built);
    std::vector<uint8_t> before = built.bytes;
    memory_stream data(built.bytes);
    {
      v8catalog catalog(data, content_coding::deflated);
      EXPECT_EQ(catalog.first_file(), nullptr) << c.name;
      EXPECT_EQ(catalog.find_file(u"a"), nullptr) << c.name;
      // The coding is stored although deflated was asked for, and the free head is 0, not the
      // 0x7FFFFFFF that ends a free list.
      EXPECT_EQ(catalog.coding(), content_coding::stored) << c.name;
      EXPECT_EQ(catalog.free_head(), 0) << c.name;
    }
    EXPECT_EQ(data.bytes(), before) << c.name;
  }
}

// The directory is sound here, so the catalog opens and lists its files. Each bad content fails
// only when it is used, leaves its file unloaded and does not affect its neighbours.
TEST(Catalog, ContentErrorsPassToTheCaller) {
  container_entry bad_deflate{u"bad", {}};
  // Raw content goes into the container as given, without being deflated, so inflating it must
  // fail.
  bad_deflate.raw_content = bytes_of("definitely not deflate");
  container_entry cycle{u"cycle", bytes_of("0123456789")};
  cycle.content_blocks = {5, 5};
  container_entry past_end{u"past", bytes_of("0123456789")};
  testing::built_container built =
      build_container({bad_deflate, cycle, {u"good", bytes_of("fine")}, past_end}, container_options{});
  // The second content block points back to the first, so the chain never ends.
  testing::set_block_field(built.bytes, built.contents[1].blocks[1], block_field::next_block,
                           built.contents[1].first());
  // Dropping one byte shortens the last block in the container. "past" is therefore the last
  // entry; "good" stands before it and stays whole.
  built.bytes.resize(built.bytes.size() - 1);
  v8catalog catalog(std::make_unique<memory_stream>(built.bytes), content_coding::deflated);
  for (const char16_t* name : {u"bad", u"cycle", u"past"}) {
    v8file* f = catalog.find_file(name);
    ASSERT_NE(f, nullptr);
    memory_stream target;
    EXPECT_THROW(f->read_all(target), fault) << utf16_to_utf8(name);
    EXPECT_THROW(f->is_container(), fault) << utf16_to_utf8(name);
    EXPECT_THROW(f->as_catalog(), fault) << utf16_to_utf8(name);
    EXPECT_FALSE(f->loaded()) << utf16_to_utf8(name);
  }
  EXPECT_EQ(content_of(*catalog.find_file(u"good")), "fine");
}

TEST(Catalog, ReadOnlyFileIsStillRead) {
  testing::temp_dir dir;
  std::filesystem::path path =
      dir.write("held.cf", container_bytes({{u"version", bytes_of("{{216,0}}")}}, container_options{}));
  std::u16string path16 = utf8_to_utf16(path.string());
  // Another holder keeps the file locked for writing: the catalog falls back to reading it shared.
  testing::file_hold holder(path);
  // The catalog is declared after the holder and so destroyed before it, which means that closing
  // also happens while the file is locked.
  v8catalog catalog(path16, content_coding::deflated);
  ASSERT_NE(catalog.find_file(u"version"), nullptr);
  EXPECT_EQ(content_of(*catalog.find_file(u"version")), "{{216,0}}");
}

}  // namespace
}  // namespace idscout
