#include <algorithm>
#include <cstring>
#include <vector>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "container/zip.h"
#include "platform/fault.h"

namespace idscout {

namespace {

// Writes `count` zero bytes at `data`'s position.
void write_zeros(stream& data, int64_t count) {
  static const uint8_t zeros[4096] = {};
  while (count > 0) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(count, sizeof zeros));
    data.write(zeros, piece);
    count -= static_cast<int64_t>(piece);
  }
}

void write_le32(stream& data, int64_t offset, int32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  data.seek(offset);
  data.write(bytes, 4);
}

}  // namespace

void v8catalog::require_writable() const {
  if (data_ == nullptr) throw fault(u"Ошибка записи контейнера: контейнер не открыт");
  if (access_ == container_access::read_only) throw fault(u"Ошибка записи контейнера: контейнер открыт только для чтения");
  if (layout_ != kClassicLayout) throw fault(u"Ошибка записи контейнера: контейнер этого формата только читается");
}

// Faults rather than return a doubtful header, since the caller is about to overwrite the block.
// Links of 0, negative ones and those into the container header are all refused by the first test.
block_header v8catalog::read_block_for_reuse(int64_t address) {
  const size_t want = static_cast<size_t>(layout_.block_header_size);
  uint8_t buffer[64];
  if (address < layout_.header_size || data_->read_at(address, buffer, want) != want ||
      !has_block_header_shape({buffer, want}, layout_)) {
    throw fault(u"Ошибка записи контейнера: повреждена цепочка блоков");
  }
  return parse_block_header({buffer, want}, layout_);
}

// An address of 0 or the end marker means no block yet and gives the free list's head, or the end
// of the stream when that list is empty. Nothing leaves the list here; write_chain takes the block
// off once it is written.
int64_t v8catalog::next_write_address(int64_t address) {
  std::lock_guard guard(*lock_);
  if (address != 0 && address != layout_.end_marker) return address;
  if (free_head_ != layout_.end_marker) return free_head_;
  return data_ == nullptr ? 0 : data_->size();
}

int64_t v8catalog::write_chain(stream& source, int64_t start, appended_block appended, int64_t length) {
  std::lock_guard guard(*lock_);
  require_writable();
  const int64_t block_header_size = layout_.block_header_size;
  if (data_->size() == layout_.header_size && start != layout_.header_size) {
    memory_stream empty;
    write_chain(empty, layout_.header_size, appended_block::padded, -1);
  }
  int64_t remaining = length;
  if (length == -1) {
    remaining = source.size();
    source.seek(0);
  }
  if (remaining < 0) throw fault(u"Ошибка записи контейнера: неверная длина данных");

  int64_t first = 0;
  int64_t at = next_write_address(start);
  // Every reused block lies inside the stream; more of them than fit side by side means a cycle.
  const int64_t most_blocks = data_->size() / block_header_size + 2;
  for (int64_t block = 0;; ++block) {
    if (block > most_blocks) throw fault(u"Ошибка записи контейнера: цепочка блоков зациклена");
    const chain_block planned = plan_chain_block(at, remaining, appended);
    const int64_t carried = std::min(planned.capacity, remaining);
    block_header header{block == 0 ? remaining : 0, planned.capacity,
                        remaining > planned.capacity ? planned.next : layout_.end_marker};

    // The bytes first, then the header, so that a failed write leaves no new header behind.
    data_->seek(at + block_header_size);
    data_->copy_from(source, carried);
    if (planned.appended && planned.capacity > remaining) write_zeros(*data_, planned.capacity - remaining);
    uint8_t bytes[64];
    format_block_header(header, layout_, bytes);
    data_->seek(at);
    data_->write(bytes, static_cast<size_t>(block_header_size));
    if (planned.from_free_list) {
      free_head_ = planned.free_head_after;
      free_list_changed_ = true;
    }
    changed_ = true;

    if (block == 0) first = at;
    remaining -= carried;
    at = planned.next;
    if (remaining <= 0) break;
  }
  if (at < data_->size() && at != free_head_) release_chain(at);
  changed_ = true;
  return first;
}

v8catalog::chain_block v8catalog::plan_chain_block(int64_t address, int64_t remaining, appended_block appended) {
  const int64_t block_header_size = layout_.block_header_size;
  const int64_t size = data_->size();
  chain_block planned;
  int64_t next = 0;
  if (address == size) {
    planned.capacity =
        appended == appended_block::padded ? std::max<int64_t>(remaining, default_block_size_) : remaining;
    planned.appended = true;
  } else {
    block_header old = read_block_for_reuse(address);
    planned.capacity = std::max<int64_t>(old.block_length, 0);
    if (planned.capacity > size - address - block_header_size) {
      throw fault(u"Ошибка записи контейнера: повреждена цепочка блоков");
    }
    next = old.next_block;
    planned.from_free_list = address == free_head_;
  }
  const int64_t block_end = address + block_header_size + planned.capacity;
  if (block_end > layout_.end_marker) throw fault(u"Ошибка записи контейнера: размер контейнера превышает 2 ГиБ");
  planned.free_head_after = planned.from_free_list ? next : free_head_;
  if (planned.appended) {
    next = block_end;
  } else if (next == 0 || next == layout_.end_marker) {
    next = planned.free_head_after != layout_.end_marker ? planned.free_head_after : size;
  }
  planned.next = next;
  return planned;
}

// Puts the chain in front of the free list: with the head at 500, a chain 100, 200 becomes 100,
// 200, 500 and the head 100.
void v8catalog::release_chain(int64_t address) {
  std::lock_guard guard(*lock_);
  if (address == 0 || address == layout_.end_marker) return;
  require_writable();
  // Walk the whole chain before changing anything.
  std::vector<std::pair<int64_t, block_header>> blocks;
  const int64_t most_blocks = data_->size() / layout_.block_header_size + 1;
  for (int64_t at = address; at != layout_.end_marker;) {
    if (static_cast<int64_t>(blocks.size()) >= most_blocks) {
      throw fault(u"Ошибка записи контейнера: цепочка блоков зациклена");
    }
    block_header header = read_block_for_reuse(at);
    blocks.emplace_back(at, header);
    at = header.next_block;
  }
  const int64_t old_free_head = free_head_;
  for (auto& [at, header] : blocks) {
    header.data_length = layout_.end_marker;
    if (header.next_block == layout_.end_marker) header.next_block = old_free_head;
    uint8_t bytes[64];
    format_block_header(header, layout_, bytes);
    data_->seek(at);
    data_->write(bytes, static_cast<size_t>(layout_.block_header_size));
  }
  free_head_ = address;
  free_list_changed_ = true;
  changed_ = true;
}

int64_t v8catalog::store_content(stream& source, int64_t start, int64_t length) {
  std::lock_guard guard(*lock_);
  if (coding_ == content_coding::stored) return write_chain(source, start, appended_block::exact, length);
  memory_stream packed;
  if (length == -1) {
    source.seek(0);
    deflate_stream(source, packed);
  } else {
    memory_stream part;
    part.copy_from(source, length);
    part.seek(0);
    deflate_stream(part, packed);
  }
  return write_chain(packed, start, appended_block::exact, -1);
}

void v8catalog::write_back(v8file& file) {
  std::lock_guard guard(*lock_);
  if (layout_ != kClassicLayout) return;  // a wide container is left as it is
  if (file.content_changed_) {
    memory_stream empty;
    stream& content = file.content_ ? static_cast<stream&>(*file.content_) : empty;
    file.content_address_ = store_content(content, file.content_address_, -1);
    file.content_changed_ = false;
  }
  if (file.header_changed_) {
    if (file.header_address_ == 0) {
      file.created_ = current_ticks();
      file.modified_ = file.created_;
    }
    memory_stream header(format_file_header({file.created_, file.modified_, std::u16string(file.name_)}));
    file.header_address_ = write_chain(header, file.header_address_, appended_block::exact, -1);
    file.header_changed_ = false;
  }
}

// Writes the head at offset 0 and the revision at 8, and leaves both flags set, so a second call
// would advance the revision again.
void v8catalog::write_header_changes() {
  std::lock_guard guard(*lock_);
  if (data_ == nullptr || layout_ != kClassicLayout) return;
  if (free_list_changed_) {
    write_le32(*data_, 0, static_cast<int32_t>(free_head_));
  }
  if (changed_) {
    // A 32-bit field: the revision after 0x7FFFFFFF wraps round to the lowest value.
    revision_ = static_cast<int32_t>(static_cast<uint32_t>(revision_) + 1u);
    write_le32(*data_, 8, revision_);
  }
}

}  // namespace idscout
