#include "frontend/identify_database.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "container/catalog.h"
#include "container/zip.h"
#include "database/common.h"
#include "database/database.h"
#include "database/field.h"
#include "database/table.h"
#include "frontend/configuration_identity.h"
#include "frontend/identify_container.h"
#include "frontend/record_source.h"
#include "frontend/tree_positions.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/parser.h"
#include "tree/tree.h"

namespace idscout {

namespace {

constexpr std::array<const char16_t*, 6> kRequiredFields = {u"FILENAME", u"CREATION", u"MODIFIED",
                                                              u"ATTRIBUTES", u"DATASIZE", u"BINARYDATA"};
constexpr std::array<const char16_t*, 6> kWrongFieldReports = {
    u"Первое поле таблицы CONFIG не FILENAME",   u"Второе поле таблицы CONFIG не CREATION",
    u"Третье поле таблицы CONFIG не MODIFIED",   u"Четвертое поле таблицы CONFIG не ATTRIBUTES",
    u"Пятое поле таблицы CONFIG не DATASIZE",    u"Шестое поле таблицы CONFIG не BINARYDATA"};

// Finds records of a table by FILENAME. The live records met so far are
// remembered by name, in record order, so that each record is read once
// however many names are looked up, and the scan goes only as far as the names
// sought need. A record that cannot be read (reported) ends the scan for this
// lookup and is tried again by the next one, as a scan from the start would.
class record_finder : public record_source {
 public:
  explicit record_finder(table& config) : config_(config) {}

  // The first live record whose FILENAME equals `name` ignoring case, read
  // into a buffer of the table's record length; empty after the not-found
  // report.
  std::vector<uint8_t> find(const std::u16string& name, MessageRegistrator& registrator) {
    std::vector<uint8_t> record(static_cast<size_t>(config_.record_length()));
    field* filename = config_.field_by_number(0);
    const auto known = std::find_if(seen_.begin(), seen_.end(),
                                    [&](const auto& seen) { return equal_ignore_case(seen.first, name); });
    const uint32_t count = known != seen_.end() ? 0 : config_.record_count();
    if (known != seen_.end() && config_.read_record(known->second, record.data()) != nullptr) return record;
    for (; next_ < count; ++next_) {
      if (config_.read_record(next_, record.data()) == nullptr) break;
      if (record[0] != 0) continue;  // deleted
      seen_.emplace_back(filename->value_presentation(record), next_);
      if (equal_ignore_case(seen_.back().first, name)) {
        ++next_;
        return record;
      }
    }
    registrator.AddError(u"Не найдена запись " + name + where());
    return {};
  }

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                      MessageRegistrator& registrator) override {
    std::vector<uint8_t> record = find(name, registrator);
    if (record.empty()) return std::nullopt;
    field* binary = config_.field_by_number(5);
    uint32_t words[2] = {0, 0};
    const size_t offset = static_cast<size_t>(binary->offset());
    if (binary->offset() >= 0 && offset + sizeof words <= record.size()) {
      words[0] = load_u32(record.data() + offset);
      words[1] = load_u32(record.data() + offset + 4);
    }
    record = {};
    config_.read_blob(scratch, words[0], words[1], true);
    return std::span<const uint8_t>(scratch.bytes());
  }
  std::u16string where() const override { return u" в таблице " + config_.name(); }
  std::u16string of_where() const override { return u" таблицы " + config_.name(); }
  std::u16string label() const override { return config_.name(); }

 private:
  table& config_;
  std::vector<std::pair<std::u16string, uint32_t>> seen_;  // live records read so far: name, number
  uint32_t next_ = 0;                                       // the first record not read yet
};

}  // namespace

std::unique_ptr<tree> load_record_tree(table& config, const std::u16string& name, MessageRegistrator& registrator) {
  record_finder records(config);
  return load_record_tree(records, name, registrator);
}

std::unique_ptr<v8catalog> load_record_catalog(table& config, const std::u16string& name,
                                               MessageRegistrator& registrator) {
  record_finder records(config);
  return load_record_catalog(records, name, registrator);
}

configuration_identity identify_database_file(T_1CD* database, MessageRegistrator& registrator) {
  if (database == nullptr || !database->is_open() || database->table_config == nullptr) return {};
  table& config = *database->table_config;
  const int32_t fields = config.field_count();
  if (fields < 6) {
    registrator.AddError(u"В таблице CONFIG меньше 6 полей", u"Кол-во полей", decimal_text(int64_t{fields}));
    return {};
  }
  if (fields > 7) {
    registrator.AddError(u"В таблице CONFIG больше 7 полей", u"Кол-во полей", decimal_text(int64_t{fields}));
    return {};
  }
  for (int32_t i = 0; i < 6; ++i) {
    const std::u16string& actual = config.field_by_number(i)->name();
    if (!equal_ignore_case(actual, kRequiredFields[i])) {
      registrator.AddError(kWrongFieldReports[i], u"Поле", actual);
      return {};
    }
  }

  record_finder records(config);
  return identify_records(records, registrator);
}

void identify_database_at(const std::u16string& path, MessageRegistrator& registrator, open_mode mode,
                          identification* found) {
  T_1CD database(path, &registrator, mode == open_mode::read_only);
  if (found != nullptr) {
    found->layout = utf16_to_utf8(database.version_text);
    if (database.is_open()) found->page_size = database.page_size;
  }
  configuration_identity identity = identify_database_file(&database, registrator);
  if (found != nullptr) found->take_identity(std::move(identity));
}

}  // namespace idscout
