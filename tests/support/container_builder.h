#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct z_stream_s;

namespace idscout::testing {

// The two address widths a container is written in: classic (32-bit addresses,
// 16-byte header, 31-byte block headers) and wide (64-bit addresses, 20-byte
// header, 55-byte block headers), as newer platforms write configurations.
enum class container_width { classic, wide };

// One file of a container to lay out. Written independently of the program's
// own container writer, byte for byte.
struct container_entry {
  container_entry() = default;
  container_entry(std::u16string entry_name, std::vector<uint8_t> entry_content)
      : name(std::move(entry_name)), content(std::move(entry_content)) {}

  std::u16string name;
  std::vector<uint8_t> content;  // the content as a reader should see it
  // Pack the content as raw deflate; unset: as the container's `compressed` says.
  std::optional<bool> deflate;
  // Capacities of the blocks of the content chain. Empty: one block that holds
  // the stored bytes exactly. When they hold less than the stored bytes the last
  // block takes the rest; blocks beyond the stored bytes carry nothing.
  std::vector<int64_t> content_blocks;
  std::vector<int64_t> header_blocks;  // likewise for the header chain
  // Stored as they are in place of the packed content (bad deflate, say).
  std::optional<std::vector<uint8_t>> raw_content;
  // The header chain's content in place of the formatted header.
  std::optional<std::vector<uint8_t>> raw_header;
  bool store_content = true;  // false: no content chain, content_address 0
  bool store_header = true;   // false: no header chain, header_address 0
  int64_t created = 0x0002'3A9E'6C1F'5B00;
  int64_t modified = 0x0002'3A9E'6C1F'5B01;
};

// How a whole container is laid out.
struct container_options {
  container_width width = container_width::classic;
  bool compressed = true;                 // default packing of contents
  std::vector<int64_t> directory_blocks;  // capacities; empty: one block of max(size, default_block_size)
  std::vector<int64_t> free_blocks;       // capacities of blocks put on the free list, at the end
  bool upper_case_digits = false;         // block header digits in upper case
  int32_t default_block_size = 512;
  int32_t revision = 0;
};

// The addresses of a chain's blocks, first to last.
struct chain_place {
  std::vector<int64_t> blocks;
  int64_t first() const { return blocks.empty() ? 0 : blocks.front(); }
};

// A built container and where its parts lie (offsets from its start), so that
// tests can damage it on purpose.
struct built_container {
  std::vector<uint8_t> bytes;
  chain_place directory;
  chain_place free_list;
  std::vector<chain_place> headers;   // per entry; empty when not stored
  std::vector<chain_place> contents;  // per entry; empty when not stored
};

// Lays out a container: the header, the directory chain right after it, then
// each entry's header chain and content chain, then the free blocks.
built_container build_container(const std::vector<container_entry>& entries, const container_options& options = {});
// The bytes of build_container.
std::vector<uint8_t> container_bytes(const std::vector<container_entry>& entries,
                                     const container_options& options = {});

// Options for a classic container whose contents are stored as they are.
container_options uncompressed();

// The 16-byte classic empty container.
std::vector<uint8_t> empty_container_bytes();

// A file in the layout of newer platforms: a classic container (the stub),
// followed directly by a wide container holding the real files.
std::vector<uint8_t> two_part_file(const std::vector<container_entry>& stub, const std::vector<container_entry>& real,
                                   bool compressed = true);

// The fields of a block header.
enum class block_field { data_length, block_length, next_block };
// Overwrites one field of the block header at `block` with `value` (its low 32
// bits for the classic width), in lower-case digits.
void set_block_field(std::vector<uint8_t>& bytes, int64_t block, block_field field, int64_t value,
                     container_width width = container_width::classic);
// Reads one field of the block header at `block`.
int64_t block_field_value(std::span<const uint8_t> bytes, int64_t block, block_field field,
                          container_width width = container_width::classic);

// A raw deflate stream (no zlib framing) made by zlib directly and fed in
// pieces, each piece's output appended to `out`, which must outlive it: a
// long stream made without holding what it packs.
class deflater {
 public:
  deflater(int level, std::vector<uint8_t>& out);
  ~deflater();
  deflater(const deflater&) = delete;
  deflater& operator=(const deflater&) = delete;

  // Packs `bytes`; `flush` as zlib's (Z_NO_FLUSH, Z_FINISH for the last piece).
  void feed(std::span<const uint8_t> bytes, int flush);

 private:
  std::unique_ptr<z_stream_s> z_;
  std::vector<uint8_t>& out_;
};

// Raw deflate of `count` zero bytes, made a mebibyte at a time, so that
// neither the fixture nor the test holds the inflated bytes: a content that
// inflates a thousandfold, past any limit.
std::vector<uint8_t> deflated_zeros(uint64_t count);

// Raw deflate (no zlib framing) made by zlib directly, with the given level and
// strategy (Z_DEFAULT_STRATEGY, Z_FIXED, ...).
std::vector<uint8_t> raw_deflate(std::span<const uint8_t> bytes, int level = 6, int strategy = 0);

// Text bytes: UTF-8 with its byte-order mark.
std::vector<uint8_t> utf8_with_bom(std::string_view text);
// Bytes of a string.
std::vector<uint8_t> bytes_of(std::string_view text);

}  // namespace idscout::testing
