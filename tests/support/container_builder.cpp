/*
 * Lays out containers byte by byte and edits or reads single header fields in the result.
 * build_container turns each entry into a header chain and a content chain through lay_chain,
 * which writes hexadecimal block headers and returns the block addresses that the directory and
 * the tests need. The directory's place is reserved before the entries and filled after them,
 * because their addresses are known only then. Differences between the two widths come from one
 * width_traits value passed down to the writers. The zlib helpers produce raw deflate streams,
 * either in one call or piece by piece through deflater.
 */
#include "support/container_builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace idscout::testing {

namespace {

// Sizes in bytes, except that digits counts the hexadecimal digits of one block header field.
// end_marker closes a block chain and also stands for an absent free list in the container header.
struct width_traits {
  int64_t header_size;
  int64_t block_header_size;
  int digits;
  int address_size;
  uint64_t end_marker;
};

width_traits traits(container_width width) {
  if (width == container_width::wide) return {20, 55, 16, 8, ~uint64_t{0}};
  return {16, 31, 8, 4, 0x7FFFFFFF};
}

// Least significant byte first, whatever the host's byte order. The destination must already be
// large enough, since nothing here grows it.
void put_le(std::vector<uint8_t>& out, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The case of the hexadecimal digits of a block header.
enum class hex_case { lower, upper };

// Fills the field from its last digit backwards, so short values get leading zeros: 512 in 8
// digits becomes 00000200. Bits above the given number of digits are dropped.
void put_hex(std::vector<uint8_t>& out, size_t at, uint64_t value, int digits, hex_case letters) {
  const char* alphabet = letters == hex_case::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) {
    out[at + i] = static_cast<uint8_t>(alphabet[value & 0xF]);
    value >>= 4;
  }
}

// A block header is CR LF, three numbers each followed by a space, then CR LF. The fields
// therefore start at 2, 11 and 20 with 8 digits (31 bytes in total) and at 2, 19 and 36 with 16
// digits (55 bytes).
size_t field_offset(block_field field, int digits) {
  switch (field) {
    case block_field::data_length: return 2;
    case block_field::block_length: return 3 + digits;
    case block_field::next_block: return 4 + 2 * digits;
  }
  return 2;
}

// Lays out a chain at `at` (growing `out` as needed) with its blocks side by
// side; returns the block addresses. `data_length` goes into the first block,
// 0 into later ones.
chain_place lay_chain(std::vector<uint8_t>& out, size_t at, std::span<const uint8_t> stored,
                      std::vector<int64_t> capacities, const width_traits& w, hex_case letters,
                      uint64_t data_length) {
  // When the stored bytes are empty as well, this gives one block of capacity 0, so the chain
  // still has a header and an address.
  if (capacities.empty()) capacities.push_back(static_cast<int64_t>(stored.size()));
  int64_t sum = 0;
  for (int64_t c : capacities) sum += c;
  // The last block grows by the shortfall: 100 stored bytes with capacities 30 and 40 give blocks
  // of 30 and 70.
  if (sum < static_cast<int64_t>(stored.size())) capacities.back() += static_cast<int64_t>(stored.size()) - sum;
  chain_place place;
  size_t cursor = at;
  for (int64_t c : capacities) {
    place.blocks.push_back(static_cast<int64_t>(cursor));
    cursor += static_cast<size_t>(w.block_header_size + c);
  }
  // Only ever grows. A second call at the same place with the same capacities overwrites the
  // earlier blocks and leaves everything behind them untouched, which build_container relies on
  // for the directory.
  if (out.size() < cursor) out.resize(cursor, 0);
  size_t taken = 0;
  for (size_t i = 0; i < capacities.size(); ++i) {
    size_t block = static_cast<size_t>(place.blocks[i]);
    size_t h = static_cast<size_t>(w.block_header_size);
    out[block] = '\r';
    out[block + 1] = '\n';
    for (block_field f : {block_field::data_length, block_field::block_length, block_field::next_block}) {
      out[block + field_offset(f, w.digits) + w.digits] = ' ';
    }
    out[block + h - 2] = '\r';
    out[block + h - 1] = '\n';
    uint64_t next = i + 1 < capacities.size() ? static_cast<uint64_t>(place.blocks[i + 1]) : w.end_marker;
    put_hex(out, block + field_offset(block_field::data_length, w.digits), i == 0 ? data_length : 0, w.digits, letters);
    put_hex(out, block + field_offset(block_field::block_length, w.digits), static_cast<uint64_t>(capacities[i]),
            w.digits, letters);
    put_hex(out, block + field_offset(block_field::next_block, w.digits), next, w.digits, letters);
    // Becomes 0 once the stored bytes run out, so surplus blocks are still linked into the chain
    // but hold only zeros.
    size_t carried = std::min(stored.size() - taken, static_cast<size_t>(capacities[i]));
    std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(taken), carried, out.begin() + block + h);
    std::fill_n(out.begin() + block + h + carried, capacities[i] - static_cast<int64_t>(carried), 0);
    taken += carried;
  }
  return place;
}

// Two 8-byte times, 4 zero bytes, the name as UTF-16LE from offset 20, then 4 more zero bytes. A
// name of 4 units takes bytes 20 to 27 of a 32-byte header.
std::vector<uint8_t> header_content(const container_entry& entry) {
  if (entry.raw_header) return *entry.raw_header;
  std::vector<uint8_t> bytes(24 + 2 * entry.name.size(), 0);
  put_le(bytes, 0, static_cast<uint64_t>(entry.created), 8);
  put_le(bytes, 8, static_cast<uint64_t>(entry.modified), 8);
  for (size_t i = 0; i < entry.name.size(); ++i) put_le(bytes, 20 + 2 * i, entry.name[i], 2);
  return bytes;
}

}  // namespace

built_container build_container(const std::vector<container_entry>& entries, const container_options& options) {
  const width_traits w = traits(options.width);
  const hex_case letters = options.upper_case_digits ? hex_case::upper : hex_case::lower;
  built_container built;
  std::vector<uint8_t>& out = built.bytes;
  // The three numbers below take 12 bytes in the classic width and 16 in the wide one, so the last
  // 4 bytes of either header stay zero.
  out.assign(static_cast<size_t>(w.header_size), 0);
  put_le(out, 0, w.end_marker, w.address_size);
  put_le(out, static_cast<size_t>(w.address_size), static_cast<uint32_t>(options.default_block_size), 4);
  put_le(out, static_cast<size_t>(w.address_size) + 4, static_cast<uint32_t>(options.revision), 4);

  // The directory's place first, with its final size; its content is written last.
  const size_t entry_size = static_cast<size_t>(3 * w.address_size);
  // Zeros for now, but already of the final size: three addresses per entry, 12 bytes classic or
  // 24 wide. The chain laid from it must not change size later, as the entries' chains follow
  // directly behind.
  std::vector<uint8_t> directory(entries.size() * entry_size, 0);
  std::vector<int64_t> directory_blocks = options.directory_blocks;
  if (directory_blocks.empty()) {
    directory_blocks.push_back(std::max<int64_t>(static_cast<int64_t>(directory.size()), options.default_block_size));
  }
  const size_t directory_at = out.size();
  built.directory = lay_chain(out, directory_at, directory, directory_blocks, w, letters, directory.size());

  for (size_t i = 0; i < entries.size(); ++i) {
    const container_entry& entry = entries[i];
    uint64_t header_address = 0;
    uint64_t content_address = 0;
    chain_place header_place;
    chain_place content_place;
    if (entry.store_header) {
      std::vector<uint8_t> header = header_content(entry);
      header_place = lay_chain(out, out.size(), header, entry.header_blocks, w, letters, header.size());
      header_address = static_cast<uint64_t>(header_place.first());
    }
    if (entry.store_content) {
      std::vector<uint8_t> stored;
      // raw_content wins over any packing choice, and an entry's own deflate setting wins over the
      // container's. The data length written to the chain is that of the stored bytes, thus the
      // packed size for deflated content.
      if (entry.raw_content) {
        stored = *entry.raw_content;
      } else if (entry.deflate.value_or(options.compressed)) {
        stored = raw_deflate(entry.content);
      } else {
        stored = entry.content;
      }
      content_place = lay_chain(out, out.size(), stored, entry.content_blocks, w, letters, stored.size());
      content_address = static_cast<uint64_t>(content_place.first());
    }
    put_le(directory, i * entry_size, header_address, w.address_size);
    put_le(directory, i * entry_size + w.address_size, content_address, w.address_size);
    put_le(directory, i * entry_size + 2 * w.address_size, w.end_marker, w.address_size);
    // Pushed even when nothing was stored, so that headers and contents keep the same indexes as
    // the entries.
    built.headers.push_back(std::move(header_place));
    built.contents.push_back(std::move(content_place));
  }
  // The same capacities and size as in the first call give the same addresses, so built.directory
  // remains valid.
  lay_chain(out, directory_at, directory, directory_blocks, w, letters, directory.size());

  if (!options.free_blocks.empty()) {
    built.free_list = lay_chain(out, out.size(), {}, options.free_blocks, w, letters, 0);
    // lay_chain wrote 0 as the data length of these blocks; on the free list each one carries the
    // end marker there instead.
    for (int64_t block : built.free_list.blocks) {
      put_hex(out, static_cast<size_t>(block) + field_offset(block_field::data_length, w.digits),
              w.end_marker, w.digits, letters);
    }
    put_le(out, 0, static_cast<uint64_t>(built.free_list.first()), w.address_size);
  }
  return built;
}

std::vector<uint8_t> container_bytes(const std::vector<container_entry>& entries, const container_options& options) {
  return build_container(entries, options).bytes;
}

container_options uncompressed() {
  container_options options;
  options.compressed = false;
  return options;
}

// End marker, block size 512 (0x200), then zeros. Unlike build_container with no entries, this has
// no directory block after the header.
std::vector<uint8_t> empty_container_bytes() {
  return {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> two_part_file(const std::vector<container_entry>& stub, const std::vector<container_entry>& real,
                                   bool compressed) {
  container_options classic;
  classic.compressed = compressed;
  container_options wide = classic;
  wide.width = container_width::wide;
  // One directory block of 65536 bytes has room for 2730 entries of 24 bytes; beyond that
  // lay_chain enlarges it.
  wide.directory_blocks = {0x10000};
  std::vector<uint8_t> bytes = container_bytes(stub, classic);
  // Built on its own, so the addresses inside count from the start of the wide part and not from
  // the start of the joined file.
  std::vector<uint8_t> tail = container_bytes(real, wide);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

void set_block_field(std::vector<uint8_t>& bytes, int64_t block, block_field field, int64_t value,
                     container_width width) {
  const width_traits w = traits(width);
  uint64_t raw = static_cast<uint64_t>(value);
  // A negative value is written in two's complement: -1 becomes ffffffff.
  if (w.digits == 8) raw &= 0xFFFFFFFF;
  put_hex(bytes, static_cast<size_t>(block) + field_offset(field, w.digits), raw, w.digits, hex_case::lower);
}

int64_t block_field_value(std::span<const uint8_t> bytes, int64_t block, block_field field, container_width width) {
  const width_traits w = traits(width);
  std::string digits(bytes.begin() + block + static_cast<int64_t>(field_offset(field, w.digits)),
                     bytes.begin() + block + static_cast<int64_t>(field_offset(field, w.digits)) + w.digits);
  uint64_t value = std::stoull(digits, nullptr, 16);
  // Classic fields are read as signed 32-bit numbers, so ffffffff comes back as -1 and 7fffffff as
  // 2147483647. This mirrors set_block_field.
  return w.digits == 8 ? static_cast<int32_t>(static_cast<uint32_t>(value)) : static_cast<int64_t>(value);
}

deflater::deflater(int level, std::vector<uint8_t>& out) : z_(std::make_unique<z_stream_s>()), out_(out) {
  *z_ = z_stream_s{};
  // Negative window bits make zlib leave out its header and checksum, which gives raw deflate.
  if (deflateInit2(z_.get(), level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
}

// Defined here because the header only forward-declares z_stream_s, and unique_ptr needs the
// complete type to delete it.
deflater::~deflater() { deflateEnd(z_.get()); }

void deflater::feed(std::span<const uint8_t> bytes, int flush) {
  z_->next_in = const_cast<Bytef*>(bytes.data());
  z_->avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    uint8_t buffer[64 * 1024];
    z_->next_out = buffer;
    z_->avail_out = sizeof buffer;
    const int code = deflate(z_.get(), flush);
    out_.insert(out_.end(), buffer, buffer + (sizeof buffer - z_->avail_out));
    // Input used up with room left in the buffer means zlib has no more output for this call. A
    // completely filled buffer may hide pending output, so the loop goes round again; if nothing
    // was pending, that call reports Z_BUF_ERROR, which is harmless.
    if (code == Z_STREAM_END || (z_->avail_in == 0 && z_->avail_out != 0)) break;
    if (code != Z_OK && code != Z_BUF_ERROR) throw std::runtime_error("deflate");
  }
}

std::vector<uint8_t> raw_deflate(std::span<const uint8_t> bytes, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
  // deflateBound needs the initialised stream. Its upper limit lets the single Z_FINISH call below
  // complete the whole stream.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int code = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Released before the result is checked, so the throw below does not leak zlib's state.
  deflateEnd(&z);
  if (code != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::vector<uint8_t> utf8_with_bom(std::string_view text) {
  std::vector<uint8_t> bytes{0xEF, 0xBB, 0xBF};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> deflated_zeros(uint64_t count) {
  const std::vector<uint8_t> zeros(size_t{1} << 20, 0);
  std::vector<uint8_t> out;
  deflater packer(9, out);
  for (uint64_t left = count; left > 0;) {
    const size_t now = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    left -= now;
    // Only the last piece finishes the stream: 2.5 MiB goes in as 1, 1 and 0.5 MiB, the last with
    // Z_FINISH. For a count of 0 the loop does not run and the result is empty.
    packer.feed(std::span(zeros).first(now), left == 0 ? Z_FINISH : Z_NO_FLUSH);
  }
  return out;
}

}  // namespace idscout::testing
