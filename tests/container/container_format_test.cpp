/*
 * Checks how a container is turned into bytes and back, from the smallest unit up: hex numbers,
 * block headers, recognition of a whole container, chains of blocks, packed chains, directory
 * entries and file headers. Most chain tests take one path: plain_chain lays out a single content
 * in blocks of chosen capacities, the test may overwrite header fields or cut bytes, and a
 * memory_stream over the result goes to read_chain or inflate_chain at the first block's address.
 * The builder tells where it put the blocks, so damage is aimed by address. The time tests need
 * local time to be UTC and are skipped otherwise.
 */
#include "container/container_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/fault.h"
#include "support/container_builder.h"
#include "support/utc_time_zone.h"

namespace idscout {
namespace {

using testing::block_field;
using testing::build_container;
using testing::container_entry;
using testing::container_options;
using testing::container_width;
using testing::set_block_field;

// The vector is returned by value, so the bytes outlive the temporary stream that read_chain hands
// back. A wide container needs its own layout passed in, because the default is the classic one.
std::vector<uint8_t> read_bytes(stream& source, int64_t address, const container_layout& layout = kClassicLayout) {
  return read_chain(source, address, layout)->bytes();
}

// Eight digits fill 32 bits, so the first one carries the sign: 80000000 is INT32_MIN. The last
// rows fix what characters that are not hex digits yield, since no error is raised for them. ':'
// gives 3, which is 0x3A - 0x37 as for an upper-case letter, where a digit's base 0x30 would give
// 0xA. 'G' gives 0x47 - 0x37 = 0x10, whose low nibble is 0.
TEST(ContainerFormat, HexFields) {
  struct {
    const char* text;
    int32_t value;
  } reads[] = {
      {"7fffffff", 0x7FFFFFFF}, {"7FFFFFFF", 0x7FFFFFFF}, {"00000200", 512},     {"0000aBcD", 0xABCD},
      {"ffffffff", -1},         {"80000000", INT32_MIN},  {"0000000g", 0x0},     // 'g' - 0x57 = 0x10, low nibble 0
      {"0000000:", 0x3},        {"0000000 ", 0x0},        {"G0000000", 0x0},
  };
  for (const auto& r : reads) EXPECT_EQ(parse_hex8(r.text), r.value) << r.text;
  struct {
    int32_t value;
    const char* text;
  } writes[] = {{0x7FFFFFFF, "7fffffff"}, {-1, "ffffffff"}, {0x1A2B, "00001a2b"}, {0, "00000000"}};
  // Output is lower case and padded with zeros to eight places. The second check takes the value
  // back through the parser, so -1 has to survive being written as unsigned digits.
  for (const auto& w : writes) {
    EXPECT_EQ(format_hex8(w.value), w.text);
    EXPECT_EQ(parse_hex8(format_hex8(w.value)), w.value);
  }
}

TEST(ContainerFormat, BlockHeadersOfBothWidths) {
  for (const container_layout* layout : {&kClassicLayout, &kWideLayout}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(layout->block_header_size));
    // The three values differ, so a parser that mixed up two of the fields would be caught.
    block_header written{0x1234, 0x200, layout->end_marker};
    format_block_header(written, *layout, bytes.data());
    EXPECT_TRUE(has_block_header_shape(bytes, *layout));
    block_header read = parse_block_header(bytes, *layout);
    EXPECT_EQ(read.data_length, 0x1234);
    EXPECT_EQ(read.block_length, 0x200);
    EXPECT_EQ(read.next_block, layout->end_marker);
    // The classic header is 31 bytes: CR LF, three groups of eight digits with a space after each,
    // CR LF. Later tests count on this length when they step back from the end of the bytes.
    if (layout == &kClassicLayout) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\r\n00001234 00000200 7fffffff \r\n");
    }
    // The shape check covers the separators and not the digits. An 'x' in place of a CR, LF or
    // space is refused, while an 'x' among the digits passes, although it is no hex digit.
    for (size_t at = 0; at < bytes.size(); ++at) {
      std::vector<uint8_t> damaged = bytes;
      damaged[at] = 'x';
      bool is_digit_position = bytes[at] != '\r' && bytes[at] != '\n' && bytes[at] != ' ';
      EXPECT_EQ(has_block_header_shape(damaged, *layout), is_digit_position) << "byte " << at;
    }
    // One byte short of a full header has no shape, even with the bytes that remain intact.
    bytes.pop_back();
    EXPECT_FALSE(has_block_header_shape(bytes, *layout));
  }
}

TEST(ContainerFormat, EmptyContainerTest) {
  std::vector<uint8_t> empty = testing::empty_container_bytes();
  EXPECT_EQ(empty_container(kClassicLayout), empty);
  memory_stream exact(empty);
  EXPECT_TRUE(looks_like_container(exact));
  // Flipping the lowest bit at each position in turn shows that no byte of the empty container is
  // left out of the comparison.
  for (size_t at = 0; at < empty.size(); ++at) {
    std::vector<uint8_t> changed = empty;
    changed[at] ^= 0x01;
    memory_stream s(changed);
    EXPECT_FALSE(looks_like_container(s)) << "byte " << at;
  }
  memory_stream wide_empty(empty_container(kWideLayout));
  EXPECT_EQ(detect_container(wide_empty), &kWideLayout);
}

TEST(ContainerFormat, ContainerTestLooksAtTheDirectoryAndTheFreeHead) {
  // 47 bytes: the empty container and an empty directory block of 512 bytes whose body is missing.
  std::vector<uint8_t> small = testing::empty_container_bytes();
  // A complete 31-byte header that claims a body of 512 bytes. With the 16 bytes of the empty
  // container it makes 47, and the absent body must not prevent recognition.
  std::string block = "\r\n00000000 00000200 7fffffff \r\n";
  small.insert(small.end(), block.begin(), block.end());
  memory_stream s47(small);
  EXPECT_EQ(detect_container(s47), &kClassicLayout);
  // Without its last byte the directory header is incomplete, so 47 bytes is the shortest
  // container with a directory block that is recognised.
  small.pop_back();
  memory_stream s46(small);
  EXPECT_FALSE(looks_like_container(s46));

  container_options with_free;
  with_free.free_blocks = {40};
  testing::built_container built = build_container({{u"a", {1, 2, 3}}}, with_free);
  memory_stream good(built.bytes);
  EXPECT_TRUE(looks_like_container(good));
  // The directory stays intact in these rows and just the free head is wrong, which alone has to
  // be enough to refuse the container.
  struct {
    const char* name;
    uint32_t free_head;
  } bad_free_heads[] = {
      {"inside a block body", static_cast<uint32_t>(built.free_list.first() + 1)},
      {"past the end", static_cast<uint32_t>(built.bytes.size())},
      {"no room for a header after it", static_cast<uint32_t>(built.bytes.size() - 31)},
      {"negative", 0x80000000u},
  };
  for (const auto& c : bad_free_heads) {
    std::vector<uint8_t> bytes = built.bytes;
    // The free head is the first four bytes of the container, low byte first: 0x80000000 is stored
    // as 00 00 00 80, which is negative as a signed 32-bit number.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(c.free_head >> (8 * i));
    memory_stream s(bytes);
    EXPECT_FALSE(looks_like_container(s)) << c.name;
  }

  container_options wide;
  wide.width = container_width::wide;
  memory_stream wide_stream(testing::container_bytes({{u"a", {1}}}, wide));
  EXPECT_EQ(detect_container(wide_stream), &kWideLayout);
  // Naming a layout limits the check to that width, so a good wide container is refused when asked
  // about as a classic one.
  EXPECT_FALSE(looks_like_container(wide_stream, kClassicLayout));
  memory_stream text(testing::bytes_of(std::string(100, 'x')));
  EXPECT_EQ(detect_container(text), nullptr);
}

// A container whose single content chain is laid out by the test; returns its
// bytes and the chain's first block.
testing::built_container plain_chain(std::vector<uint8_t> content, std::vector<int64_t> blocks,
                                     container_width width = container_width::classic, bool upper = false) {
  // Without compression the blocks hold exactly the given bytes, so a test can compare them as
  // text or pass in a deflate stream that it packed or damaged itself.
  container_options options = testing::uncompressed();
  options.width = width;
  options.upper_case_digits = upper;
  container_entry entry{u"f", std::move(content)};
  // Capacities in chain order. Callers also pass an empty list, a closing 0 or capacities that add
  // up to less than the content, and still expect the whole content to be in the chain.
  entry.content_blocks = std::move(blocks);
  return build_container({entry}, options);
}

// The total in the first header limits what is read, and the end of the chain limits it too. In
// the first row 3 bytes come from the first block and, of the total of 8, 5 from the second. A
// total of 100 over 13 bytes gives those 13 without a fault, and a negative total counts as
// nothing.
TEST(ContainerFormat, ReadChainCarriesWhatTheTotalAllows) {
  const std::vector<uint8_t> abc = testing::bytes_of("abcdefghijklm");
  struct {
    const char* name;
    std::vector<int64_t> capacities;
    std::optional<int64_t> data_length;  // written into the first block; unset keeps the built value
    std::string expected;
  } cases[] = {
      {"two blocks of 3 and 10, total 8", {3, 10}, 8, "abcdefgh"},
      {"total 0 while blocks hold bytes", {3, 10}, 0, ""},
      {"total reached before the last block", {5, 4, 4}, 9, "abcdefghi"},
      {"a block of capacity 0 in the middle", {5, 0, 8}, std::nullopt, "abcdefghijklm"},
      {"chain shorter than its total", {3, 10}, 100, "abcdefghijklm"},
      {"negative total", {3, 10}, -5, ""},
  };
  for (const auto& c : cases) {
    testing::built_container built = plain_chain(abc, c.capacities);
    int64_t first = built.contents[0].first();
    // This has to come before the stream is made, so that the reader meets the changed total.
    if (c.data_length) set_block_field(built.bytes, first, block_field::data_length, *c.data_length);
    memory_stream s(built.bytes);
    std::vector<uint8_t> got = read_bytes(s, first);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.expected) << c.name;
  }
}

TEST(ContainerFormat, ReadChainOfBothWidthsAndDigitCases) {
  const std::vector<uint8_t> content = testing::bytes_of("0123456789abcdefghijklmnopqrstuvwxyz");
  for (container_width width : {container_width::classic, container_width::wide}) {
    for (bool upper : {false, true}) {
      // The capacities add up to 21 of the 36 bytes, and reading must still return all 36.
      // Upper-case digits in the headers must not change the result.
      testing::built_container built = plain_chain(content, {7, 7, 7}, width, upper);
      memory_stream s(built.bytes);
      const container_layout& layout = width == container_width::wide ? kWideLayout : kClassicLayout;
      EXPECT_EQ(read_bytes(s, built.contents[0].first(), layout), content) << upper;
    }
  }
}

TEST(ContainerFormat, ReadChainEmptyForAddressesWithoutAHeader) {
  testing::built_container built = plain_chain(testing::bytes_of("abc"), {});
  memory_stream s(built.bytes);
  const int64_t size = static_cast<int64_t>(built.bytes.size());
  // None of these addresses has room for a header: size - 30 leaves 30 bytes where 31 are needed,
  // and 0x7FFFFFFF is the classic end marker.
  for (int64_t address : {int64_t{-1}, int64_t{0x7FFFFFFF}, size - 30, size, size + 1000}) {
    // The target starts with old bytes to show that reading nothing still empties it and puts its
    // position back to 0.
    memory_stream target;
    target.write("old", 3);
    read_chain(s, address, target);
    EXPECT_EQ(target.size(), 0) << address;
    EXPECT_EQ(target.position(), 0) << address;
  }
  memory_stream target;
  read_chain(s, built.contents[0].first(), target);
  // After a successful read the position is at the end of the data, so a caller that wants to read
  // the target must seek first.
  EXPECT_EQ(target.position(), 3);
}

// Each row damages one chain in its own way and expects a fault instead of an endless walk or a
// partial result. In two of the cycle rows the content is complete before the bad link is met, so
// the reader has to follow the links beyond the point where the total is reached.
TEST(ContainerFormat, DamagedChainsRaiseFault) {
  const std::vector<uint8_t> content = testing::bytes_of("abcdefghijklmnopqrstuvwxyz");
  struct {
    const char* name;
    void (*damage)(testing::built_container&);
  } cases[] = {
      {"a block running past the end",
       [](testing::built_container& b) { b.bytes.resize(b.bytes.size() - 1); }},
      {"a block linking to itself",
       [](testing::built_container& b) {
         int64_t last = b.contents[0].blocks.back();
         set_block_field(b.bytes, last, block_field::next_block, last);
       }},
      {"the last block linking back to the first, total already reached",
       [](testing::built_container& b) {
         set_block_field(b.bytes, b.contents[0].blocks.back(), block_field::next_block, b.contents[0].first());
       }},
      {"a long cycle of empty blocks after the content",
       [](testing::built_container& b) {
         // The total becomes 1, met inside the first block, while the last block links back to the
         // second. The remaining blocks then add no data, so a limit on bytes carried could not
         // end this walk.
         const std::vector<int64_t>& blocks = b.contents[0].blocks;
         set_block_field(b.bytes, blocks.back(), block_field::next_block, blocks[1]);
         set_block_field(b.bytes, blocks.front(), block_field::data_length, 1);
       }},
      {"overlapping blocks that carry more than the stream holds",
       [](testing::built_container& b) {
         // No cycle: every block claims all the bytes up to the end of the stream.
         const int64_t size = static_cast<int64_t>(b.bytes.size());
         // Each body ends exactly at the end of the stream, so no single block is out of bounds.
         // The fault has to come from the sum: the bodies overlap, and the raised total lets them
         // carry more than the stream holds.
         for (int64_t block : b.contents[0].blocks) {
           set_block_field(b.bytes, block, block_field::block_length, size - block - 31);
         }
         set_block_field(b.bytes, b.contents[0].first(), block_field::data_length, 0x7FFFFFF0);
       }},
  };
  for (const auto& c : cases) {
    // The capacities are eight times 2 and once 10, exactly the 26 letters.
    testing::built_container built = plain_chain(content, {2, 2, 2, 2, 2, 2, 2, 2, 10});
    c.damage(built);
    memory_stream s(built.bytes);
    EXPECT_THROW(read_chain(s, built.contents[0].first()), fault) << c.name;
  }
}

// A stream in memory that keeps the reads made of it and the thread that made each.
class recording_stream : public memory_stream {
 public:
  explicit recording_stream(std::vector<uint8_t> bytes) : memory_stream(std::move(bytes)) {}
  // The lock covers the note and not the read itself, so reads on different threads can still
  // overlap. Dropping it would let two threads grow the list at once.
  size_t read_at(int64_t offset, void* destination, size_t count) override {
    {
      std::lock_guard guard(lock);
      reads.push_back({{offset, static_cast<int64_t>(count)}, std::this_thread::get_id()});
    }
    return memory_stream::read_at(offset, destination, count);
  }
  struct read {
    byte_range range;
    std::thread::id thread;
  };
  std::mutex lock;
  std::vector<read> reads;
};

// A packed content is inflated across its blocks, small and large, from
// pieces of bounded size read beside the inflation, on another thread.
TEST(ContainerFormat, InflateChainReadsPiecesBesideTheInflation) {
  std::vector<uint8_t> original(8 * kInflatePiece + 12345);
  uint32_t state = 1;
  // Taking the top byte of each generator step gives data that hardly compresses, so the packed
  // stream stays long enough for many pieces. The fixed start value makes it the same on each run.
  for (uint8_t& b : original) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  original.resize(original.size() + 200000, 'x');  // some of it compresses
  const std::vector<uint8_t> packed = testing::raw_deflate(original);
  // Small blocks force a piece to be gathered from several bodies, and the block of two pieces'
  // length forces a body to be split. The closing 0 leaves the rest to a final block.
  std::vector<int64_t> blocks(100, 1000);  // a hundred small blocks, then a large one and the rest
  blocks.push_back(static_cast<int64_t>(2 * kInflatePiece));
  blocks.push_back(0);
  testing::built_container built = plain_chain(packed, blocks);
  // The calling thread takes a read itself when no thread of the pool is
  // free at once (a loaded machine of two processors), so one inflation may
  // read every piece on it; of several, one reads beside the inflation.
  bool elsewhere = false;
  for (int attempt = 0; attempt < 20 && !elsewhere; ++attempt) {
    recording_stream s(built.bytes);
    std::unique_ptr<memory_stream> result = inflate_chain(s, built.contents[0].first());
    ASSERT_EQ(result->bytes(), original);
    int64_t body_bytes = 0;
    for (const auto& r : s.reads) {
      // Headers are told from bodies by length alone. A body read of 64 bytes or fewer would be
      // missing from the sum below and fail the test.
      if (r.range.length <= 64) continue;  // a block header
      body_bytes += r.range.length;
      EXPECT_LE(r.range.length, static_cast<int64_t>(kInflatePiece));
      elsewhere |= r.thread != std::this_thread::get_id();
    }
    // The lengths add up to the packed size, so no part of the content is read twice or skipped.
    ASSERT_EQ(body_bytes, static_cast<int64_t>(packed.size()));
  }
  EXPECT_TRUE(elsewhere) << "every piece was read on the inflating thread";

  // A chain of thousands of tiny blocks is inflated in smaller pieces.
  const std::vector<uint8_t> text = testing::bytes_of(std::string(200000, 'q') + "end");
  const std::vector<uint8_t> small = testing::raw_deflate(text, 0);  // stored: as long as the text
  // Stored data is no shorter than its 200,003 bytes of text, so this makes at least 10,000 blocks
  // of 20 bytes.
  testing::built_container tiny = plain_chain(small, std::vector<int64_t>(small.size() / 20, 20));
  memory_stream t(tiny.bytes);
  EXPECT_EQ(inflate_chain(t, tiny.contents[0].first())->bytes(), text);
}

// Damage is reported as when the whole chain is read before it is inflated:
// the chain's own first, then the deflate stream's.
TEST(ContainerFormat, InflateChainReportsTheChainBeforeTheStream) {
  const std::vector<uint8_t> original = testing::bytes_of(std::string(50000, 'a') + std::string(50000, 'b'));
  std::vector<uint8_t> packed = testing::raw_deflate(original, 0);  // stored blocks
  // Turns the outcome into text, so a missing fault shows up as a failed comparison that names it.
  auto message = [](stream& s, int64_t address) {
    try {
      inflate_chain(s, address);
    } catch (const fault& failure) {
      return failure.description();
    }
    return std::u16string(u"no fault");
  };
  {
    std::vector<uint8_t> bad = packed;
    bad[0] = 0x07;  // block type 3 in the first block
    testing::built_container built = plain_chain(bad, {100, 0});
    // The bad block type lies in the first 100 bytes and the broken block comes later, yet the
    // chain's message must win. The inflater's fault therefore cannot be passed on before the
    // chain has been walked to its end.
    built.bytes.resize(built.bytes.size() - 1);  // and the last block runs past the end
    memory_stream s(built.bytes);
    EXPECT_EQ(message(s, built.contents[0].first()), u"Ошибка чтения контейнера: блок выходит за конец потока");
    testing::built_container whole = plain_chain(bad, {100, 0});
    memory_stream w(whole.bytes);
    EXPECT_EQ(message(w, whole.contents[0].first()), u"Ошибка распаковки данных: неверный формат сжатого потока");
  }
  // Here the chain is whole but its content lacks the stream's last 10 bytes. Empty content below
  // gets the same message, because no final block was seen.
  testing::built_container cut = plain_chain(std::vector<uint8_t>(packed.begin(), packed.end() - 10), {});
  memory_stream c(cut.bytes);
  EXPECT_EQ(message(c, cut.contents[0].first()), u"Ошибка распаковки данных: сжатый поток оборван до последнего блока");
  testing::built_container empty = plain_chain({}, {});
  memory_stream e(empty.bytes);
  EXPECT_EQ(message(e, empty.contents[0].first()), u"Ошибка распаковки данных: сжатый поток оборван до последнего блока");
}

TEST(ContainerFormat, DirectoryEntriesAndFileHeaders) {
  // A classic entry takes 12 bytes, so 25 bytes hold two entries and a spare byte that must be
  // ignored. The content address lies 4 bytes into an entry: index 16 is 12 + 4.
  std::vector<uint8_t> directory(25, 0);
  directory[0] = 0x10;
  directory[12] = 0x20;
  directory[16] = 0x30;
  std::vector<directory_entry> entries = parse_directory(directory, kClassicLayout);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].header_address, 0x10);
  EXPECT_EQ(entries[1].header_address, 0x20);
  EXPECT_EQ(entries[1].content_address, 0x30);

  // The name is written in full, five units or 10 bytes, but parsing stops at the zero unit inside
  // it and returns "ab".
  std::vector<uint8_t> header = format_file_header({0x0102030405060708, -2, std::u16string(u"ab\0cd", 5)});
  ASSERT_EQ(header.size(), 24u + 10u);
  file_header parsed = parse_file_header(header);
  EXPECT_EQ(parsed.created, 0x0102030405060708);
  EXPECT_EQ(parsed.modified, -2);
  EXPECT_EQ(parsed.name, u"ab");
  header.resize(25);  // no terminator, an odd last byte
  EXPECT_EQ(parse_file_header(header).name, u"ab");
  // 12 bytes hold the first time stamp and half of the second. The incomplete one reads as 0 and
  // must not spoil the complete one.
  header.resize(12);  // too short for the second time stamp
  EXPECT_EQ(parse_file_header(header).modified, 0);
  EXPECT_EQ(parse_file_header(header).created, 0x0102030405060708);
}

// The zone member is constructed before SetUp runs, and a skip there keeps the test body from
// running where the switch to UTC did not take effect.
class ContainerTime : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zone_.in_effect()) GTEST_SKIP() << "local time is not UTC here";
  }
  testing::utc_time_zone zone_;
};

// A tick is 100 microseconds, so a day has 864,000,000 of them and 1601-01-01 is 584,388 days in.
// A FILETIME counts 100 nanoseconds and is divided by 1000 before that start is added:
// 125911584000000 + 504911232000000 = 630822816000000.
TEST_F(ContainerTime, TicksCountFromTheYearOne) {
  EXPECT_EQ(filetime_to_ticks(0), 504911232000000);                    // 1601-01-01
  EXPECT_EQ(filetime_to_ticks(125911584000000000), 630822816000000);  // 2000-01-01: 730119 days
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t unix_ticks = std::chrono::duration_cast<std::chrono::microseconds>(now).count() / 100;
  int64_t expected = unix_ticks + 719162LL * 864000000;  // days from 0001-01-01 to 1970-01-01
  // The clock is read twice, so the values can differ a little. They are far below 2^53, so the
  // conversion to double loses nothing.
  EXPECT_NEAR(static_cast<double>(current_ticks()), static_cast<double>(expected), 600000.0);  // within a minute
}

}  // namespace
}  // namespace idscout
