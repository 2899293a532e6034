#include "container/container_format.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "container/zip.h"
#include "platform/allocation.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/mapped_memory.h"
#include "platform/read_pool.h"

namespace idscout {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
// 0001-01-01 as a container time stamp counted from 1601-01-01: 584388 days.
constexpr int64_t kTicksFrom0001To1601 = 504911232000000LL;

// Subtracting 0x57, 0x37 or 0x30 maps a-f, A-F and 0-9 to their values: 'a' is 0x61 and gives 10,
// and so does 'A', 0x41. The mask keeps other characters from spilling into the digits already
// read.
uint64_t parse_hex_digits(const uint8_t* text, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    unsigned code = text[i];
    unsigned nibble = code >= 0x61 ? code - 0x57 : code > 0x39 ? code - 0x37 : code - 0x30;
    value = (value << 4) | (nibble & 0x0F);
  }
  return value;
}

void format_hex_digits(uint64_t value, int count, uint8_t* out) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(kDigits[value & 0x0F]);
    value >>= 4;
  }
}

// A hexadecimal field as an address-width value: sign-extended for the classic width.
int64_t field_value(const uint8_t* text, const container_layout& layout) {
  uint64_t raw = parse_hex_digits(text, layout.hex_digits);
  // ffffffff has to come out as -1, not 4294967295, or the tests for negative addresses and
  // lengths would miss it.
  if (layout.hex_digits == 8) return static_cast<int32_t>(static_cast<uint32_t>(raw));
  return static_cast<int64_t>(raw);
}

uint64_t load_le(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void store_le(uint8_t* out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// An address field of `layout.address_size` bytes.
int64_t load_address(const uint8_t* bytes, const container_layout& layout) {
  uint64_t raw = load_le(bytes, layout.address_size);
  if (layout.address_size == 4) return static_cast<int32_t>(static_cast<uint32_t>(raw));
  return static_cast<int64_t>(raw);
}

// Appends `count` bytes of `source` at `offset` to `target` at its position.
void append_range(stream& source, int64_t offset, int64_t count, stream& target) {
  auto* memory = dynamic_cast<memory_stream*>(&target);
  if (memory != nullptr && memory->position() == memory->size()) {
    std::vector<uint8_t>& bytes = memory->bytes();
    size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(count));
    if (source.read_at(offset, bytes.data() + start, static_cast<size_t>(count)) != static_cast<size_t>(count)) {
      // Drops the room just added, so a short read leaves the target as it was before this call.
      bytes.resize(start);
      throw fault(u"Ошибка чтения контейнера: блок выходит за конец потока");
    }
    // The next call can read straight into the vector only if the position is at the end again.
    memory->seek(memory->size());
    return;
  }
  uint8_t buffer[65536];
  while (count > 0) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(count, sizeof buffer));
    if (source.read_at(offset, buffer, piece) != piece) throw fault(u"Ошибка чтения контейнера: блок выходит за конец потока");
    target.write(buffer, piece);
    offset += static_cast<int64_t>(piece);
    count -= static_cast<int64_t>(piece);
  }
}

bool read_shape_at(stream& data, int64_t offset, const container_layout& layout) {
  uint8_t buffer[64];
  size_t want = static_cast<size_t>(layout.block_header_size);
  return data.read_at(offset, buffer, want) == want && has_block_header_shape({buffer, want}, layout);
}

}  // namespace

int32_t parse_hex8(std::string_view text) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(parse_hex_digits(reinterpret_cast<const uint8_t*>(text.data()), 8)));
}

std::string format_hex8(int32_t value) {
  uint8_t out[8];
  format_hex_digits(static_cast<uint32_t>(value), 8, out);
  return std::string(out, out + 8);
}

bool has_block_header_shape(std::span<const uint8_t> bytes, const container_layout& layout) {
  const int64_t header_size = layout.block_header_size;
  const int digits = layout.hex_digits;
  if (static_cast<int64_t>(bytes.size()) < header_size) return false;
  return bytes[0] == '\r' && bytes[1] == '\n' && bytes[2 + digits] == ' ' && bytes[3 + 2 * digits] == ' ' &&
         bytes[4 + 3 * digits] == ' ' && bytes[header_size - 2] == '\r' && bytes[header_size - 1] == '\n';
}

block_header parse_block_header(std::span<const uint8_t> bytes, const container_layout& layout) {
  const int digits = layout.hex_digits;
  return block_header{field_value(bytes.data() + 2, layout), field_value(bytes.data() + 3 + digits, layout),
                      field_value(bytes.data() + 4 + 2 * digits, layout)};
}

void format_block_header(const block_header& header, const container_layout& layout, uint8_t* out) {
  const int digits = layout.hex_digits;
  const int64_t header_size = layout.block_header_size;
  std::memset(out, ' ', static_cast<size_t>(header_size));
  out[0] = '\r';
  out[1] = '\n';
  out[header_size - 2] = '\r';
  out[header_size - 1] = '\n';
  format_hex_digits(static_cast<uint64_t>(header.data_length), digits, out + 2);
  format_hex_digits(static_cast<uint64_t>(header.block_length), digits, out + 3 + digits);
  format_hex_digits(static_cast<uint64_t>(header.next_block), digits, out + 4 + 2 * digits);
}

container_header parse_container_header(std::span<const uint8_t> bytes, const container_layout& layout) {
  const uint8_t* head = bytes.data();
  const int address_size = layout.address_size;
  return container_header{load_address(head, layout), static_cast<int32_t>(load_le(head + address_size, 4)),
                          static_cast<int32_t>(load_le(head + address_size + 4, 4))};
}

std::vector<uint8_t> empty_container(const container_layout& layout) {
  std::vector<uint8_t> bytes(static_cast<size_t>(layout.header_size), 0);
  store_le(bytes.data(), static_cast<uint64_t>(layout.end_marker), layout.address_size);
  store_le(bytes.data() + layout.address_size, 512, 4);
  return bytes;
}

std::vector<directory_entry> parse_directory(std::span<const uint8_t> bytes, const container_layout& layout) {
  std::vector<directory_entry> entries;
  const size_t step = static_cast<size_t>(layout.entry_size);
  entries.reserve(bytes.size() / step);
  // The third field of an entry is skipped. A classic content of 30 bytes gives two entries, at 0
  // and 12, since a third would end at 36.
  for (size_t at = 0; at + step <= bytes.size(); at += step) {
    entries.push_back({load_address(bytes.data() + at, layout),
                       load_address(bytes.data() + at + layout.address_size, layout)});
  }
  return entries;
}

void append_directory_entry(std::vector<uint8_t>& out, const directory_entry& entry, const container_layout& layout) {
  const int address_size = layout.address_size;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(layout.entry_size));
  store_le(out.data() + at, static_cast<uint64_t>(entry.header_address), address_size);
  store_le(out.data() + at + address_size, static_cast<uint64_t>(entry.content_address), address_size);
  store_le(out.data() + at + 2 * address_size, static_cast<uint64_t>(layout.end_marker), address_size);
}

file_header parse_file_header(std::span<const uint8_t> bytes) {
  file_header header;
  if (bytes.size() >= 8) header.created = static_cast<int64_t>(load_le(bytes.data(), 8));
  if (bytes.size() >= 16) header.modified = static_cast<int64_t>(load_le(bytes.data() + 8, 8));
  // The name starts after two 8-byte stamps and 4 bytes that are not read. In 28 bytes holding a
  // two-letter name, end stops at the zero unit at 24, which gives (24 - 20) / 2 = 2 units; with
  // less than 22 bytes end stays at 20 and the name empty.
  size_t end = 20;
  while (end + 2 <= bytes.size() && (bytes[end] | bytes[end + 1]) != 0) end += 2;
  if (end > 20) {
    header.name.resize((end - 20) / 2);  // one allocation of the final size
    for (size_t i = 0; i < header.name.size(); ++i) {
      header.name[i] = static_cast<char16_t>(bytes[20 + 2 * i] | (bytes[21 + 2 * i] << 8));
    }
  }
  return header;
}

std::vector<uint8_t> format_file_header(const file_header& header) {
  std::vector<uint8_t> bytes(24 + 2 * header.name.size(), 0);
  store_le(bytes.data(), static_cast<uint64_t>(header.created), 8);
  store_le(bytes.data() + 8, static_cast<uint64_t>(header.modified), 8);
  for (size_t i = 0; i < header.name.size(); ++i) store_le(bytes.data() + 20 + 2 * i, header.name[i], 2);
  return bytes;
}

// A file time counts 100 ns and a tick 100 us, hence the 1000: one second is 10,000,000 of the
// first and 10,000 of the second.
int64_t filetime_to_ticks(int64_t filetime) { return filetime_to_local(filetime) / 1000 + kTicksFrom0001To1601; }

int64_t current_ticks() { return current_local_filetime() / 1000 + kTicksFrom0001To1601; }

chain_cursor::chain_cursor(stream& data, int64_t first_block, const container_layout& layout)
    : data_(data), layout_(layout), size_(data.size()), pending_(first_block), saved_(first_block) {}

chain_cursor::chain_cursor(stream& data, int64_t first_block, const container_layout& layout, chain_steps& shared)
    : chain_cursor(data, first_block, layout) {
  shared_ = &shared;
}

bool chain_cursor::next() {
  const int64_t at = pending_;
  if (at == layout_.end_marker || at < 0 || at > size_ - layout_.block_header_size) return false;
  if (steps_ > 0) {
    // Brent's cycle detection: compare with a saved address, saving anew at powers of two.
    if (at == saved_) throw fault(u"Ошибка чтения контейнера: цепочка блоков зациклена");
    if (++lap_ == power_) {
      saved_ = at;
      power_ *= 2;
      lap_ = 0;
    }
  }
  // Blocks of one chain lie side by side: more of them than fit in the stream means overlapping links.
  ++steps_;
  const int64_t counted = shared_ != nullptr ? ++shared_->taken : steps_;
  if (counted > size_ / layout_.block_header_size + 1) {
    throw fault(u"Ошибка чтения контейнера: цепочка блоков длиннее контейнера");
  }
  uint8_t buffer[64];
  const size_t want = static_cast<size_t>(layout_.block_header_size);
  if (data_.read_at(at, buffer, want) != want) return false;
  header_ = parse_block_header({buffer, want}, layout_);
  address_ = at;
  pending_ = header_.next_block;
  return true;
}

namespace {

// Walks the chain of `cursor` as read_chain does, with its checks: calls
// `start(total)` with the content's length once the first header is read
// (never for an empty content), then `take(offset, count)` for each stretch of
// the stream the blocks carry, in order.
template <class Start, class Take>
void walk_carried(chain_cursor& cursor, Start start, Take take) {
  if (!cursor.next()) return;
  const int64_t total = cursor.header().data_length;
  if (total <= 0) return;
  const int64_t size = cursor.stream_size();
  start(std::min(total, size));
  int64_t taken = 0;
  do {
    int64_t carried = std::min(total - taken, cursor.header().block_length);
    if (carried <= 0) continue;
    if (carried > size - cursor.body()) throw fault(u"Ошибка чтения контейнера: блок выходит за конец потока");
    if (carried > size - taken) throw fault(u"Ошибка чтения контейнера: цепочка блоков длиннее контейнера");
    take(cursor.body(), carried);
    taken += carried;
  } while (cursor.next());
}

// read_chain over the chain of `cursor`, a walk of `source`.
stream& read_chain_of(chain_cursor& cursor, stream& source, stream& target) {
  target.seek(0);
  target.set_size(0);
  walk_carried(
      cursor,
      [&](int64_t total) {
        if (auto* memory = dynamic_cast<memory_stream*>(&target)) {
          std::vector<uint8_t>& bytes = memory->bytes();
          bytes.reserve(reservation(static_cast<uint64_t>(total), static_cast<uint64_t>(source.size())));
          prefer_large_pages(bytes.data(), bytes.capacity());
        }
      },
      [&](int64_t offset, int64_t count) { append_range(source, offset, count, target); });
  return target;
}

}  // namespace

stream& read_chain(stream& source, int64_t address, stream& target, const container_layout& layout) {
  chain_cursor cursor(source, address, layout);
  return read_chain_of(cursor, source, target);
}

stream& read_chain(stream& source, int64_t address, stream& target, const container_layout& layout,
                   chain_steps& shared) {
  chain_cursor cursor(source, address, layout, shared);
  return read_chain_of(cursor, source, target);
}

namespace {

// The most stretches one piece of inflate_chain gathers: a chain of tiny
// blocks makes smaller pieces rather than a long list of them.
constexpr size_t kMaxPieceStretches = 4096;

// One inflate_chain: the stretches the chain's blocks carry are gathered into
// pieces of up to kInflatePiece, and each piece is read while the one before
// it is inflated, in two buffers. A damaged deflate stream is raised only
// after the whole chain is walked, so that a damaged chain is raised first,
// as when the chain is read before it is inflated.
class piecewise_inflation {
 public:
  explicit piecewise_inflation(stream& source) : source_(source) {}

  // The chain carries `total` packed bytes.
  void start(int64_t total) {
    inflater_ =
        std::make_unique<raw_inflater>(reservation(static_cast<uint64_t>(total), static_cast<uint64_t>(source_.size())));
  }
  // Adds the `count` bytes of the source at `offset`, flushing every full piece.
  void take(int64_t offset, int64_t count) {
    while (count > 0) {
      const int64_t length = std::min(count, static_cast<int64_t>(kInflatePiece) - planned_);
      plan_.push_back({offset, length});
      planned_ += length;
      offset += length;
      count -= length;
      if (planned_ == static_cast<int64_t>(kInflatePiece) || plan_.size() == kMaxPieceStretches) flush();
    }
  }
  // Reads and inflates what is left; the result, or the fault of the inflation.
  std::unique_ptr<memory_stream> finish() {
    if (planned_ > 0) flush();
    inflate_ready();
    if (failed_ != nullptr) std::rethrow_exception(failed_);
    if (inflater_ == nullptr) inflater_ = std::make_unique<raw_inflater>();
    auto result = std::make_unique<memory_stream>();
    result->hold(inflater_->take_result(result->bytes()));
    return result;
  }

 private:
  // Inflates the piece read last, keeping a fault for finish.
  void inflate_ready() {
    if (ready_.empty() || failed_ != nullptr || inflater_->finished()) return;
    try {
      inflater_->feed(ready_);
    } catch (...) {
      failed_ = std::current_exception();
    }
  }
  // Reads the stretches planned into `filling_`.
  void read_piece() {
    filling_.resize(static_cast<size_t>(planned_));
    size_t at = 0;
    for (const byte_range& stretch : plan_) {
      const size_t length = static_cast<size_t>(stretch.length);
      if (source_.read_at(stretch.offset, filling_.data() + at, length) != length) {
        throw fault(u"Ошибка чтения контейнера: блок выходит за конец потока");
      }
      at += length;
    }
  }
  // Reads the gathered piece while the one before it is inflated.
  void flush() {
    if (ready_.empty()) {
      read_piece();
    } else {
      run_together(2, [&](size_t task) {
        if (task == 0) {
          inflate_ready();
        } else {
          read_piece();
        }
      });
    }
    std::swap(ready_, filling_);
    plan_.clear();
    planned_ = 0;
  }

  stream& source_;
  std::unique_ptr<raw_inflater> inflater_;
  std::exception_ptr failed_;
  std::vector<uint8_t> ready_;    // read, not yet inflated
  std::vector<uint8_t> filling_;  // being gathered
  std::vector<byte_range> plan_;  // the stretches of the piece being gathered
  int64_t planned_ = 0;
};

}  // namespace

std::unique_ptr<memory_stream> inflate_chain(stream& source, int64_t address, const container_layout& layout) {
  piecewise_inflation inflation(source);
  chain_cursor cursor(source, address, layout);
  walk_carried(
      cursor, [&](int64_t total) { inflation.start(total); },
      [&](int64_t offset, int64_t count) { inflation.take(offset, count); });
  return inflation.finish();
}

std::unique_ptr<memory_stream> read_chain(stream& source, int64_t address, const container_layout& layout) {
  auto target = std::make_unique<memory_stream>();
  read_chain(source, address, *target, layout);
  return target;
}

bool looks_like_container(stream& data, const container_layout& layout) {
  const int64_t size = data.size();
  // With no block to test, only an exact match with a new container counts, so a bare header with
  // a revision other than 0 is refused.
  if (size == layout.header_size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    return data.read_at(0, bytes.data(), bytes.size()) == bytes.size() && bytes == empty_container(layout);
  }
  if (size < layout.header_size + layout.block_header_size) return false;
  uint8_t head[8];
  const size_t want = static_cast<size_t>(layout.address_size);
  if (data.read_at(0, head, want) != want) return false;
  const int64_t free_head = load_address(head, layout);
  if (free_head != layout.end_marker) {
    if (free_head < 0 || free_head >= size - layout.block_header_size) return false;
    if (!read_shape_at(data, free_head, layout)) return false;
  }
  return read_shape_at(data, layout.header_size, layout);
}

// A wide container with no free block starts with eight ff bytes; read as a classic address that
// is -1, so the classic test refuses it and the wide one gets its turn. The result points to a
// constant and is not to be freed.
const container_layout* detect_container(stream& data) {
  if (looks_like_container(data, kClassicLayout)) return &kClassicLayout;
  if (looks_like_container(data, kWideLayout)) return &kWideLayout;
  return nullptr;
}

bool looks_like_container(stream& data) { return detect_container(data) != nullptr; }

}  // namespace idscout
