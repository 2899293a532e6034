#include "database/table.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/report.h"
#include "messages/message_registrator.h"
#include "messages/failure_report.h"
#include "messages/warning_registrator.h"
#include "platform/text.h"
#include "tree/parser.h"
#include "tree/tree.h"

namespace idscout {

namespace {

bool is_string(const tree* node) { return value_type_of(node) == nt_string; }

// The value of a number node, when it fits a signed 32-bit integer: a number
// outside that range is treated like a node that is not a number.
std::optional<int32_t> number_of(const tree* node) {
  if (value_type_of(node) != nt_number) return std::nullopt;
  return parse_int32(node->value_text());
}

// "0" gives false, "1" true, anything else nothing.
std::optional<bool> flag_of(const tree* node) {
  std::u16string_view text = value_text_of(node);
  if (text == u"0") return false;
  if (text == u"1") return true;
  return std::nullopt;
}

// The name a description gives first, `{"NAME"` with blanks (the parser's:
// space, tab, line breaks) before and between, as the platform writes it;
// nothing for any other start (the parse then tells the name).
std::optional<std::u16string_view> leading_name(std::u16string_view text) {
  size_t at = 0;
  const auto skip_space = [&] {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\r' || text[at] == u'\n' || text[at] == u'\t')) {
      ++at;
    }
  };
  skip_space();
  if (at >= text.size() || text[at] != u'{') return std::nullopt;
  ++at;
  skip_space();
  if (at >= text.size() || text[at] != u'"') return std::nullopt;
  const size_t first = ++at;
  const size_t end = text.find(u'"', first);
  // A doubled quote inside the name: left to the parse.
  if (end == std::u16string_view::npos || (end + 1 < text.size() && text[end + 1] == u'"')) return std::nullopt;
  return text.substr(first, end - first);
}

std::u16string dec(int64_t value) { return decimal_text(value); }
std::u16string udec(uint64_t value) { return decimal_text(value); }

}  // namespace

table::table(T_1CD* base, uint32_t description_page, std::span<const std::u16string> wanted, bool objects_later)
    : base_(base) {
  failures met;
  descr_object_ = std::make_unique<v8object>(base, description_page, met);
  description_ = descr_object_->read_utf16le_text(met);
  report_errors(met);
  parse(description_page, wanted);
  if (!objects_later) open_objects();
}

table::table(T_1CD* base, std::u16string description, uint32_t block, std::span<const std::u16string> wanted,
             bool objects_later)
    : base_(base), description_(std::move(description)) {
  parse(block, wanted);
  if (!objects_later) open_objects();
}

table::~table() = default;

void table::reset() {
  fields_.clear();
  indexes_.clear();
  recordlock_ = false;
  described_ = false;
  data_object_.reset();
  blob_object_.reset();
  index_object_.reset();
  record_length_ = 0;
  record_count_ = 0;
  bad_ = true;
}

void table::parse(uint32_t block, std::span<const std::u16string> wanted) {
  reset();
  if (description_.empty()) return;
  const std::u16string hex_block = hex_text(block);

  // Every description is parsed whole, for the parser's reports, but only its
  // first two levels are built, all a table of another name is looked at for;
  // one that names a table read in full is built in full at once, and one
  // whose name only the parse tells is parsed again in full below.
  const auto read_in_full = [&](std::u16string_view name) {
    return equal_ignore_case(name, u"CONFIG") ||
           std::any_of(wanted.begin(), wanted.end(),
                       [&](const std::u16string& wanted_name) { return equal_ignore_case(name, wanted_name); });
  };
  const std::optional<std::u16string_view> named = leading_name(description_);
  const bool built_in_full = named && read_in_full(*named);
  const std::u16string path = u"Блок " + udec(block);
  parsed_tree parsed = parse_bracket_text(description_, path, kMaxBracketElements, built_in_full ? SIZE_MAX : 2);
  if (active_registrator != nullptr) report_failures(*active_registrator, parsed.met);
  std::unique_ptr<tree> root = std::move(parsed.root);
  if (root == nullptr) {
    report_error(u"Ошибка разбора текста описания таблицы.", u"Блок", hex_block);
    return;
  }
  if (root->child_count() != 1) {
    report_error(u"Ошибка разбора текста описания таблицы. Количество узлов не равно 1.", u"Блок", hex_block,
                 u"Узлов", dec(root->child_count()));
    return;
  }
  const tree* d = root->first_child();
  if (d->child_count() != 6) {
    report_error(u"Ошибка разбора текста описания таблицы. Количество узлов не равно 6.", u"Блок", hex_block,
                 u"Узлов", dec(d->child_count()));
    return;
  }
  const tree* node = d->first_child();
  if (!is_string(node)) {
    report_error(u"Ошибка получения имени таблицы. Узел не является строкой.", u"Блок", hex_block);
    return;
  }
  name_ = node->value_text();
  config_ = equal_ignore_case(name_, u"CONFIG");
  const bool config = config_;
  // The name the parse tells is, as a rule, the one read ahead of it.
  if (!(named && *named == name_ ? built_in_full : read_in_full(name_))) return;
  // A table besides CONFIG adds to what is known of the base; its faults are warnings.
  std::optional<warning_registrator> downgraded;
  if (!config && active_registrator != nullptr) downgraded.emplace(*active_registrator);
  if (!built_in_full) {
    // The same text parses to the same end with the same reports, made already.
    root = parse_bracket_text(description_, path).root;
  }
  if (root == nullptr) return;
  node = root->first_child()->first_child();

  node = node->next_sibling()->next_sibling();
  if (!parse_fields(node, block)) return reset();
  node = node->next_sibling();
  if (!parse_indexes(node, block)) return reset();
  node = node->next_sibling();
  if (!parse_recordlock(node, block)) return reset();
  node = node->next_sibling();
  if (!parse_files(node, block, numbers_)) return reset();
  block_ = block;
  described_ = true;
}

std::vector<uint32_t> table::object_pages() const {
  std::vector<uint32_t> pages;
  if (!described_) return pages;
  for (int i = 0; i < opened_objects(); ++i) pages.push_back(numbers_[i]);
  return pages;
}


void table::open_objects() {
  if (!described_) return;
  described_ = false;
  const uint32_t block = block_;
  const std::u16string hex_block = hex_text(block);
  const bool config = is_config();
  std::optional<warning_registrator> downgraded;
  if (!config && active_registrator != nullptr) downgraded.emplace(*active_registrator);
  std::unique_ptr<v8object>* objects[3] = {&data_object_, &blob_object_, &index_object_};
  failures met;
  for (int i = 0; i < opened_objects(); ++i) {
    if (numbers_[i] != 0) *objects[i] = std::make_unique<v8object>(base_, numbers_[i], met);
  }
  report_errors(met);
  if (config) check_index_object(block, numbers_[2]);
  if (!lay_out_record(block)) return reset();

  if (data_object_ == nullptr) {
    report_error(u"Отсутствует файл данных таблицы.", u"Блок", hex_block, u"Таблица", name_);
    return;
  }
  const uint64_t length = data_object_->get_length();
  const uint64_t count = length / static_cast<uint64_t>(record_length_);
  record_count_ = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
  if (length != static_cast<uint64_t>(record_count_) * static_cast<uint64_t>(record_length_)) {
    report_error(u"Длина таблицы не кратна длине записи.", u"Блок", hex_block, u"Таблица", name_, u"Длина таблицы",
                 udec(length), u"Длина записи", dec(record_length_));
  }
  // Records lie in distinct pages of the file: a data object longer than the
  // file lists pages more than once, and only as many records as the file
  // could hold are read from it.
  const uint64_t file_bytes = uint64_t{base_->page_count} * base_->page_size;
  if (length > file_bytes) {
    report_error(u"Длина объекта больше длины файла базы", u"Номер блока объекта",
                 hex_text(data_object_->header_page), u"Длина объекта", udec(length));
    record_count_ = static_cast<uint32_t>(std::min<uint64_t>(record_count_, file_bytes / record_length_));
  }
  bad_ = false;
}

bool table::parse_fields(const tree* list, uint32_t block) {
  const std::u16string b = hex_text(block);
  if (value_type_of(list) != nt_list) {
    report_error(u"Ошибка получения полей таблицы. Узел не является деревом.", u"Блок", b, u"Таблица", name_);
    return false;
  }
  if (list->child_count() < 2) {
    report_error(u"Ошибка получения полей таблицы. Нет узлов описаня полей.", u"Блок", b, u"Таблица", name_);
    return false;
  }
  const tree* node = list->first_child();
  if (!check_keyword(node, u"Ошибка получения полей таблицы. ", u"Fields", b)) return false;
  const int32_t count = list->child_count() - 1;
  fields_.reserve(static_cast<size_t>(count) + 1);
  for (int32_t i = 1; i <= count; ++i) {
    node = node->next_sibling();
    if (node->child_count() != 6) {
      report_error(u"Ошибка получения узла очередного поля таблицы. Количество узлов поля не равно 6.", u"Блок", b,
                   u"Таблица", name_, u"Номер поля", dec(i), u"Узлов", dec(node->child_count()));
      return false;
    }
    const tree* part = node->first_child();
    if (!is_string(part)) {
      report_error(u"Ошибка получения имени поля таблицы. Узел не является строкой.", u"Блок", b, u"Таблица", name_,
                   u"Номер поля", dec(i));
      return false;
    }
    std::u16string_view field_name = part->value_text();
    part = part->next_sibling();
    if (!is_string(part)) {
      report_error(u"Ошибка получения типа поля таблицы. Узел не является строкой.", u"Блок", b, u"Таблица", name_,
                   u"Поле", field_name);
      return false;
    }
    std::u16string_view type_code = part->value_text();
    field_type type;
    if (!field_type_from_code(type_code, &type)) {
      report_error(u"Неизвестный тип поля таблицы.", u"Блок", b, u"Таблица", name_, u"Поле", field_name,
                   u"Тип поля", type_code);
      return false;
    }
    part = part->next_sibling();
    if (!number_of(part)) {
      report_error(u"Ошибка получения признака NULL поля таблицы. Узел не является числом.", u"Блок", b,
                   u"Таблица", name_, u"Поле", field_name, u"Тип поля", type_code);
      return false;
    }
    std::optional<bool> nullable = flag_of(part);
    if (!nullable) {
      report_error(u"Неизвестное значение признака NULL поля таблицы.", u"Блок", b, u"Таблица", name_, u"Поле",
                   field_name, u"Признак NULL", part->value_text());
      return false;
    }
    part = part->next_sibling();
    // A negative length would give the field a negative size in the record;
    // it is refused like a length that is not a number.
    std::optional<int32_t> length = number_of(part);
    if (!length || *length < 0) {
      report_error(u"Ошибка получения длины поля таблицы. Узел не является числом.", u"Блок", b, u"Таблица", name_,
                   u"Поле", field_name);
      return false;
    }
    part = part->next_sibling();
    std::optional<int32_t> precision = number_of(part);
    if (!precision) {
      report_error(u"Ошибка получения точности поля таблицы. Узел не является числом.", u"Блок", b, u"Таблица",
                   name_, u"Поле", field_name);
      return false;
    }
    part = part->next_sibling();
    if (!is_string(part)) {
      report_error(u"Ошибка получения регистрочувствительности поля таблицы. Узел не является строкой.", u"Блок", b,
                   u"Таблица", name_, u"Поле", field_name);
      return false;
    }
    std::u16string_view sensitivity = part->value_text();
    if (sensitivity != u"CS" && sensitivity != u"CI") {
      report_error(u"Неизвестное значение регистрочувствительности поля таблицы.", u"Блок", b, u"Таблица", name_,
                   u"Поле", field_name, u"Регистрочувствительность", sensitivity);
      return false;
    }
    fields_.push_back(
        std::make_unique<field>(this, std::u16string(field_name), type, *nullable, *length, *precision, sensitivity == u"CS"));
  }
  return true;
}

bool table::parse_indexes(const tree* list, uint32_t block) {
  const std::u16string b = hex_text(block);
  if (value_type_of(list) != nt_list) {
    report_error(u"Ошибка получения индексов таблицы. Узел не является деревом.", u"Блок", b, u"Таблица", name_);
    return false;
  }
  if (list->child_count() < 1) {
    report_error(u"Ошибка получения индексов таблицы. Нет узлов описаня индексов.", u"Блок", b, u"Таблица", name_);
    return false;
  }
  const int32_t count = list->child_count() - 1;
  if (count == 0) return true;
  const tree* node = list->first_child();
  if (!check_keyword(node, u"Ошибка получения индексов таблицы. ", u"Indexes", b)) return false;
  indexes_.reserve(static_cast<size_t>(count));
  for (int32_t j = 1; j <= count; ++j) {
    node = node->next_sibling();
    if (node->child_count() < 3) {
      report_error(u"Ошибка получения очередного индекса таблицы. Нет узлов описаня полей индекса.", u"Блок", b,
                   u"Таблица", name_, u"Номер индекса", dec(j));
      return false;
    }
    const tree* part = node->first_child();
    if (!is_string(part)) {
      report_error(u"Ошибка получения имени индекса таблицы. Узел не является строкой.", u"Блок", b, u"Таблица",
                   name_, u"Номер индекса", dec(j));
      return false;
    }
    std::u16string_view index_name = part->value_text();
    part = part->next_sibling();
    if (!number_of(part)) {
      report_error(u"Ошибка получения типа индекса таблицы. Узел не является числом.", u"Блок", b, u"Таблица", name_,
                   u"Индекс", index_name);
      return false;
    }
    std::optional<bool> index_type = flag_of(part);
    if (!index_type) {
      report_error(u"Неизвестный тип индекса таблицы.", u"Блок", b, u"Таблица", name_, u"Индекс", index_name,
                   u"Тип индекса", part->value_text());
      return false;
    }
    std::vector<index::index_field> index_fields;
    const int32_t field_count = node->child_count() - 2;
    index_fields.reserve(static_cast<size_t>(field_count));
    for (int32_t k = 1; k <= field_count; ++k) {
      part = part->next_sibling();
      if (part->child_count() != 2) {
        report_error(u"Ошибка получения очередного поля индекса таблицы. Количество узлов поля не равно 2.", u"Блок",
                     b, u"Таблица", name_, u"Индекс", index_name, u"Номер поля индекса", dec(k), u"Узлов",
                     dec(part->child_count()));
        return false;
      }
      const tree* item = part->first_child();
      if (!is_string(item)) {
        report_error(u"Ошибка получения имени поля индекса таблицы. Узел не является строкой.", u"Блок", b,
                     u"Таблица", name_, u"Индекс", index_name, u"Номер поля индекса", dec(k));
        return false;
      }
      std::u16string_view field_name = item->value_text();
      field* target = nullptr;
      for (const std::unique_ptr<field>& f : fields_) {
        if (f->name() == field_name) {
          target = f.get();
          break;
        }
      }
      if (target == nullptr) {
        report_error(u"Ошибка получения индекса таблицы. Не найдено поле таблицы по имени поля индекса.", u"Блок", b,
                     u"Таблица", name_, u"Индекс", index_name, u"Поле индекса", field_name);
        return false;
      }
      std::optional<int32_t> length = number_of(item->next_sibling());
      if (!length) {
        report_error(u"Ошибка получения длины поля индекса таблицы. Узел не является числом.", u"Блок", b,
                     u"Таблица", name_, u"Индекс", index_name, u"Поле индекса", field_name);
        return false;
      }
      index_fields.push_back({target, static_cast<uint32_t>(*length)});
    }
    indexes_.push_back(std::make_unique<index>(this, std::u16string(index_name), *index_type, std::move(index_fields)));
  }
  return true;
}

bool table::parse_recordlock(const tree* list, uint32_t block) {
  const std::u16string b = hex_text(block);
  if (list->child_count() != 2) {
    report_error(u"Ошибка получения типа блокировки таблицы. Количество узлов не равно 2.", u"Блок", b, u"Таблица",
                 name_);
    return false;
  }
  const tree* node = list->first_child();
  if (!check_keyword(node, u"Ошибка получения типа блокировки таблицы. ", u"Recordlock", b)) return false;
  node = node->next_sibling();
  if (!is_string(node)) {
    report_error(u"Ошибка получения типа блокировки таблицы. Узел не является строкой.", u"Блок", b, u"Таблица",
                 name_);
    return false;
  }
  std::optional<bool> lock = flag_of(node);
  if (!lock) {
    report_error(u"Неизвестное значение типа блокировки таблицы.", u"Блок", b, u"Таблица", name_, u"Тип блокировки",
                 node->value_text());
    return false;
  }
  recordlock_ = *lock;
  if (recordlock_) {
    bool has_version = false;
    for (const std::unique_ptr<field>& f : fields_) has_version = has_version || f->type() == type_version;
    if (!has_version) {
      fields_.push_back(std::make_unique<field>(this, u"VERSION", type_hidden_version, false, 0, 0, false));
    }
  }
  return true;
}

bool table::check_keyword(const tree* node, const std::u16string& report_prefix, const std::u16string& keyword,
                          const std::u16string& block_text) {
  if (!is_string(node)) {
    report_error(report_prefix + u"Ожидаемый узел " + keyword + u" не является строкой.", u"Блок", block_text,
                 u"Таблица", name_);
    return false;
  }
  if (node->value_text() != keyword) {
    report_error(report_prefix + u"Узел не " + keyword + u".", u"Блок", block_text, u"Таблица", name_, u"Узел",
                 node->value_text());
    return false;
  }
  return true;
}

bool table::parse_files(const tree* list, uint32_t block, uint32_t numbers[3]) {
  const std::u16string b = hex_text(block);
  if (list->child_count() != 4) {
    report_error(u"Ошибка получения файлов таблицы. Количество узлов не равно 4.", u"Блок", b, u"Таблица", name_);
    return false;
  }
  const tree* node = list->first_child();
  if (!check_keyword(node, u"Ошибка получения файлов таблицы. ", u"Files", b)) return false;
  for (int i = 0; i < 3; ++i) {
    node = node->next_sibling();
    std::optional<int32_t> number = number_of(node);
    if (!number) {
      report_error(u"Ошибка получения файла таблицы. Узел не является числом.", u"Блок", b, u"Таблица", name_,
                   u"Номер файла", dec(i + 1));
      return false;
    }
    numbers[i] = static_cast<uint32_t>(*number);
  }
  return true;
}

void table::check_index_object(uint32_t block, uint32_t index_page) {
  const std::u16string b = hex_text(block);
  const int32_t count = index_count();
  if (count > 0 && index_object_ == nullptr) {
    report_error(u"В таблице есть индексы, однако файл индексов отсутствует.", u"Блок", b, u"Таблица", name_,
                 u"Количество индексов", dec(count));
    return;
  }
  if (count == 0 && index_object_ != nullptr) {
    report_error(u"В таблице нет индексов, однако присутствует файл индексов.", u"Блок", b, u"Таблица", name_,
                 u"Блок индексов", hex_text(index_page));
    return;
  }
  if (count == 0) return;

  const uint64_t length = index_object_->get_length();
  const uint64_t page = base_->page_size;
  if (page == 0 || length % page != 0) {
    report_error(u"Ошибка чтения индексов. Длина файла индексов не кратна размеру страницы", u"Таблица", name_,
                 u"Длина файла индексов", hex_text(length));
    return;
  }
  std::vector<uint8_t> header(4 * (static_cast<size_t>(count) + 1));
  failures met;
  const uint8_t* read = index_object_->read_data(header.data(), 0, header.size(), met);
  report_errors(met);
  if (read == nullptr) return;
  const uint32_t free_page = load_u32(header.data());
  if (free_page * page >= length) {
    report_error(u"Ошибка чтения индексов. Индекс первого свободного блока за пределами файла индексов", u"Таблица",
                 name_, u"Длина файла индексов", hex_text(length), u"Индекс свободной страницы", hex_text(free_page));
    return;
  }
  const bool paged = base_->version == ver8_3_8_0;
  for (int32_t i = 1; i <= count; ++i) {
    const uint32_t entry = load_u32(header.data() + 4 * i);
    if (paged) {
      const uint64_t offset = entry * page;
      if (offset < length) {
        indexes_[static_cast<size_t>(i - 1)]->set_start(offset);
      } else {
        report_error(u"Ошибка чтения индексов. Указанное смещение индекса за пределами файла индексов", u"Таблица",
                     name_, u"Длина файла индексов", udec(length), u"Номер индекса", dec(i), u"Смещение индекса",
                     udec(offset));
      }
    } else if (entry >= length) {
      report_error(u"Ошибка чтения индексов. Указанное смещение индекса за пределами файла индексов", u"Таблица",
                   name_, u"Длина файла индексов", hex_text(length), u"Номер индекса", dec(i), u"Смещение индекса",
                   hex_text(entry));
    } else if (entry % 0x1000 != 0) {
      report_error(u"Ошибка чтения индексов. Указанное смещение индекса не кратно 0x1000", u"Таблица", name_,
                   u"Длина файла индексов", hex_text(length), u"Номер индекса", dec(i), u"Смещение индекса",
                   hex_text(entry));
    } else {
      indexes_[static_cast<size_t>(i - 1)]->set_start(entry);
    }
  }
}

bool table::lay_out_record(uint32_t block) {
  int64_t length = 1;  // byte 0 is the deleted marker
  for (const std::unique_ptr<field>& f : fields_) length += f->size_in_record();
  // A record must fit a signed 32-bit length and the file that holds it, so
  // that a buffer for one record never outgrows the file.
  int64_t limit = INT32_MAX;
  if (base_ != nullptr) limit = std::min<int64_t>(limit, int64_t{base_->page_count} * base_->page_size);
  if (length > limit) {
    report_error(u"Ошибка получения полей таблицы. Длина записи больше допустимой.", u"Блок", hex_text(block),
                 u"Таблица", name_, u"Длина записи", dec(length));
    return false;
  }
  int32_t offset = 1;
  for (bool versions : {true, false}) {
    for (const std::unique_ptr<field>& f : fields_) {
      const bool is_version = f->type() == type_version || f->type() == type_hidden_version;
      if (is_version != versions) continue;
      f->set_offset(offset);
      offset += static_cast<int32_t>(f->size_in_record());
    }
  }
  record_length_ = offset < 5 ? 5 : offset;
  return true;
}

field* table::field_by_number(int32_t number) const {
  if (number < 0 || number >= field_count()) {
    report_error(u"Попытка получения поля таблицы по номеру, превышающему количество полей", u"Таблица", name_,
                 u"Количество полей", dec(field_count()), u"Номер поля", dec(int64_t{number} + 1));
    return nullptr;
  }
  return fields_[static_cast<size_t>(number)].get();
}

uint8_t* table::read_record(uint32_t number, uint8_t* buffer) const {
  if (data_object_ == nullptr || record_length_ <= 0) return nullptr;
  const uint64_t length = static_cast<uint64_t>(record_length_);
  failures met;
  uint8_t* read = data_object_->read_data(buffer, static_cast<uint64_t>(number) * length, length, met);
  report_errors(met);
  return read;
}

}  // namespace idscout
