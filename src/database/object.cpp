#include "database/object.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>

#include "database/common.h"
#include "database/database.h"
#include "platform/allocation.h"
#include "platform/text.h"

namespace idscout {

namespace {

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

// Decodes the start of the header page `head` of an object of `kind` on pages
// of `size` bytes: its first kEntriesOffset bytes, or the whole page for the
// free-block object, whose entries run up to the first zero. Rejects a header
// whose entries would not fit in the page or whose listed pages could not
// hold the content.
header_verdict decode_header(std::span<const uint8_t> head, uint64_t size, int32_t kind, header_fields* out) {
  const uint8_t* p = head.data();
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
        out->entries = entries_up_to_zero(head, kEntriesOffset);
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
      out->entries = entries_up_to_zero(head, kFreeEntriesOffset838);
      return header_verdict::accepted;
    }
  }
  return unmarked(kind);
}

// The failure of a header page that got `verdict` (not `accepted`).
failure header_failure(header_verdict verdict, uint32_t page, uint64_t length) {
  switch (verdict) {
    case header_verdict::not_data_838:
      return failure(
          u"Ошибка получения файла из страницы. Страница не является заголовочной страницей файла данных.", u"Блок",
          hex_text(page));
    case header_verdict::too_long_level_0:
      return failure(u"Ошибка получения файла из страницы. Длина файла больше допустимой при одноуровневой таблице "
                     u"размещения.",
                     u"Блок", hex_text(page), u"Длина файла", decimal_text(length));
    case header_verdict::too_long_levels:
      return failure(u"Ошибка получения файла из страницы. Длина файла больше допустимой при многоуровневой таблице "
                     u"размещения.",
                     u"Блок", hex_text(page), u"Длина файла", decimal_text(length));
    case header_verdict::not_free_838:
      return failure(
          u"Ошибка получения файла из страницы. Страница не является заголовочной страницей файла свободных блоков.",
          u"Блок", hex_text(page));
    case header_verdict::accepted:
    case header_verdict::not_object_82: break;
  }
  return failure(u"Ошибка получения объекта из блока. Блок не является объектом.", u"Блок", hex_text(page));
}

}  // namespace

v8object::v8object(T_1CD* database, uint32_t page, failures& met) : base(database) {
  const bool layout_838 = base->version >= ver8_3_8_0;
  if (page == 1) object_kind = layout_838 ? kind_free_838 : kind_free_82;
  else object_kind = layout_838 ? kind_data_838 : kind_data_82;

  // Sized reads: the fixed part of the header with its first entry (all a
  // small object has), then the other entries it says there are. The
  // free-block object's entries run up to the first zero, so its whole header
  // page is read.
  const bool whole_page = object_kind == kind_free_82 || object_kind == kind_free_838;
  std::vector<uint8_t> head(whole_page ? base->page_size : kEntriesOffset + 4);
  header_fields fields;
  header_verdict verdict = unmarked(object_kind);
  if (base->read_page_bytes(page, 0, head.size(), head.data(), met)) {
    verdict = decode_header(head, base->page_size, object_kind, &fields);
  }
  if (verdict != header_verdict::accepted) {
    reset();
    met.add(header_failure(verdict, page, fields.length));
    return;
  }
  // An object lists each of its pages once: entries beyond the file's page
  // count would list pages again, and are not kept, so that no placement
  // outgrows the file (reading that far is refused).
  const uint32_t kept = std::min(fields.entries, base->page_count);
  if (kept > 1 && !whole_page) {
    head.resize(kEntriesOffset + size_t{kept} * 4);
    if (!base->read_page_bytes(page, kEntriesOffset + 4, head.size() - kEntriesOffset - 4,
                               head.data() + kEntriesOffset + 4, met)) {
      reset();
      return;
    }
  }
  length = fields.length;
  placement_level = fields.level;
  header_page = page;
  placement_size = kept;
  if (placement_size) {
    placement = std::make_unique<uint32_t[]>(placement_size);
    for (uint32_t i = 0; i < placement_size; ++i) placement[i] = load_u32(head.data() + fields.entries_offset + 4 * i);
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

bool v8object::check_whole_length(uint64_t total, failures& met) const {
  const uint64_t file_bytes = uint64_t{base->page_count} * base->page_size;
  if (total > file_bytes) {
    met.add(u"Длина объекта больше длины файла базы", u"Номер блока объекта", hex_text(header_page),
            u"Длина объекта", decimal_text(total));
    return false;
  }
  // A file larger than the address space of a 32-bit program can hold an
  // object that such a program cannot hold in memory.
  if (addressable(total)) return true;
  met.add(no_memory(total));
  return false;
}

failure v8object::no_memory(uint64_t total) const {
  return failure(u"Недостаточно памяти для чтения объекта", u"Номер блока объекта", hex_text(header_page),
                 u"Длина объекта", decimal_text(total));
}

failure v8object::beyond_file() const {
  return failure(u"Длина объекта больше длины файла базы", u"Номер блока объекта", hex_text(header_page),
                 u"Длина объекта", decimal_text(get_length()));
}

std::vector<uint32_t> v8object::content_pages_quietly() {
  std::vector<uint32_t> pages;
  if (object_kind != kind_data_82 && object_kind != kind_data_838) return pages;
  const uint32_t unit = base->page_size;
  const uint64_t content_pages = std::min<uint64_t>(ceil_div(get_length(), unit), base->page_count);
  if (object_kind == kind_data_838 && placement_level == 0) {
    pages.assign(placement.get(), placement.get() + std::min<uint64_t>(placement_size, content_pages));
    return pages;
  }
  const placement_shape shape(object_kind, unit);
  std::vector<uint8_t> bytes;
  failures dropped;  // read quietly
  for (uint64_t which = 0; which < placement_size && pages.size() < content_pages; ++which) {
    const uint64_t usable = shape.usable(which, content_pages);
    bytes.resize(shape.bytes_for(usable));
    if (!base->read_page_bytes(placement[which], 0, bytes.size(), bytes.data(), dropped)) break;
    const placement_list list = decode_placement(bytes, shape);
    pages.insert(pages.end(), list.pages.begin(), list.pages.begin() + static_cast<ptrdiff_t>(list.listed));
    if (list.listed < usable) break;
  }
  return pages;
}

const uint8_t* v8object::get_data(failures& met) {
  const uint64_t total = get_length();
  if (total == 0) return nullptr;
  if (data) return data.get();
  if (!check_whole_length(total, met)) return nullptr;
  std::unique_ptr<uint8_t[]> content(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
  if (!content) {
    met.add(no_memory(total));
    return nullptr;
  }
  if (copy_content(content.get(), 0, total, content_reach::any_page, met) != total) return nullptr;
  data = std::move(content);
  return data.get();
}

std::u16string v8object::read_utf16le_text(failures& met) {
  const uint64_t total = get_length();
  if (total == 0 || !check_whole_length(total, met)) return {};
  std::u16string text;
  try {
    text.resize(static_cast<size_t>((total + 1) / 2));
  } catch (const std::bad_alloc&) {
    met.add(no_memory(total));
    return {};
  } catch (const std::length_error&) {
    met.add(no_memory(total));
    return {};
  }
  auto* bytes = reinterpret_cast<uint8_t*>(text.data());
  if (copy_content(bytes, 0, total, content_reach::any_page, met) != total) return {};
  text.resize(static_cast<size_t>(total / 2));
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& unit : text) unit = static_cast<char16_t>(load_u16(reinterpret_cast<const uint8_t*>(&unit)));
  }
  return text;
}

uint8_t* v8object::read_data(uint8_t* destination, uint64_t start, uint64_t count, failures& met) {
  if (object_kind == kind_none) return nullptr;
  const uint64_t total = get_length();
  if (count > total || start > total - count) {
    met.add(u"Попытка чтения данных за пределами объекта", u"Номер блока объекта", hex_text(header_page),
            u"Длина объекта", decimal_text(total), u"Начало читаемых данных", decimal_text(start),
            u"Длина читаемых данных", decimal_text(count));
    return nullptr;
  }
  if (count == 0) return destination;
  if (data) {
    std::memcpy(destination, data.get() + start, static_cast<size_t>(count));
    return destination;
  }
  return read_ahead_into(destination, start, count, met) ? destination : nullptr;
}

bool v8object::read_ahead_into(uint8_t* destination, uint64_t start, uint64_t count, failures& met) {
  constexpr uint64_t kLongestWindow = 256 * 1024;
  const uint64_t window_end = window_start_ + window_size_;
  if (start >= window_start_ && start + count <= window_end) {
    std::memcpy(destination, window_.get() + (start - window_start_), static_cast<size_t>(count));
    last_end_ = start + count;
    return true;
  }
  // A read at or a little after the end of the last one (the blocks of a blob
  // chain, the next records) reads ahead, twice as far as the time before; a
  // read anywhere else reads its own bytes alone.
  const bool following = reading_ahead_ && start >= last_end_ && start - last_end_ <= std::max(span_, count);
  span_ = following ? std::min(kLongestWindow, std::max(2 * span_, 4 * count)) : 0;
  last_end_ = start + count;
  const uint64_t reach = std::min(span_, get_length() - start);
  window_size_ = 0;
  if (reach <= count) return copy_content(destination, start, count, content_reach::any_page, met) == count;
  // What was asked is read as any read is; the read-ahead goes only as far as
  // the pages at hand, without reading placement pages, and what fails there
  // is dropped: the read that reaches it meets it again.
  // The buffer only grows (to the longest window at most) and is written over.
  if (reach > window_room_) {
    window_.reset(new uint8_t[static_cast<size_t>(reach)]);
    window_room_ = static_cast<size_t>(reach);
  }
  if (copy_content(window_.get(), start, count, content_reach::any_page, met) != count) return false;
  window_start_ = start;
  failures dropped;
  window_size_ = static_cast<size_t>(
      count + copy_content(window_.get() + count, start + count, reach - count, content_reach::pages_at_hand, dropped));
  std::memcpy(destination, window_.get(), static_cast<size_t>(count));
  return true;
}

uint64_t v8object::copy_content(uint8_t* destination, uint64_t start, uint64_t count, content_reach reach,
                                failures& met) {
  const uint32_t unit = base->page_size;
  uint64_t index = start / unit;
  uint32_t offset = static_cast<uint32_t>(start % unit);
  // The runs of content pages that lie one after another in the file, found
  // first and then read together. A run that reaches past the file's pages
  // ends the list; it is read on its own after the others, which fails there.
  std::vector<page_run> runs;
  uint64_t found = 0;
  bool beyond = false;
  while (found < count) {
    uint32_t page = 0;
    const bool known = reach == content_reach::pages_at_hand
                           ? content_page_at_hand(index, &page) && page < base->page_count
                           : content_page(index, &page, met);
    if (!known) break;
    // Take in the content pages that follow this one in the file as well.
    uint64_t run = std::min<uint64_t>(count - found, unit - offset);
    uint32_t next = 0;
    while (found + run < count && content_page_at_hand(index + 1, &next) &&
           next == page + (run + offset) / unit && next < base->page_count) {
      run += std::min<uint64_t>(count - found - run, unit);
      ++index;
    }
    runs.push_back({page, offset, static_cast<size_t>(run), destination + found});
    found += run;
    if ((uint64_t{page} * unit + offset + run - 1) / unit >= base->page_count) {
      beyond = true;
      break;
    }
    offset = 0;
    ++index;
  }
  const size_t whole = runs.size() - (beyond ? 1 : 0);
  const size_t read = base->read_page_runs(std::span(runs).first(whole), met);
  uint64_t copied = 0;
  for (size_t i = 0; i < read; ++i) copied += runs[i].length;
  if (read == whole && beyond) {
    const page_run& last = runs.back();
    if (base->read_page_bytes(last.page, last.offset, last.length, last.destination, met)) copied += last.length;
  }
  return copied;
}

bool v8object::load_listed(uint64_t which, uint32_t slot, failures& met) {
  const placement_shape shape(object_kind, base->page_size);
  // The entries the content can use from this placement page, and no more.
  const uint64_t usable =
      std::max<uint64_t>(shape.usable(which, ceil_div(get_length(), base->page_size)), uint64_t{slot} + 1);
  std::vector<uint8_t> bytes(shape.bytes_for(usable));
  listed_which_ = UINT64_MAX;
  if (!base->read_page_bytes(placement[which], 0, bytes.size(), bytes.data(), met)) return false;
  listed_ = decode_placement(bytes, shape);
  listed_which_ = which;
  return true;
}

bool v8object::content_page_at_hand(uint64_t index, uint32_t* page) const {
  if (object_kind == kind_free_82 || (object_kind == kind_data_838 && placement_level == 0)) {
    if (index >= placement_size) return false;
    *page = placement[index];
    return true;
  }
  const placement_shape shape(object_kind, base->page_size);
  const uint64_t slot = index % shape.slots;
  if (index / shape.slots != listed_which_ || slot >= listed_.listed) return false;
  *page = listed_.pages[static_cast<size_t>(slot)];
  return true;
}

bool v8object::content_page(uint64_t index, uint32_t* page, failures& met) {
  // Objects whose header lists the content pages themselves.
  if (object_kind == kind_free_82 || (object_kind == kind_data_838 && placement_level == 0)) {
    if (index >= placement_size) {
      met.add(beyond_file());
      return false;
    }
    *page = placement[index];
    return true;
  }
  // Objects whose header lists placement pages, each a list of content pages,
  // preceded by a count word in the "1CDBOBV8" layout.
  const placement_shape shape(object_kind, base->page_size);
  const uint64_t which = index / shape.slots;
  const uint32_t slot = static_cast<uint32_t>(index % shape.slots);
  if (which >= placement_size) {
    met.add(beyond_file());
    return false;
  }
  if ((which != listed_which_ || slot >= listed_.pages.size()) && !load_listed(which, slot, met)) return false;
  if (slot >= listed_.listed) {
    met.add(u"Ошибка получения данных объекта. Таблица размещения повреждена.", u"Номер блока объекта",
            hex_text(header_page), u"Страница размещения", hex_text(placement[which]), u"Количество страниц",
            decimal_text(uint64_t{listed_.count}));
    return false;
  }
  *page = listed_.pages[slot];
  return true;
}

object_read_plan::object_read_plan(T_1CD* base, uint32_t header_page, uint64_t content_up_to)
    : base_(base), header_page_(header_page), content_up_to_(content_up_to) {
  // The free-block object is read whole by its header page, and read alone.
  if (header_page == 1 || header_page >= base->page_count) {
    step_ = step::done;
    return;
  }
  kind_ = base->version >= ver8_3_8_0 ? kind_data_838 : kind_data_82;
}

bool object_read_plan::take(byte_range range, std::vector<byte_range>& wanted, int64_t& budget) {
  if (range.length > budget) return false;
  budget -= range.length;
  wanted.push_back(range);
  return true;
}

bool object_read_plan::read(uint32_t page, uint32_t offset, size_t count, uint8_t* destination) const {
  failures dropped;  // read again, and told, when the object is read
  return base_->read_page_bytes(page, offset, count, destination, dropped);
}

void object_read_plan::want_content(const std::vector<uint32_t>& pages, std::vector<byte_range>& wanted,
                                    int64_t& budget) {
  const uint32_t unit = base_->page_size;
  for (size_t i = 0; i < pages.size() && uint64_t{i} * unit < length_; ++i) {
    if (pages[i] >= base_->page_count) return;
    const int64_t bytes = static_cast<int64_t>(std::min<uint64_t>(unit, length_ - uint64_t{i} * unit));
    if (!take({int64_t{pages[i]} * unit, bytes}, wanted, budget)) return;
  }
}

bool object_read_plan::next(std::vector<byte_range>& wanted, int64_t& budget) {
  const size_t before = wanted.size();
  switch (step_) {
    case step::header: step_ = plan_header(wanted, budget); break;
    case step::entries:
      step_ = plan_entries(wanted, budget);
      // A header of one entry, which came with its start, has nothing more
      // to read: its placement is planned at once.
      if (step_ == step::placement && wanted.size() == before) step_ = plan_placement(wanted, budget);
      break;
    case step::placement: step_ = plan_placement(wanted, budget); break;
    case step::content: step_ = plan_content(wanted, budget); break;
    case step::done: break;
  }
  return wanted.size() > before;
}

object_read_plan::step object_read_plan::plan_header(std::vector<byte_range>& wanted, int64_t& budget) {
  const int64_t header_at = int64_t{header_page_} * base_->page_size;
  return take({header_at, kEntriesOffset + 4}, wanted, budget) ? step::entries : step::done;
}

object_read_plan::step object_read_plan::plan_entries(std::vector<byte_range>& wanted, int64_t& budget) {
  uint8_t head[kEntriesOffset + 4];
  header_fields fields;
  if (!read(header_page_, 0, sizeof head, head) ||
      decode_header(head, base_->page_size, kind_, &fields) != header_verdict::accepted) {
    return step::done;
  }
  length_ = fields.length;
  level_ = fields.level;
  entries_ = std::min(fields.entries, base_->page_count);
  if (entries_ == 0) return step::done;
  placement_.assign(1, load_u32(head + kEntriesOffset));
  if (entries_ == 1) return step::placement;
  const int64_t header_at = int64_t{header_page_} * base_->page_size;
  return take({header_at + kEntriesOffset + 4, int64_t{entries_ - 1} * 4}, wanted, budget) ? step::placement
                                                                                             : step::done;
}

object_read_plan::step object_read_plan::plan_placement(std::vector<byte_range>& wanted, int64_t& budget) {
  if (entries_ > 1) {
    std::vector<uint8_t> rest(size_t{entries_ - 1} * 4);
    if (!read(header_page_, kEntriesOffset + 4, rest.size(), rest.data())) return step::done;
    for (size_t i = 0; i < rest.size(); i += 4) placement_.push_back(load_u32(rest.data() + i));
  }
  if (length_ > content_up_to_) return step::done;  // its header alone
  if (kind_ == kind_data_838 && level_ == 0) {
    want_content(placement_, wanted, budget);
    return step::done;
  }
  // The entries of each placement page that the content uses.
  const int64_t unit = base_->page_size;
  const placement_shape shape(kind_, base_->page_size);
  const uint64_t content_pages = ceil_div(length_, base_->page_size);
  step following = step::done;
  for (size_t which = 0; which < placement_.size(); ++which) {
    const uint64_t usable = shape.usable(which, content_pages);
    if (usable == 0 || placement_[which] >= base_->page_count) break;
    if (!take({int64_t{placement_[which]} * unit, static_cast<int64_t>(shape.bytes_for(usable))}, wanted, budget)) {
      break;
    }
    following = step::content;
  }
  return following;
}

object_read_plan::step object_read_plan::plan_content(std::vector<byte_range>& wanted, int64_t& budget) {
  const placement_shape shape(kind_, base_->page_size);
  const uint64_t content_pages = ceil_div(length_, base_->page_size);
  std::vector<uint32_t> pages;
  std::vector<uint8_t> bytes;
  for (size_t which = 0; which < placement_.size(); ++which) {
    const uint64_t usable = shape.usable(which, content_pages);
    if (usable == 0) break;
    bytes.resize(shape.bytes_for(usable));
    if (placement_[which] >= base_->page_count || !read(placement_[which], 0, bytes.size(), bytes.data())) break;
    const placement_list list = decode_placement(bytes, shape);
    pages.insert(pages.end(), list.pages.begin(), list.pages.begin() + static_cast<ptrdiff_t>(list.listed));
    if (list.listed < usable) break;
  }
  want_content(pages, wanted, budget);
  return step::done;
}

}  // namespace idscout
