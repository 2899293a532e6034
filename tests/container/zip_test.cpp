/*
 * Checks raw deflate decoding in its three forms: a whole buffer at once, from stream to stream,
 * and fed in pieces. Inputs are packed by raw_deflate from repeatable sample text, or written by
 * hand where the stream has to be invalid. The same rules are held against the forms: decoding
 * ends at the final block and leaves later bytes alone, bad or short input raises a fault, and
 * existing output survives. With pieces, a short stream shows up when the result is taken, not
 * while feeding.
 */
#include "container/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "platform/fault.h"
#include "platform/text.h"
#include "support/container_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::raw_deflate;

// Repeats five words in an order that depends on the index alone, so equal sizes give equal bytes.
// The mix compresses but is not one plain run. The final cut may fall inside a UTF-8 character,
// which does not matter because the result is used as bytes.
std::vector<uint8_t> sample_text(size_t size) {
  std::vector<uint8_t> bytes;
  const std::string words[] = {"Справочник", "Документ", "{0,1,\"x\"}", "Catalog", "\r\n"};
  for (size_t i = 0; bytes.size() < size; ++i) {
    const std::string& w = words[(i * 7 + i / 3) % 5];
    bytes.insert(bytes.end(), w.begin(), w.end());
  }
  bytes.resize(size);
  return bytes;
}

// One way of packing and the deflate block kind it has to produce.
struct block_kind_case {
  const char* name;
  int level;
  int strategy;
  int block_type;  // BTYPE of the first block
};

class InflateBlockKinds : public ::testing::TestWithParam<block_kind_case> {};

// Both the buffer form and the stream form get the packed data with extra bytes behind it. The
// count returned by the buffer form must stop at the real end, and the stream form must return the
// CRC-32 of the unpacked bytes, not of the packed ones.
TEST_P(InflateBlockKinds, DecodesAndIgnoresBytesAfterTheFinalBlock) {
  const block_kind_case& c = GetParam();
  std::vector<uint8_t> original = sample_text(40000);
  std::vector<uint8_t> packed = raw_deflate(original, c.level, c.strategy);
  // Bit 0 of the first byte marks the final block and the next two bits hold its type, hence the
  // shift by 1 and the mask 3. Without this check a packer that chose another kind would leave a
  // decoder branch untested.
  ASSERT_EQ((packed[0] >> 1) & 3, c.block_type) << "the fixture does not start with the block kind under test";

  std::vector<uint8_t> followed = packed;
  // The first extra byte, 0x07, would be a block of invalid type 3, so a decoder that read on
  // would raise a fault instead of passing unnoticed.
  for (uint8_t junk : {0x07, 0xFF, 0x00, 0x42}) followed.push_back(junk);
  std::vector<uint8_t> out;
  EXPECT_EQ(inflate_raw(followed, out), packed.size());
  EXPECT_EQ(out, original);

  memory_stream source(followed);
  memory_stream destination;
  uint32_t checksum = inflate_stream(source, destination);
  EXPECT_EQ(destination.bytes(), original);
  EXPECT_EQ(checksum, crc32(0, original.data(), static_cast<uInt>(original.size())));
}

// Level 0 stores without compressing, and Z_FIXED rules out dynamic codes. The row's name becomes
// part of the test's name, so it may hold only characters that googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Zip, InflateBlockKinds,
                         ::testing::Values(block_kind_case{"stored", 0, Z_DEFAULT_STRATEGY, 0},
                                           block_kind_case{"fixed", 6, Z_FIXED, 1},
                                           block_kind_case{"dynamic", 9, Z_DEFAULT_STRATEGY, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Zip, InvalidOrShortInputRaisesFault) {
  std::vector<uint8_t> valid = raw_deflate(sample_text(5000));
  // Each row breaks a different rule of the format. In the row with 287 codes, 0xF5 holds from the
  // low end a final bit of 1, type 2 and a count field of 30, and 30 + 257 = 287, one above the
  // 286 allowed.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"block type 3", {0x07, 0x00, 0x00}},
      {"stored length and its complement disagree", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}},
      {"287 literal/length codes declared", {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"31 distance codes declared", {0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"a non-final stored block and nothing after it", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'a'}},
      {"cut in the middle", std::vector<uint8_t>(valid.begin(), valid.begin() + valid.size() / 2)},
  };
  for (const auto& c : cases) {
    // The output starts with three bytes so that a partial result left behind by a failed call
    // would be seen.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_THROW(inflate_raw(c.bytes, out), fault) << c.name;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.name << ": output left as it was";
    memory_stream source(c.bytes);
    memory_stream destination;
    // A try block is used instead of EXPECT_THROW because the message is checked too. It may
    // continue after the common prefix, so just the start is compared.
    try {
      inflate_stream(source, destination);
      ADD_FAILURE() << c.name << ": no fault";
    } catch (const fault& failure) {
      EXPECT_EQ(failure.description().rfind(u"Ошибка распаковки данных", 0), 0u) << c.name;
    }
  }
}

// The limit is inclusive: 99,999 refuses 100,000 bytes and leaves the output empty, while exactly
// 100,000 passes.
TEST(Zip, InflationStopsAtItsLimit) {
  std::vector<uint8_t> zeros(100000, 0);
  std::vector<uint8_t> packed = raw_deflate(zeros);
  std::vector<uint8_t> out;
  EXPECT_THROW(inflate_raw(packed, out, zeros.size() - 1), fault);
  EXPECT_TRUE(out.empty());
  inflate_raw(packed, out, zeros.size());
  EXPECT_EQ(out, zeros);
}

// Fed in pieces of any size, the inflater gives what inflate_raw gives, takes
// nothing after the final block and reports a stream cut short only when the
// result is asked for.
TEST(Zip, InflaterTakesTheStreamInPieces) {
  const std::vector<uint8_t> original = sample_text(300000);
  const std::vector<uint8_t> packed = raw_deflate(original);
  std::vector<uint8_t> followed = packed;
  followed.insert(followed.end(), {0x07, 0xFF, 0x00});
  // One byte at a time splits the stream at each possible point, 7 and 4096 leave pieces out of
  // step with the blocks, and the last size feeds everything at once.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, followed.size()}) {
    raw_inflater inflater(followed.size());
    size_t taken = 0;
    for (size_t at = 0; at < followed.size(); at += piece) {
      const size_t length = std::min(piece, followed.size() - at);
      taken += inflater.feed(std::span(followed).subspan(at, length));
      // The inflater finishes with the piece that brings the last packed byte, not one call later.
      // Pieces after that must be taken as 0 bytes, or the sum below would exceed the packed size.
      EXPECT_EQ(inflater.finished(), at + length >= packed.size()) << piece << " at " << at;
    }
    EXPECT_EQ(taken, packed.size()) << piece;
    // The result is appended, so the 9 stays in front and the size grows by one.
    std::vector<uint8_t> out{9};
    (void)inflater.take_result(out);
    ASSERT_EQ(out.size(), original.size() + 1) << piece;
    EXPECT_TRUE(std::equal(original.begin(), original.end(), out.begin() + 1)) << piece;
  }

  // Half a stream is no error while feeding, because more could still come. Asking for the result
  // is what raises the fault, and the output stays empty.
  raw_inflater cut;
  cut.feed(std::span(packed).first(packed.size() / 2));
  std::vector<uint8_t> out;
  EXPECT_FALSE(cut.finished());
  EXPECT_THROW((void)cut.take_result(out), fault);
  EXPECT_TRUE(out.empty());

  // An invalid block type cannot be mended by later input, so here feeding itself raises the
  // fault.
  raw_inflater damaged;
  EXPECT_THROW(damaged.feed(std::vector<uint8_t>{0x07, 0x00, 0x00}), fault);
}

TEST(Zip, StreamsWorkFromTheirPositions) {
  std::vector<uint8_t> original = sample_text(3000);
  // Deflate from position 10 of a file stream into a memory stream that already holds bytes.
  testing::temp_dir dir;
  // Ten bytes that must not reach the packed data. The directory object is declared before the
  // file stream, so the stream is closed before the directory goes.
  std::vector<uint8_t> prefixed(10, 'x');
  prefixed.insert(prefixed.end(), original.begin(), original.end());
  file_stream source(utf8_to_utf16(dir.write("plain.bin", prefixed).string()), file_mode::read_shared);
  source.seek(10);
  memory_stream packed;
  packed.write("head", 4);
  deflate_stream(source, packed);

  // Packing left the position behind the packed data. Going back to 4 skips "head" and starts at
  // the first deflate byte.
  packed.seek(4);
  memory_stream unpacked;
  unpacked.write("ab", 2);
  unpacked.seek(1);  // the result is written at the position, over what is there
  inflate_stream(packed, unpacked);
  // The 'a' before the position stays and the 'b' at position 1 is overwritten by the first
  // unpacked byte.
  std::vector<uint8_t> expected{'a'};
  expected.insert(expected.end(), original.begin(), original.end());
  EXPECT_EQ(unpacked.bytes(), expected);
}

}  // namespace
}  // namespace idscout
