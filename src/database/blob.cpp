#include "database/blob.h"

#include <algorithm>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/report.h"
#include "database/table.h"
#include "platform/allocation.h"
#include "platform/fault.h"
#include "platform/prefetch_stream.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

constexpr uint64_t kBlockSize = 256;
constexpr uint16_t kBlockData = 250;
constexpr uint32_t kOpenLength = 0xFFFFFFFF;
// The links of each chain that fetch_blob_chains reads ahead: blobs of table
// descriptions take a few.
constexpr size_t kLinksFetched = 64;

}  // namespace

stream& read_blob_chain(v8object* blob_file, blob_reader reader, std::u16string_view key_name,
                        std::u16string_view key_value, stream& target, uint32_t first_block, uint32_t length,
                        bool clear) {
  if (clear) {
    target.set_size(0);
    target.seek(0);
  }
  const int64_t start = target.position();
  if (first_block == 0 && length != 0) {
    report_error(u"Попытка чтения нулевого блока файла Blob", key_name, key_value);
    return target;
  }
  if (blob_file == nullptr) {
    report_error(u"Попытка чтения Blob-поля при отстутствующем файле Blob", key_name, key_value, u"Длина поля",
                 decimal_text(uint64_t{length}));
    return target;
  }
  const uint64_t file_length = blob_file->get_length();
  const uint64_t block_count = file_length / kBlockSize;
  if (file_length % kBlockSize != 0) {
    report_error(u"Длина файла Blob не кратна 0x100", key_name, key_value, u"Длина файла", hex_text(file_length));
  }
  // A chain of distinct blocks visits at most block_count − 1 of them (block 0
  // holds no data), so one more visit means the chain runs in a circle. Every
  // link after the first is read from a 256-byte block of the database file,
  // so a chain of distinct blocks is also at most one longer than the file has
  // such blocks, however long a blob file whose pages repeat claims to be.
  const uint64_t file_blocks = uint64_t{blob_file->base->page_count} * blob_file->base->page_size / kBlockSize;
  // A memory stream gets room for the whole blob at once, so that it is not
  // copied as it grows; no more than the blocks of the blob file and of the
  // database file can hold.
  if (auto* memory = dynamic_cast<memory_stream*>(&target); memory != nullptr && length != kOpenLength) {
    const uint64_t backed = std::min(block_count, file_blocks + 1) * kBlockData;
    memory->bytes().reserve(reservation(static_cast<uint64_t>(start) + length, static_cast<uint64_t>(start) + backed));
  }
  const uint64_t visit_limit = std::min(block_count, file_blocks + 2);
  uint64_t visited = 0;
  uint32_t current = first_block;
  uint8_t block[kBlockSize];
  while (current != 0) {
    if (current >= block_count) {
      report_error(u"Попытка чтения блока файла Blob за пределами файла", key_name, key_value, u"Всего блоков",
                   decimal_text(block_count), u"Читаемый блок", decimal_text(uint64_t{current}));
      return target;
    }
    if (++visited >= visit_limit) {
      report_error(u"Цепочка блоков файла Blob замкнута в кольцо", key_name, key_value, u"Всего блоков",
                   decimal_text(block_count), u"Читаемый блок", decimal_text(uint64_t{current}));
      return target;
    }
    if (blob_file->read_data(block, current * kBlockSize, kBlockSize) == nullptr) break;
    const uint32_t next = load_u32(block);
    const uint16_t count = load_u16(block + 4);
    if (count > kBlockData) {
      report_error(u"Попытка чтения из блока файла Blob более 0xfa байт", key_name, key_value, u"Индекс блока",
                   decimal_text(uint64_t{next}), u"Читаемых байт", decimal_text(uint64_t{count}));
      return target;
    }
    target.write(block + 6, count);
    if (target.size() - start > static_cast<int64_t>(length)) break;
    current = next;
  }
  if (reader == blob_reader::object && length == kOpenLength) return target;
  const int64_t read = target.size() - start;
  if (read != static_cast<int64_t>(length)) {
    report_error(u"Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных",
                 key_name, key_value, u"Длина поля", decimal_text(uint64_t{length}), u"Прочитано",
                 decimal_text(read));
  }
  return target;
}

void v8object::fetch_blob_chains(std::span<const uint32_t> first_blocks) {
  const blob_chains chains[] = {{this, first_blocks}};
  fetch_blob_chains(chains);
}

void v8object::fetch_blob_chains(std::span<const blob_chains> files) {
  if (files.empty()) return;
  T_1CD* const base = files.front().blob_file->base;
  const uint64_t unit = base->page_size;
  for (const blob_chains& file : files) {
    v8object& object = *file.blob_file;
    if (!object.fetch_pages_read_) {
      object.fetch_pages_ = object.content_pages_quietly();
      object.fetch_pages_read_ = true;
    }
  }
  // The file offset of `block` of the blob file `which`, or -1 where its pages do not tell.
  auto where = [&](size_t which, uint32_t block) -> int64_t {
    const v8object& object = *files[which].blob_file;
    const std::vector<uint32_t>& pages = object.fetch_pages_;
    const uint64_t block_count = std::min<uint64_t>(object.get_length(), pages.size() * unit) / kBlockSize;
    if (block == 0 || block >= block_count) return -1;
    const uint64_t at = block * kBlockSize;
    const uint32_t page = pages[static_cast<size_t>(at / unit)];
    if (page >= base->page_count) return -1;
    return static_cast<int64_t>(uint64_t{page} * unit + at % unit);
  };
  // Each chain's next link: its blob file and the link's offset in the file.
  std::vector<std::pair<size_t, int64_t>> current;
  for (size_t which = 0; which < files.size(); ++which) {
    for (uint32_t block : files[which].first_blocks) {
      if (const int64_t at = where(which, block); at >= 0) current.emplace_back(which, at);
    }
  }
  std::vector<byte_range> wanted;
  std::vector<std::pair<size_t, int64_t>> next;
  // Blobs of more links than this go on being read as any read is.
  for (size_t link = 0; link < kLinksFetched && !current.empty(); ++link) {
    wanted.clear();
    // The rest of the block's page comes along: it costs a page on the wire
    // at most, where the chain going on there would cost a round trip more.
    for (const auto& [which, at] : current) {
      wanted.push_back({at, static_cast<int64_t>(unit - static_cast<uint64_t>(at) % unit)});
    }
    if (!base->fetch_stretches(wanted)) return;
    next.clear();
    for (const auto& [which, at] : current) {
      uint8_t link_bytes[4];
      try {
        if (base->stream->read_at(at, link_bytes, 4) != 4) continue;
      } catch (const fault&) {
        continue;
      }
      if (const int64_t following = where(which, load_u32(link_bytes)); following >= 0) next.emplace_back(which, following);
    }
    current.swap(next);
  }
}

stream& table::read_blob(stream& target, uint32_t first_block, uint32_t length, bool clear, failures&) const {
  return read_blob_chain(blob_object_.get(), blob_reader::table, u"Таблица", name_, target, first_block, length,
                         clear);
}

stream& v8object::read_blob(stream& target, uint32_t first_block, uint32_t length, bool clear) {
  return read_blob_chain(this, blob_reader::object, u"Номер страницы файла", hex_text(header_page), target,
                         first_block, length, clear);
}

}  // namespace idscout
