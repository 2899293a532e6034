/*
 * Turns the bracketed text that describes a table into fields, indexes, a lock flag and three
 * object page numbers, then opens the objects and lays out the record. Both constructors lead into
 * `parse`, which stops after the name for a table that is not to be read in full. `open_objects`
 * carries on from a complete description, at once or when called later, and does nothing without
 * one. The section parsers hand their failure back to `parse`, which keeps it and clears what was
 * built. The table stays bad until `open_objects` has run to its end.
 */
#include "database/table.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "messages/message_registrator.h"
#include "messages/failure_report.h"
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
  // Only the text is compared, so the callers check the node's kind first: the NULL flag and an
  // index type must be numbers, the lock type a string. A number written 01 gives nothing.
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
  // In `{"CONFIG",` the quote is at 1, so `first` is 2 and `end` is 8, and the six characters
  // between are the name.
  const size_t first = ++at;
  const size_t end = text.find(u'"', first);
  // A doubled quote inside the name: left to the parse.
  if (end == std::u16string_view::npos || (end + 1 < text.size() && text[end + 1] == u'"')) return std::nullopt;
  // The result is a view into `text` and holds only as long as that string is left unchanged.
  return text.substr(first, end - first);
}

// The text of a count, a number or a length in a failure.
std::u16string number_text(int64_t value) { return decimal_text(value); }
std::u16string length_text(uint64_t value) { return decimal_text(value); }

// What a part of a field's description must be: a string or a number (a
// length: a number not below 0, since a negative one would give the field a
// negative size in the record).
enum class part_shape { string, number, length };

// One rule of a field's description, for the part at its place among the
// field's six: the shape the part must have, the failure when it has another,
// and, for a part whose values are a known few, the check of its value and
// the failure that names an unknown one.
struct field_part_rule {
  part_shape shape;
  const char16_t* misshapen;
  bool (*known)(std::u16string_view value);  // null when any value of the shape goes
  const char16_t* unknown;
  const char16_t* value_name;  // names the unknown value in that failure
};

// This is the lookup `parse_field` dereferences later, so a code that passes here is sure to have
// a type there.
bool known_type(std::u16string_view code) { return field_type_from_code(code).has_value(); }
// Must accept no text that `flag_of` gives nothing for, because `parse_field` dereferences that
// result unchecked.
bool known_flag(std::u16string_view text) { return text == u"0" || text == u"1"; }
bool known_sensitivity(std::u16string_view text) { return text == u"CS" || text == u"CI"; }

// The parts of a field, in order: name, type, NULL flag, length, precision,
// case sensitivity. A misshapen name is told by the field's number, the others
// by the field's name (the NULL flag's with the field's type as well).
constexpr field_part_rule kFieldParts[6] = {
    {part_shape::string, u"Ошибка получения имени поля таблицы. Узел не является строкой.", nullptr, nullptr, nullptr},
    {part_shape::string, u"Ошибка получения типа поля таблицы. Узел не является строкой.", known_type,
     u"Неизвестный тип поля таблицы.", u"Тип поля"},
    {part_shape::number, u"Ошибка получения признака NULL поля таблицы. Узел не является числом.", known_flag,
     u"Неизвестное значение признака NULL поля таблицы.", u"Признак NULL"},
    {part_shape::length, u"Ошибка получения длины поля таблицы. Узел не является числом.", nullptr, nullptr, nullptr},
    {part_shape::number, u"Ошибка получения точности поля таблицы. Узел не является числом.", nullptr, nullptr,
     nullptr},
    {part_shape::string, u"Ошибка получения регистрочувствительности поля таблицы. Узел не является строкой.",
     known_sensitivity, u"Неизвестное значение регистрочувствительности поля таблицы.", u"Регистрочувствительность"},
};
// These places index both `kFieldParts` and the parts collected by `parse_field`, so a change in
// the order of the rules must be made here too.
constexpr size_t kNamePart = 0;
constexpr size_t kTypePart = 1;
constexpr size_t kNullPart = 2;
constexpr size_t kLengthPart = 3;
constexpr size_t kPrecisionPart = 4;
constexpr size_t kSensitivityPart = 5;

bool has_shape(const tree* part, part_shape shape) {
  switch (shape) {
    case part_shape::string: return is_string(part);
    // A number too large for 32 bits, such as 3000000000, has no value here and is reported with
    // the text for a node that is not a number.
    case part_shape::number: return number_of(part).has_value();
    case part_shape::length: {
      const std::optional<int32_t> length = number_of(part);
      return length && *length >= 0;
    }
  }
  return false;
}

}  // namespace

table::table(T_1CD* base, uint32_t description_page, std::span<const std::u16string> wanted,
             object_opening opening)
    : base_(base) {
  // One list gathers what fails while the object is opened and while its text is read, and both
  // are added under the same weight.
  failures met;
  descr_object_ = std::make_unique<v8object>(base, description_page, met);
  description_ = descr_object_->read_utf16le_text(met);
  failures_.add(std::move(met), weight_);
  // Text that could not be read is empty, and `parse` then leaves the table undescribed without
  // adding a failure of its own.
  parse(description_page, wanted);
  if (opening == object_opening::at_once) open_objects();
}

// The text is at hand already, so no description object is opened; `block` serves only to tell in
// failures which description is meant.
table::table(T_1CD* base, std::u16string description, uint32_t block, std::span<const std::u16string> wanted,
             object_opening opening)
    : base_(base), description_(std::move(description)) {
  parse(block, wanted);
  if (opening == object_opening::at_once) open_objects();
}

table::~table() = default;

// Drops what `parse` built and `open_objects` opened, but leaves the name, the description text
// and `numbers_` as they are. Clearing `described_` is what keeps the remaining page numbers from
// being used.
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
  const std::u16string block_text = hex_text(block);

  // Every description is parsed whole, for the parser's reports, but only its
  // first two levels are built, all a table of another name is looked at for;
  // one that names a table read in full is built in full at once, and one
  // whose name only the parse tells is parsed again in full below.
  const auto read_in_full = [&](std::u16string_view name) {
    // CONFIG is read in full whether or not it was asked for; the names are compared without
    // regard to case.
    return equal_ignore_case(name, u"CONFIG") ||
           std::any_of(wanted.begin(), wanted.end(),
                       [&](const std::u16string& wanted_name) { return equal_ignore_case(name, wanted_name); });
  };
  const std::optional<std::u16string_view> named = leading_name(description_);
  const bool built_in_full = named && read_in_full(*named);
  const std::u16string path = u"Блок " + length_text(block);
  // The name read ahead only chooses how deep to build. A name with a doubled quote, for example,
  // is not read ahead, so its tree starts with two levels.
  parsed_tree parsed_text = parse_bracket_text(description_, path, kMaxBracketElements, built_in_full ? SIZE_MAX : 2);
  failures_.add(std::move(parsed_text.met), weight_);
  std::unique_ptr<tree> root = std::move(parsed_text.root);
  // Needs only the two levels that are built in either case. It sets `name_` and `config_`, which
  // the next decisions rest on, so it must come before them.
  if (outcome named_well = take_name(root.get(), block_text); !named_well) return keep(std::move(named_well).error());
  // The name the parse tells is, as a rule, the one read ahead of it.
  if (!(named && *named == name_ ? built_in_full : read_in_full(name_))) return;
  // A table besides CONFIG adds to what is known of the base; its faults are incidental.
  weight_ = config_ ? failure_weight::deciding : failure_weight::incidental;
  // The shallow tree lacks the contents of the sections, so a full one must take its place before
  // they are walked.
  if (!built_in_full) {
    // The same text parses to the same end with the same reports, made already.
    root = parse_bracket_text(description_, path).root;
  }
  if (root == nullptr) return;
  // `take_name` has made sure of six parts, so these steps stay inside the list: the name, a part
  // that is passed over, then the fields, indexes, lock type and files.
  const tree* section = root->first_child()->first_child()->next_sibling()->next_sibling();
  outcome parsed = parse_fields(section, block_text);
  // Fields come first because indexes look them up by name. The lock type comes after the indexes,
  // so that no index can refer to the hidden field it may add.
  if (parsed) parsed = parse_indexes(section = section->next_sibling(), block_text);
  if (parsed) parsed = parse_recordlock(section = section->next_sibling(), block_text);
  if (parsed) parsed = parse_files(section = section->next_sibling(), block_text);
  if (!parsed) {
    keep(std::move(parsed).error());
    // Sections parsed before the failing one are dropped as well, so a table is described
    // completely or not at all.
    return reset();
  }
  // Kept because `open_objects` may run much later and still has to name the block in its
  // failures.
  block_ = block;
  described_ = true;
}

// Checks the outer shape, one top node with six parts, and takes the name. Later steps walk from
// part to part without checking for null, relying on these counts.
outcome table::take_name(const tree* root, const std::u16string& block_text) {
  if (root == nullptr) return failure(u"Ошибка разбора текста описания таблицы.", u"Блок", block_text);
  if (root->child_count() != 1) {
    return failure(u"Ошибка разбора текста описания таблицы. Количество узлов не равно 1.", u"Блок", block_text,
                   u"Узлов", number_text(root->child_count()));
  }
  const tree* description = root->first_child();
  if (description->child_count() != 6) {
    return failure(u"Ошибка разбора текста описания таблицы. Количество узлов не равно 6.", u"Блок", block_text,
                   u"Узлов", number_text(description->child_count()));
  }
  const tree* node = description->first_child();
  if (!is_string(node)) {
    return failure(u"Ошибка получения имени таблицы. Узел не является строкой.", u"Блок", block_text);
  }
  name_ = node->value_text();
  // Besides being told apart by name, CONFIG has its later failures weighed as deciding, where
  // those of other tables are incidental.
  config_ = equal_ignore_case(name_, u"CONFIG");
  return succeeded();
}

// Lists the pages `open_objects` is going to open, in its order; a 0 for an absent object stays in
// the list. The list is empty once the objects have been opened, since that clears `described_`.
std::vector<uint32_t> table::object_pages() const {
  std::vector<uint32_t> pages;
  if (!described_) return pages;
  for (int i = 0; i < opened_objects(); ++i) pages.push_back(numbers_[i]);
  return pages;
}

void table::open_objects() {
  if (!described_) return;
  // Cleared at the start, so a second call does nothing instead of opening the objects again.
  described_ = false;
  const std::u16string block_text = hex_text(block_);
  // The order must be that of `numbers_` as `parse_files` fills it: data, blob, index.
  std::unique_ptr<v8object>* objects[3] = {&data_object_, &blob_object_, &index_object_};
  failures met;
  for (int i = 0; i < opened_objects(); ++i) {
    // Page number 0 means that the table has no such object and leaves the pointer null. A
    // rejected header still gives an object, so a null pointer below never stands for a damaged
    // one.
    if (numbers_[i] != 0) *objects[i] = std::make_unique<v8object>(base_, numbers_[i], met);
  }
  failures_.add(std::move(met), weight_);
  // Faults in the index object are kept but do not end the opening: the table can still become
  // usable without index starts.
  if (is_config()) check_index_object(block_text);
  // A record that cannot be laid out makes the opened objects useless, and `reset` closes them
  // again.
  if (outcome laid_out = lay_out_record(block_text); !laid_out) {
    keep(std::move(laid_out).error());
    return reset();
  }

  // Tested after the layout, so a table without data still has its fields and record length,
  // though it stays bad.
  if (data_object_ == nullptr) {
    return keep(failure(u"Отсутствует файл данных таблицы.", u"Блок", block_text, u"Таблица", name_));
  }
  const uint64_t length = data_object_->get_length();
  // The layout has just set a record length of at least 5, so this never divides by zero.
  const uint64_t count = length / static_cast<uint64_t>(record_length_);
  record_count_ = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
  // A remainder is reported but costs only the incomplete record: 1050 bytes with records of 100
  // fail this test and still give 10 records.
  if (length != static_cast<uint64_t>(record_count_) * static_cast<uint64_t>(record_length_)) {
    keep(failure(u"Длина таблицы не кратна длине записи.", u"Блок", block_text, u"Таблица", name_, u"Длина таблицы",
                 length_text(length), u"Длина записи", number_text(record_length_)));
  }
  // Records lie in distinct pages of the file: a data object longer than the
  // file lists pages more than once, and only as many records as the file
  // could hold are read from it.
  const uint64_t file_bytes = uint64_t{base_->page_count} * base_->page_size;
  if (length > file_bytes) {
    keep(failure(u"Длина объекта больше длины файла базы", u"Номер блока объекта",
                 hex_text(data_object_->header_page), u"Длина объекта", length_text(length)));
    // A file of 1000 pages of 4096 bytes holds 4096000 bytes, so with records of 100 bytes at most
    // 40960 are counted, whatever length the object claims.
    record_count_ = static_cast<uint32_t>(std::min<uint64_t>(record_count_, file_bytes / record_length_));
  }
  // Also reached after a length that does not divide evenly or exceeds the file; those failures
  // are kept, and the records counted remain readable.
  bad_ = false;
}

// The list holds the keyword node and then one node for each field, so fewer than two children
// means no field at all.
outcome table::parse_fields(const tree* list, const std::u16string& block_text) {
  if (value_type_of(list) != nt_list) {
    return failure(u"Ошибка получения полей таблицы. Узел не является деревом.", u"Блок", block_text, u"Таблица",
                   name_);
  }
  if (list->child_count() < 2) {
    return failure(u"Ошибка получения полей таблицы. Нет узлов описаня полей.", u"Блок", block_text, u"Таблица",
                   name_);
  }
  const tree* node = list->first_child();
  if (outcome opened = check_keyword(node, u"Ошибка получения полей таблицы. ", u"Fields", block_text); !opened) {
    return opened;
  }
  const int32_t count = list->child_count() - 1;
  // The extra place is for the hidden VERSION field that `parse_recordlock` may append.
  fields_.reserve(static_cast<size_t>(count) + 1);
  for (int32_t i = 1; i <= count; ++i) {
    // `node` starts on the keyword, so stepping first brings it to field 1 and keeps it in step
    // with `i`.
    node = node->next_sibling();
    if (outcome parsed = parse_field(node, i, block_text); !parsed) return parsed;
  }
  return succeeded();
}

// Checks the six parts from left to right against `kFieldParts` and returns the first failure. The
// name is checked first because the failures of the later parts quote it.
outcome table::parse_field(const tree* node, int32_t number, const std::u16string& block_text) {
  if (node->child_count() != 6) {
    return failure(u"Ошибка получения узла очередного поля таблицы. Количество узлов поля не равно 6.", u"Блок",
                   block_text, u"Таблица", name_, u"Номер поля", number_text(number), u"Узлов",
                   number_text(node->child_count()));
  }
  const tree* parts[6];
  parts[0] = node->first_child();
  // The count checked above guarantees that each of these siblings exists.
  for (size_t k = 1; k < 6; ++k) parts[k] = parts[k - 1]->next_sibling();
  for (size_t k = 0; k < 6; ++k) {
    const field_part_rule& rule = kFieldParts[k];
    const tree* part = parts[k];
    if (!has_shape(part, rule.shape)) {
      // Without a usable name, only the field's number can tell which one is meant.
      if (k == kNamePart) {
        return failure(rule.misshapen, u"Блок", block_text, u"Таблица", name_, u"Номер поля", number_text(number));
      }
      failure misshapen(rule.misshapen, u"Блок", block_text, u"Таблица", name_, u"Поле",
                        parts[kNamePart]->value_text());
      if (k == kNullPart) misshapen.parameters.push_back({u"Тип поля", std::u16string(parts[kTypePart]->value_text())});
      return misshapen;
    }
    // Runs after the shape check, so a wrong kind of node and an unknown value are told apart: a
    // type given as a number is misshapen, an unlisted code is unknown.
    if (rule.known != nullptr && !rule.known(part->value_text())) {
      return failure(rule.unknown, u"Блок", block_text, u"Таблица", name_, u"Поле", parts[kNamePart]->value_text(),
                     rule.value_name, part->value_text());
    }
  }
  // Every optional dereferenced here holds a value, because the loop has passed the shape of all
  // six parts and the known values of the type and the NULL flag.
  fields_.push_back(std::make_unique<field>(this, std::u16string(parts[kNamePart]->value_text()),
                                            *field_type_from_code(parts[kTypePart]->value_text()),
                                            *flag_of(parts[kNullPart]), *number_of(parts[kLengthPart]),
                                            *number_of(parts[kPrecisionPart]),
                                            parts[kSensitivityPart]->value_text() == u"CS"));
  return succeeded();
}

// Must run after `parse_fields`, since each index keeps pointers to the table's fields.
outcome table::parse_indexes(const tree* list, const std::u16string& block_text) {
  if (value_type_of(list) != nt_list) {
    return failure(u"Ошибка получения индексов таблицы. Узел не является деревом.", u"Блок", block_text, u"Таблица",
                   name_);
  }
  if (list->child_count() < 1) {
    return failure(u"Ошибка получения индексов таблицы. Нет узлов описаня индексов.", u"Блок", block_text,
                   u"Таблица", name_);
  }
  const int32_t count = list->child_count() - 1;
  // A lone node means a table without indexes, which is valid; its text is then not compared with
  // the keyword.
  if (count == 0) return succeeded();
  const tree* node = list->first_child();
  if (outcome opened = check_keyword(node, u"Ошибка получения индексов таблицы. ", u"Indexes", block_text); !opened) {
    return opened;
  }
  indexes_.reserve(static_cast<size_t>(count));
  for (int32_t j = 1; j <= count; ++j) {
    node = node->next_sibling();
    if (outcome parsed = parse_index(node, j, block_text); !parsed) return parsed;
  }
  return succeeded();
}

// A node holds the index name, its type and at least one field, hence the minimum of three parts.
outcome table::parse_index(const tree* node, int32_t number, const std::u16string& block_text) {
  if (node->child_count() < 3) {
    return failure(u"Ошибка получения очередного индекса таблицы. Нет узлов описаня полей индекса.", u"Блок",
                   block_text, u"Таблица", name_, u"Номер индекса", number_text(number));
  }
  const tree* part = node->first_child();
  if (!is_string(part)) {
    return failure(u"Ошибка получения имени индекса таблицы. Узел не является строкой.", u"Блок", block_text,
                   u"Таблица", name_, u"Номер индекса", number_text(number));
  }
  const std::u16string_view index_name = part->value_text();
  part = part->next_sibling();
  // Checked apart from the value, so that text in this place is told as no number, while a 2 is
  // told as an unknown type.
  if (!number_of(part)) {
    return failure(u"Ошибка получения типа индекса таблицы. Узел не является числом.", u"Блок", block_text,
                   u"Таблица", name_, u"Индекс", index_name);
  }
  const std::optional<bool> index_type = flag_of(part);
  if (!index_type) {
    return failure(u"Неизвестный тип индекса таблицы.", u"Блок", block_text, u"Таблица", name_, u"Индекс",
                   index_name, u"Тип индекса", part->value_text());
  }
  std::vector<index::index_field> index_fields;
  // The name and the type are not fields: a node of five parts describes three.
  const int32_t field_count = node->child_count() - 2;
  index_fields.reserve(static_cast<size_t>(field_count));
  for (int32_t k = 1; k <= field_count; ++k) {
    part = part->next_sibling();
    if (part->child_count() != 2) {
      return failure(u"Ошибка получения очередного поля индекса таблицы. Количество узлов поля не равно 2.", u"Блок",
                     block_text, u"Таблица", name_, u"Индекс", index_name, u"Номер поля индекса", number_text(k),
                     u"Узлов", number_text(part->child_count()));
    }
    const tree* item = part->first_child();
    if (!is_string(item)) {
      return failure(u"Ошибка получения имени поля индекса таблицы. Узел не является строкой.", u"Блок", block_text,
                     u"Таблица", name_, u"Индекс", index_name, u"Номер поля индекса", number_text(k));
    }
    const std::u16string_view field_name = item->value_text();
    // The name must match exactly, including case, unlike the comparison of table names.
    const auto target = std::find_if(fields_.begin(), fields_.end(),
                                     [&](const std::unique_ptr<field>& f) { return f->name() == field_name; });
    if (target == fields_.end()) {
      return failure(u"Ошибка получения индекса таблицы. Не найдено поле таблицы по имени поля индекса.", u"Блок",
                     block_text, u"Таблица", name_, u"Индекс", index_name, u"Поле индекса", field_name);
    }
    const std::optional<int32_t> length = number_of(item->next_sibling());
    if (!length) {
      return failure(u"Ошибка получения длины поля индекса таблицы. Узел не является числом.", u"Блок", block_text,
                     u"Таблица", name_, u"Индекс", index_name, u"Поле индекса", field_name);
    }
    // The pointer stays good when `fields_` grows later, because the vector owns the fields
    // through pointers and moves only those.
    index_fields.push_back({target->get(), static_cast<uint32_t>(*length)});
  }
  // The order matters: `check_index_object` pairs the position in `indexes_` with the entry at the
  // same place in the index object.
  indexes_.push_back(std::make_unique<index>(this, std::u16string(index_name), *index_type, std::move(index_fields)));
  return succeeded();
}

outcome table::parse_recordlock(const tree* list, const std::u16string& block_text) {
  if (list->child_count() != 2) {
    return failure(u"Ошибка получения типа блокировки таблицы. Количество узлов не равно 2.", u"Блок", block_text,
                   u"Таблица", name_);
  }
  const tree* node = list->first_child();
  if (outcome opened = check_keyword(node, u"Ошибка получения типа блокировки таблицы. ", u"Recordlock", block_text);
      !opened) {
    return opened;
  }
  node = node->next_sibling();
  if (!is_string(node)) {
    return failure(u"Ошибка получения типа блокировки таблицы. Узел не является строкой.", u"Блок", block_text,
                   u"Таблица", name_);
  }
  // Here the flag is a quoted string, whereas the NULL flag of a field and the type of an index
  // are numbers.
  const std::optional<bool> lock = flag_of(node);
  if (!lock) {
    return failure(u"Неизвестное значение типа блокировки таблицы.", u"Блок", block_text, u"Таблица", name_,
                   u"Тип блокировки", node->value_text());
  }
  recordlock_ = *lock;
  if (recordlock_) {
    // A table with record locks needs a version field in its records; one is added as hidden only
    // when the description lists none of that type, so that its bytes are counted once in the
    // layout.
    const bool has_version = std::any_of(fields_.begin(), fields_.end(),
                                         [](const std::unique_ptr<field>& f) { return f->type() == type_version; });
    if (!has_version) {
      fields_.push_back(std::make_unique<field>(this, u"VERSION", type_hidden_version, false, 0, 0, false));
    }
  }
  return succeeded();
}

// Checks the word that opens a section, compared exactly. The prefix carries the start of the
// caller's message, so the same two faults read differently for each section.
outcome table::check_keyword(const tree* node, const std::u16string& failure_prefix, const std::u16string& keyword,
                             const std::u16string& block_text) const {
  if (!is_string(node)) {
    return failure(failure_prefix + u"Ожидаемый узел " + keyword + u" не является строкой.", u"Блок", block_text,
                   u"Таблица", name_);
  }
  if (node->value_text() != keyword) {
    return failure(failure_prefix + u"Узел не " + keyword + u".", u"Блок", block_text, u"Таблица", name_, u"Узел",
                   node->value_text());
  }
  return succeeded();
}

// Expects the keyword and three page numbers, which `open_objects` uses in the order they are
// stored.
outcome table::parse_files(const tree* list, const std::u16string& block_text) {
  if (list->child_count() != 4) {
    return failure(u"Ошибка получения файлов таблицы. Количество узлов не равно 4.", u"Блок", block_text, u"Таблица",
                   name_);
  }
  const tree* node = list->first_child();
  if (outcome opened = check_keyword(node, u"Ошибка получения файлов таблицы. ", u"Files", block_text); !opened) {
    return opened;
  }
  for (int i = 0; i < 3; ++i) {
    node = node->next_sibling();
    const std::optional<int32_t> number = number_of(node);
    if (!number) {
      return failure(u"Ошибка получения файла таблицы. Узел не является числом.", u"Блок", block_text, u"Таблица",
                     name_, u"Номер файла", number_text(i + 1));
    }
    // Numbers stored before a later one fails do no harm: `described_` is set only after all three
    // are read, and nothing uses them before that.
    numbers_[i] = static_cast<uint32_t>(*number);
  }
  return succeeded();
}

// Compares the described indexes with the index object and gives each index its start. A missing
// or needless object and a bad header end the check; a bad entry concerns only its own index.
void table::check_index_object(const std::u16string& block_text) {
  const int32_t count = index_count();
  if (count > 0 && index_object_ == nullptr) {
    return keep(failure(u"В таблице есть индексы, однако файл индексов отсутствует.", u"Блок", block_text,
                        u"Таблица", name_, u"Количество индексов", number_text(count)));
  }
  if (count == 0 && index_object_ != nullptr) {
    return keep(failure(u"В таблице нет индексов, однако присутствует файл индексов.", u"Блок", block_text,
                        u"Таблица", name_, u"Блок индексов", hex_text(numbers_[2])));
  }
  if (count == 0) return;

  const uint64_t length = index_object_->get_length();
  const uint64_t page = base_->page_size;
  // A page size of 0 is ruled out first, as the remainder would otherwise divide by zero.
  if (page == 0 || length % page != 0) {
    return keep(failure(u"Ошибка чтения индексов. Длина файла индексов не кратна размеру страницы", u"Таблица",
                        name_, u"Длина файла индексов", hex_text(length)));
  }
  // One 32-bit word for the first free page and one for each index: three indexes take 16 bytes.
  std::vector<uint8_t> header(4 * (static_cast<size_t>(count) + 1));
  failures met;
  const uint8_t* read = index_object_->read_data(header.data(), 0, header.size(), met);
  failures_.add(std::move(met), weight_);
  // What went wrong has been added to the failures already, so nothing more is kept here.
  if (read == nullptr) return;
  const uint32_t free_page = load_u32(header.data());
  // The product is 64 bits wide and cannot wrap. An object of 5 pages accepts free pages 0 to 4,
  // as page 5 would begin right at its end.
  if (free_page * page >= length) {
    return keep(failure(u"Ошибка чтения индексов. Индекс первого свободного блока за пределами файла индексов",
                        u"Таблица", name_, u"Длина файла индексов", hex_text(length), u"Индекс свободной страницы",
                        hex_text(free_page)));
  }
  const bool paged = base_->version == ver8_3_8_0;
  for (int32_t i = 1; i <= count; ++i) {
    const uint32_t entry = load_u32(header.data() + 4 * i);
    if (paged) {
      const uint64_t offset = entry * page;
      if (offset < length) {
        // Entry 0 is the free page, so entry `i` belongs to the index at `i - 1`.
        indexes_[static_cast<size_t>(i - 1)]->set_start(offset);
      } else {
        keep(failure(u"Ошибка чтения индексов. Указанное смещение индекса за пределами файла индексов", u"Таблица",
                     name_, u"Длина файла индексов", length_text(length), u"Номер индекса", number_text(i),
                     u"Смещение индекса", length_text(offset)));
      }
    } else if (entry >= length) {
      keep(failure(u"Ошибка чтения индексов. Указанное смещение индекса за пределами файла индексов", u"Таблица",
                   name_, u"Длина файла индексов", hex_text(length), u"Номер индекса", number_text(i),
                   u"Смещение индекса", hex_text(entry)));
    } else if (entry % 0x1000 != 0) {
      // An offset of 0x3000 passes and 0x3010 is reported. The loop goes on with the next index,
      // and this one is given no start.
      keep(failure(u"Ошибка чтения индексов. Указанное смещение индекса не кратно 0x1000", u"Таблица", name_,
                   u"Длина файла индексов", hex_text(length), u"Номер индекса", number_text(i), u"Смещение индекса",
                   hex_text(entry)));
    } else {
      indexes_[static_cast<size_t>(i - 1)]->set_start(entry);
    }
  }
}

// Sums the field sizes and checks the total before any offset is given, so an oversized record
// fails with no field placed.
outcome table::lay_out_record(const std::u16string& block_text) {
  // Summed in 64 bits, since the field lengths come from the description and together may exceed
  // 32.
  int64_t length = 1;  // byte 0 is the deleted marker
  for (const std::unique_ptr<field>& f : fields_) length += f->size_in_record();
  // A record must fit a signed 32-bit length and the file that holds it, so
  // that a buffer for one record never outgrows the file.
  int64_t limit = INT32_MAX;
  if (base_ != nullptr) limit = std::min<int64_t>(limit, int64_t{base_->page_count} * base_->page_size);
  if (length > limit) {
    return failure(u"Ошибка получения полей таблицы. Длина записи больше допустимой.", u"Блок", block_text,
                   u"Таблица", name_, u"Длина записи", number_text(length));
  }
  // The limit above keeps this 32-bit sum from overflowing.
  int32_t offset = 1;
  // Version fields go first, the others follow in the order described. If A takes 10 bytes, a
  // version field 16 and B 4, the version field lies at 1, A at 17 and B at 27, and the record is
  // 31 bytes long.
  for (bool versions : {true, false}) {
    for (const std::unique_ptr<field>& f : fields_) {
      const bool is_version = f->type() == type_version || f->type() == type_hidden_version;
      if (is_version != versions) continue;
      f->set_offset(offset);
      offset += static_cast<int32_t>(f->size_in_record());
    }
  }
  // A record takes at least 5 bytes: a single field of 1 byte ends at 2, yet the length becomes 5.
  record_length_ = offset < 5 ? 5 : offset;
  return succeeded();
}

// Numbers count from 0, but the failure tells them from 1: asking for number 7 of 7 fields is
// reported as field 8. The field returned stays owned by the table.
result<field*> table::field_by_number(int32_t number) const {
  if (number < 0 || number >= field_count()) {
    return failure(u"Попытка получения поля таблицы по номеру, превышающему количество полей", u"Таблица", name_,
                   u"Количество полей", number_text(field_count()), u"Номер поля", number_text(int64_t{number} + 1));
  }
  return fields_[static_cast<size_t>(number)].get();
}

// `buffer` must have room for a whole record. Without a data object or a laid-out record the
// result is null and nothing is added to `met`.
uint8_t* table::read_record(uint32_t number, uint8_t* buffer, failures& met) const {
  if (data_object_ == nullptr || record_length_ <= 0) return nullptr;
  const uint64_t length = static_cast<uint64_t>(record_length_);
  // The number is widened before multiplying, so records beyond 4 GiB are reached. A range past
  // the content gives null with the failure in `met`, and records read in order profit from the
  // object's read-ahead.
  return data_object_->read_data(buffer, static_cast<uint64_t>(number) * length, length, met);
}

}  // namespace idscout
