#include "database/blob.h"

#include <algorithm>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/report.h"
#include "database/table.h"
#include "platform/allocation.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

constexpr uint64_t kBlockSize = 256;
constexpr uint16_t kBlockData = 250;
constexpr uint32_t kOpenLength = 0xFFFFFFFF;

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

stream& table::read_blob(stream& target, uint32_t first_block, uint32_t length, bool clear) const {
  return read_blob_chain(blob_object_.get(), blob_reader::table, u"Таблица", name_, target, first_block, length,
                         clear);
}

stream& v8object::read_blob(stream& target, uint32_t first_block, uint32_t length, bool clear) {
  return read_blob_chain(this, blob_reader::object, u"Номер страницы файла", hex_text(header_page), target,
                         first_block, length, clear);
}

}  // namespace idscout
