#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace idscout {

// The byte layout of one address width of the container format. A classic
// container has signed 32-bit addresses; a wide one, written by newer platforms,
// unsigned 64-bit ones. Inside the program an address is an int64_t: a classic
// one sign-extended, a wide one as its two's-complement bit pattern, so that a
// negative address never names a block in either width.
struct container_layout {
  int64_t header_size;        // bytes of the container header
  int64_t block_header_size;  // bytes of a block header
  int hex_digits;             // hexadecimal digits of each block header field
  int64_t entry_size;         // bytes of a directory entry
  int address_size;           // bytes of free_head and of a directory address
  int64_t end_marker;         // the address that stands for "no block"

  bool operator==(const container_layout& other) const = default;
};

inline constexpr container_layout kClassicLayout{16, 31, 8, 12, 4, 0x7FFFFFFF};
inline constexpr container_layout kWideLayout{20, 55, 16, 24, 8, -1};

// The fields of a container header.
struct container_header {
  int64_t free_head = 0;
  int32_t default_block_size = 0;
  int32_t revision = 0;
};

// The three fields of a block header.
struct block_header {
  int64_t data_length = 0;
  int64_t block_length = 0;
  int64_t next_block = 0;
};

// One directory entry: the first blocks of a file's header and content chains.
struct directory_entry {
  int64_t header_address = 0;
  int64_t content_address = 0;
};

// The content of a header chain: two time stamps and the file name.
struct file_header {
  int64_t created = 0;
  int64_t modified = 0;
  std::u16string name;
};

// Eight hexadecimal characters to a 32-bit value, nibble by nibble, most
// significant first; upper and lower case read alike and no character is
// rejected (a non-digit just gives a wrong nibble). `text` holds at least 8 chars.
int32_t parse_hex8(std::string_view text);
// Exactly 8 lower-case hexadecimal digits of the 32-bit two's-complement value.
std::string format_hex8(int32_t value);

// True when the first block_header_size bytes of `bytes` have the shape of a
// block header: CR LF, spaces between the three fields, CR LF. The digits are
// not looked at. Shorter input has no shape.
bool has_block_header_shape(std::span<const uint8_t> bytes, const container_layout& layout);
// Reads the three fields; `bytes` holds at least block_header_size bytes.
block_header parse_block_header(std::span<const uint8_t> bytes, const container_layout& layout);
// Writes a block header of block_header_size bytes, lower-case digits, to `out`.
void format_block_header(const block_header& header, const container_layout& layout, uint8_t* out);

// Reads a container header from at least header_size bytes.
container_header parse_container_header(std::span<const uint8_t> bytes, const container_layout& layout);
// The header of a new, empty container: no free block, blocks of 512 bytes,
// revision 0 (16 bytes, or 20 for the wide layout).
std::vector<uint8_t> empty_container(const container_layout& layout);

// The entries of a directory content: one per entry_size bytes, a remainder ignored.
std::vector<directory_entry> parse_directory(std::span<const uint8_t> bytes, const container_layout& layout);
// Appends an entry; its reserved field holds the end marker.
void append_directory_entry(std::vector<uint8_t>& out, const directory_entry& entry, const container_layout& layout);

// Reads a header chain's content. Time stamps that the content is too short to
// hold read as 0; the name runs from byte 20 to the first zero code unit or the
// end (an odd last byte is ignored).
file_header parse_file_header(std::span<const uint8_t> bytes);
// The content of a header chain: created, modified, 4 zero bytes, the name in
// UTF-16LE and 4 zero bytes (24 + 2n bytes).
std::vector<uint8_t> format_file_header(const file_header& header);

// A Windows file time (100 ns since 1601-01-01 UTC) as a container time stamp:
// ticks of 100 us since 0001-01-01 in local time.
int64_t filetime_to_ticks(int64_t filetime);
// The current time as a container time stamp.
int64_t current_ticks();

// The blocks several chain walks have taken together, for chains that never
// share a block (as those of one container): together they are held to the
// bound of one walk.
struct chain_steps {
  int64_t taken = 0;
};

// Walks a block chain of `data` header by header. It stops at the end marker,
// at a negative address, or at a header that cannot be read in full; a chain
// that comes back to a block it has visited, or that has more blocks than the
// stream could hold side by side, raises `fault`. `data` is not owned.
class chain_cursor {
 public:
  chain_cursor(stream& data, int64_t first_block, const container_layout& layout);
  // The same, its blocks counted against the bound together with those of
  // the other walks that share `shared` (not owned).
  chain_cursor(stream& data, int64_t first_block, const container_layout& layout, chain_steps& shared);

  // Moves to the next block (the first on the first call) and reads its header;
  // false when the chain has ended.
  bool next();

  int64_t address() const { return address_; }
  const block_header& header() const { return header_; }
  // The offset of the first byte after this block's header.
  int64_t body() const { return address_ + layout_.block_header_size; }
  // The size of the stream, taken when the walk began.
  int64_t stream_size() const { return size_; }

 private:
  stream& data_;
  container_layout layout_;
  int64_t size_;
  int64_t address_ = 0;
  int64_t pending_;
  block_header header_;
  int64_t steps_ = 0;               // blocks this walk has taken
  chain_steps* shared_ = nullptr;   // the count shared with other walks, if any
  int64_t saved_ = 0;  // cycle detection: the address every new one is compared with
  int64_t power_ = 1;
  int64_t lap_ = 0;
};

// Empties `target` (position and size 0) and appends the content of the chain
// that begins at `address` of `source`; the target's position is left at its
// end. An address that is negative, the end marker, or too close to the end for
// a header gives an empty content; so does a total of 0. A chain that ends
// before its total yields what it has. A block whose carried bytes run past the
// end, a cycle, or a chain that would carry more than `source` holds raises
// `fault`.
stream& read_chain(stream& source, int64_t address, stream& target, const container_layout& layout = kClassicLayout);
// The same, the chain's blocks counted with those of other walks in `shared`
// (see chain_cursor).
stream& read_chain(stream& source, int64_t address, stream& target, const container_layout& layout,
                   chain_steps& shared);
// As above, into a new memory stream owned by the caller.
std::unique_ptr<memory_stream> read_chain(stream& source, int64_t address,
                                          const container_layout& layout = kClassicLayout);

// Bytes of a packed content read at a time by inflate_chain.
inline constexpr size_t kInflatePiece = size_t{1} << 20;

// The content of the chain at `address` inflated (raw deflate) into a new
// memory stream owned by the caller. The chain's bytes are gathered in pieces
// of up to kInflatePiece, each read (on the read pool, see run_together) while the
// one before it is inflated, so that on a file share the transfer and the
// inflation overlap; the packed content is never held whole. Raises `fault`
// as read_chain does, then as inflate_raw does (also for an empty content).
std::unique_ptr<memory_stream> inflate_chain(stream& source, int64_t address,
                                             const container_layout& layout = kClassicLayout);

// The container test for one layout: the stream is exactly the empty container,
// or it is long enough for a header and a block header, any free_head points
// inside it at something shaped like a block header, and the directory's first
// block (right after the container header) has that shape.
bool looks_like_container(stream& data, const container_layout& layout);
// The layout whose test `data` passes, classic first; null when it is no container.
const container_layout* detect_container(stream& data);
// True when `data` is a container of either layout.
bool looks_like_container(stream& data);

}  // namespace idscout
