#include "database/object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "database/common.h"
#include "database/database.h"
#include "database/report.h"
#include "platform/text.h"

namespace idscout {

namespace {

// Data pages one placement page lists in the "1CDBOBV8" layout.
constexpr uint32_t kPlacementSlots82 = 1023;
// Where the page numbers of a header page start.
constexpr uint32_t kEntriesOffset = 24;
constexpr uint32_t kFreeEntriesOffset838 = 8;

// What a header page says about the object, before its entries are copied.
struct header_fields {
  uint64_t length = 0;
  int32_t level = 0;
  uint32_t entries_offset = 0;
  uint32_t entries = 0;
};

enum class header_verdict {
  accepted,
  not_object_82,
  not_data_838,
  too_long_level_0,
  too_long_levels,
  not_free_838,
};

uint64_t ceil_div(uint64_t value, uint64_t divisor) { return value / divisor + (value % divisor != 0); }

// The number of 32-bit entries from `offset` up to the first zero entry or the
// end of the page.
uint32_t entries_up_to_zero(std::span<const uint8_t> page, uint32_t offset) {
  uint32_t count = 0;
  for (size_t at = offset; at + 4 <= page.size() && load_u32(page.data() + at) != 0; at += 4) ++count;
  return count;
}

// The verdict a header page gets when it cannot be read or is not marked.
header_verdict unmarked(int32_t kind) {
  switch (kind) {
    case kind_data_838: return header_verdict::not_data_838;
    case kind_free_838: return header_verdict::not_free_838;
    default: return header_verdict::not_object_82;
  }
}

// Decodes the header page `page` (one whole page) of an object of `kind`.
// Rejects a header whose entries would not fit in the page or whose listed
// pages could not hold the content.
header_verdict decode_header(std::span<const uint8_t> page, int32_t kind, header_fields* out) {
  const uint64_t size = page.size();
  const uint8_t* p = page.data();
  const uint32_t room = static_cast<uint32_t>((size - kEntriesOffset) / 4);
  switch (kind) {
    case kind_data_82:
    case kind_free_82: {
      if (std::memcmp(p, "1CDBOBV8", 8) != 0) return unmarked(kind);
      out->length = load_u32(p + 8);
      out->entries_offset = kEntriesOffset;
      if (kind == kind_data_82) {
        uint64_t entries = ceil_div(out->length, uint64_t{kPlacementSlots82} * size);
        if (entries > room) return header_verdict::not_object_82;
        out->entries = static_cast<uint32_t>(entries);
      } else {
        out->entries = entries_up_to_zero(page, kEntriesOffset);
        if (out->length * 4 > uint64_t{out->entries} * size) return header_verdict::not_object_82;
      }
      return header_verdict::accepted;
    }
    case kind_data_838: {
      if (p[0] != 0x1C || p[1] != 0xFD) return unmarked(kind);
      out->length = load_u64(p + 16);
      out->level = static_cast<int16_t>(load_u16(p + 2));
      out->entries_offset = kEntriesOffset;
      const uint32_t room_838 = static_cast<uint32_t>(size / 4 - 6);
      uint64_t covered = out->level == 0 ? size : size * (size / 4);
      uint64_t entries = ceil_div(out->length, covered);
      if (entries > room_838)
        return out->level == 0 ? header_verdict::too_long_level_0 : header_verdict::too_long_levels;
      out->entries = static_cast<uint32_t>(entries);
      return header_verdict::accepted;
    }
    case kind_free_838: {
      if (p[0] != 0x1C || p[1] != 0xFF) return unmarked(kind);
      out->entries_offset = kFreeEntriesOffset838;
      out->entries = entries_up_to_zero(page, kFreeEntriesOffset838);
      return header_verdict::accepted;
    }
  }
  return unmarked(kind);
}

void report_header(header_verdict verdict, uint32_t page, uint64_t length) {
  switch (verdict) {
    case header_verdict::accepted: break;
    case header_verdict::not_object_82:
      report_error(u"Ошибка получения объекта из блока. Блок не является объектом.", u"Блок", hex_text(page));
      break;
    case header_verdict::not_data_838:
      report_error(u"Ошибка получения файла из страницы. Страница не является заголовочной страницей файла данных.",
                   u"Блок", hex_text(page));
      break;
    case header_verdict::too_long_level_0:
      report_error(u"Ошибка получения файла из страницы. Длина файла больше допустимой при одноуровневой таблице "
                   u"размещения.",
                   u"Блок", hex_text(page), u"Длина файла", decimal_text(length));
      break;
    case header_verdict::too_long_levels:
      report_error(u"Ошибка получения файла из страницы. Длина файла больше допустимой при многоуровневой таблице "
                   u"размещения.",
                   u"Блок", hex_text(page), u"Длина файла", decimal_text(length));
      break;
    case header_verdict::not_free_838:
      report_error(
          u"Ошибка получения файла из страницы. Страница не является заголовочной страницей файла свободных блоков.",
          u"Блок", hex_text(page));
      break;
  }
}

}  // namespace

v8object::v8object(T_1CD* database, uint32_t page) : base(database) {
  const bool layout_838 = base->version >= ver8_3_8_0;
  if (page == 1) object_kind = layout_838 ? kind_free_838 : kind_free_82;
  else object_kind = layout_838 ? kind_data_838 : kind_data_82;

  header_fields fields;
  header_verdict verdict = unmarked(object_kind);
  const uint8_t* bytes = base->get_block(page);
  if (bytes) verdict = decode_header(std::span<const uint8_t>(bytes, base->page_size), object_kind, &fields);
  if (verdict != header_verdict::accepted) {
    reset();
    report_header(verdict, page, fields.length);
    return;
  }
  length = fields.length;
  placement_level = fields.level;
  header_page = page;
  // An object lists each of its pages once: entries beyond the file's page
  // count would list pages again, and are not kept, so that no placement
  // outgrows the file (reading that far is refused with a report).
  placement_size = std::min(fields.entries, base->page_count);
  if (placement_size) {
    placement = std::make_unique<uint32_t[]>(placement_size);
    for (uint32_t i = 0; i < placement_size; ++i) placement[i] = load_u32(bytes + fields.entries_offset + 4 * i);
  }
}

v8object::~v8object() = default;

void v8object::reset() {
  length = 0;
  object_kind = kind_none;
  placement_level = 0;
  placement_size = 0;
  placement.reset();
  header_page = UINT32_MAX;
  data.reset();
}

uint64_t v8object::get_length() const { return object_kind == kind_free_82 ? length * 4 : length; }

const uint8_t* v8object::get_data() {
  const uint64_t total = get_length();
  if (total == 0) return nullptr;
  if (data) return data.get();
  const uint64_t file_bytes = uint64_t{base->page_count} * base->page_size;
  if (total > file_bytes || total > SIZE_MAX) {
    report_error(u"Длина объекта больше длины файла базы", u"Номер блока объекта", hex_text(header_page),
                 u"Длина объекта", decimal_text(total));
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> content(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
  if (!content) {
    report_error(u"Недостаточно памяти для чтения объекта", u"Номер блока объекта", hex_text(header_page),
                 u"Длина объекта", decimal_text(total));
    return nullptr;
  }
  if (!copy_content(content.get(), 0, total)) return nullptr;
  data = std::move(content);
  return data.get();
}

uint8_t* v8object::read_data(uint8_t* destination, uint64_t start, uint64_t count) {
  if (object_kind == kind_none) return nullptr;
  const uint64_t total = get_length();
  if (count > total || start > total - count) {
    report_error(u"Попытка чтения данных за пределами объекта", u"Номер блока объекта", hex_text(header_page),
                 u"Длина объекта", decimal_text(total), u"Начало читаемых данных", decimal_text(start),
                 u"Длина читаемых данных", decimal_text(count));
    return nullptr;
  }
  if (count == 0) return destination;
  if (data) {
    std::memcpy(destination, data.get() + start, static_cast<size_t>(count));
    return destination;
  }
  return copy_content(destination, start, count) ? destination : nullptr;
}

bool v8object::copy_content(uint8_t* destination, uint64_t start, uint64_t count) {
  const uint32_t unit = base->page_size;
  uint64_t index = start / unit;
  uint32_t offset = static_cast<uint32_t>(start % unit);
  while (count > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, unit - offset));
    uint32_t page = 0;
    if (!content_page(index, &page)) return false;
    const uint8_t* bytes = base->get_block(page);
    if (!bytes) return false;
    std::memcpy(destination, bytes + offset, piece);
    destination += piece;
    count -= piece;
    offset = 0;
    ++index;
  }
  return true;
}

bool v8object::report_beyond_file() const {
  report_error(u"Длина объекта больше длины файла базы", u"Номер блока объекта", hex_text(header_page),
               u"Длина объекта", decimal_text(get_length()));
  return false;
}

bool v8object::content_page(uint64_t index, uint32_t* page) {
  // Objects whose header lists the content pages themselves.
  if (object_kind == kind_free_82 || (object_kind == kind_data_838 && placement_level == 0)) {
    if (index >= placement_size) return report_beyond_file();
    *page = placement[index];
    return true;
  }
  // Objects whose header lists placement pages, each a list of content pages,
  // preceded by a count word in the "1CDBOBV8" layout.
  const bool counted = object_kind == kind_data_82;
  const uint64_t slots = counted ? kPlacementSlots82 : base->page_size / 4;
  const uint64_t which = index / slots;
  const uint32_t slot = static_cast<uint32_t>(index % slots);
  if (which >= placement_size) return report_beyond_file();
  const uint8_t* list = base->get_block(placement[which]);
  if (!list) return false;
  if (counted) {
    const uint32_t listed = load_u32(list);
    if (listed > kPlacementSlots82 || slot >= listed) {
      report_error(u"Ошибка получения данных объекта. Таблица размещения повреждена.", u"Номер блока объекта",
                   hex_text(header_page), u"Страница размещения", hex_text(placement[which]),
                   u"Количество страниц", decimal_text(uint64_t{listed}));
      return false;
    }
    *page = load_u32(list + 4 * (1 + uint64_t{slot}));
  } else {
    *page = load_u32(list + 4 * uint64_t{slot});
  }
  return true;
}

}  // namespace idscout
