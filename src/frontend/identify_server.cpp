#include "frontend/identify_server.h"

#include <algorithm>
#include <memory>
#include <new>

#include "frontend/base_inventory.h"
#include "frontend/base_tables.h"
#include "frontend/identification_guard.h"
#include "frontend/record_source.h"
#include "messages/warning_registrator.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "server/infobase_schema.h"

namespace idscout {

namespace {

// `text` up to its first line break.
std::u16string first_line(const std::u16string& text) { return text.substr(0, text.find(u'\n')); }

// "a", "a и b", "a, b и c".
std::u16string listed_names(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? u" и " : u", ";
    text += names[i];
  }
  return text;
}

// The records of one file table of a server infobase, fetched a step at a
// time: a name asked for brings the names that the identification asks for
// next with it. Names once asked are not asked again until their record is
// taken.
class server_records : public record_source {
 public:
  server_records(infobase_store& connection, std::string table)
      : connection_(connection), table_(std::move(table)), label_(utf8_to_utf16(table_)) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                      MessageRegistrator& registrator) override {
    std::u16string reason;
    if (!asked(name) && !ask(name, reason)) {
      registrator.AddError(u"Ошибка чтения записи " + name + place().in_words(), u"Причина", reason);
      return std::nullopt;
    }
    auto cached = find(name);
    if (cached == fetched_.end()) {
      report_missing(name, registrator);
      return std::nullopt;
    }
    server_record record = std::move(*cached);
    fetched_.erase(cached);
    std::erase_if(asked_, [&](const std::u16string& kept) { return equal_ignore_case(kept, name); });
    switch (record.status) {
      case server_record::state::too_large:
        registrator.AddError(u"Запись " + name + place().in_words() + u" больше " + decimal_text(kMaxServerRecordSize >> 20) +
                                 u" МБ",
                             u"Размер", decimal_text(record.size));
        return std::nullopt;
      case server_record::state::broken:
        registrator.AddError(u"Части записи " + name + place().in_words() + u" не идут подряд", u"Номер части",
                             decimal_text(record.part));
        return std::nullopt;
      case server_record::state::null_value:
        registrator.AddError(u"Запись " + name + place().in_words() + u" содержит NULL в поле " + utf8_to_utf16(record.field));
        return std::nullopt;
      case server_record::state::found: break;
    }
    scratch.bytes() = std::move(record.bytes);
    scratch.hold(std::move(record.held));
    return std::span<const uint8_t>(scratch.bytes());
  }
  bool holds(const std::u16string& name, memory_stream&) override {
    std::u16string reason;
    if (!asked(name) && !ask(name, reason)) return false;
    return find(name) != fetched_.end();
  }
  record_place place() const override { return {record_place::holder::table, label_}; }

  const std::string& table() const { return table_; }
  // The names a fetch for `name` asks for: "version" brings "root" along.
  std::vector<std::string> names_for(const std::u16string& name) const {
    std::vector<std::string> names{utf16_to_utf8(name)};
    if (equal_ignore_case(name, u"version")) names.push_back("root");
    return names;
  }
  // Keeps the records of this table among `records`, fetched for `names`.
  void take(std::vector<server_record>& records, const std::vector<std::string>& names) {
    for (const std::string& name : names) asked_.push_back(utf8_to_utf16(name));
    for (server_record& record : records) {
      if (record.table == table_) fetched_.push_back(std::move(record));
    }
  }

 private:
  bool asked(const std::u16string& name) const {
    return std::any_of(asked_.begin(), asked_.end(),
                       [&](const std::u16string& kept) { return equal_ignore_case(kept, name); });
  }

  bool ask(const std::u16string& name, std::u16string& reason) {
    const std::vector<std::string> names = names_for(name);
    std::optional<std::vector<server_record>> records = connection_.fetch({{table_, names}}, reason);
    if (!records) return false;
    take(*records, names);
    return true;
  }

  std::vector<server_record>::iterator find(const std::u16string& name) {
    return std::find_if(fetched_.begin(), fetched_.end(),
                        [&](const server_record& record) { return equal_ignore_case(utf8_to_utf16(record.name), name); });
  }

  // A fresh infobase has no rows at all in config: it holds no configuration yet.
  void report_missing(const std::u16string& name, MessageRegistrator& registrator) {
    if (table_ == kConfigTable && equal_ignore_case(name, u"version")) {
      std::u16string reason;
      std::optional<bool> empty = connection_.is_empty(std::string(kConfigTable), reason);
      if (empty && *empty) {
        registrator.AddError(u"Информационная база не содержит конфигурации: таблица config пуста");
        return;
      }
    }
    registrator.AddError(u"Не найдена запись " + name + place().in_words());
  }

  infobase_store& connection_;
  std::string table_;
  std::u16string label_;
  std::vector<std::u16string> asked_;   // names fetched, or being fetched with others
  std::vector<server_record> fetched_;  // fetched and not yet taken
};

// The system tables of a server infobase besides config, as the server names
// them (configsave, configcas, params, _extensionsinfo, ibversion, v8users).
// Their brief (server_summary) comes with the first records of config, so that
// a base without a saved configuration or extensions costs no statement more.
class server_tables : public base_tables {
 public:
  server_tables(infobase_store& connection, server_records& config) : connection_(connection), config_(config) {}

  // Fetches "version" and "root" of config, locale.inf and log.inf of params
  // and the summary in one statement. False with the server's reason.
  bool read_first(std::u16string& reason) {
    server_records* params = open(u"PARAMS");
    const std::vector<std::string> config_names = config_.names_for(u"version");
    const std::vector<std::string> params_names = {"locale.inf", "log.inf"};
    std::vector<server_request> requests = {{config_.table(), config_names}};
    if (params != nullptr) requests.push_back({params->table(), params_names});
    std::optional<std::vector<server_record>> records = connection_.fetch(requests, reason, &summary_);
    if (!records) return false;
    config_.take(*records, config_names);
    if (params != nullptr) params->take(*records, params_names);
    return true;
  }

  record_source* records(std::u16string_view table, MessageRegistrator&) override { return open(table); }

  records_summary summarize(std::u16string_view table, MessageRegistrator&) override {
    records_summary summary;
    if (!equal_ignore_case(table, u"CONFIGSAVE")) return summary;
    summary.live = static_cast<uint32_t>(std::max(summary_.saved.value_or(0), 0));
    if (summary_.saved_at) summary.latest_modified = utf8_to_utf16(*summary_.saved_at);
    return summary;
  }

  std::optional<std::vector<table_row>> rows(std::u16string_view table, std::span<const std::u16string_view> fields,
                                             MessageRegistrator& registrator) override {
    if (equal_ignore_case(table, u"IBVERSION")) {
      if (!summary_.platform_required) return std::nullopt;
      std::vector<table_row> found(1, table_row(fields.size()));
      for (size_t k = 0; k < fields.size(); ++k) {
        if (!field_name_matches(fields[k], u"PLATFORMVERSIONREQ")) continue;
        found[0][k].present = true;
        found[0][k].text = decimal_text(int64_t{*summary_.platform_required});
      }
      return found;
    }
    if (!equal_ignore_case(table, u"_EXTENSIONSINFO") || !connection_.has_table("_extensionsinfo")) {
      return std::nullopt;
    }
    if (summary_.extensions.value_or(0) == 0) return std::vector<table_row>{};
    std::vector<std::string> columns;
    for (std::u16string_view field : fields) columns.push_back(connection_.column("_extensionsinfo", field).value_or(""));
    std::u16string reason;
    // In the order the platform applies them.
    const std::string order = connection_.column("_extensionsinfo", u"EXTENSIONORDER").value_or("");
    std::optional<std::vector<std::vector<server_value>>> values =
        connection_.rows("_extensionsinfo", columns, order, reason);
    if (!values) {
      registrator.AddError(u"Ошибка чтения таблицы _extensionsinfo", u"Причина", reason);
      return std::nullopt;
    }
    std::vector<table_row> found;
    for (std::vector<server_value>& row : *values) {
      table_row& taken = found.emplace_back(fields.size());
      for (size_t k = 0; k < fields.size() && k < row.size(); ++k) {
        if (row[k].oversized) {
          registrator.AddMessage(u"Значение поля " + std::u16string(fields[k]) +
                                     u" таблицы _extensionsinfo больше 16 МБ и не прочитано",
                                 Warning, nullptr);
        }
        if (!row[k].present) continue;
        taken[k].present = true;
        if (row[k].binary) {
          taken[k].bytes = std::move(row[k].bytes);
        } else {
          taken[k].text = utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(row[k].bytes.data()), row[k].bytes.size()));
        }
      }
    }
    return found;
  }

  // The users are counted on the server: their names never leave it.
  std::optional<int64_t> count_named(std::u16string_view table, std::u16string_view field,
                                     MessageRegistrator& registrator) override {
    if (!equal_ignore_case(table, u"V8USERS") || !field_name_matches(field, u"NAME")) return std::nullopt;
    if (connection_.has_table("v8users") && !connection_.column("v8users", u"NAME")) {
      warning_registrator warnings(registrator);
      warnings.AddError(u"В таблице v8users нет поля name: пользователи не сосчитаны");
      return std::nullopt;
    }
    if (!summary_.users) return std::nullopt;
    return *summary_.users;
  }

 private:
  // The records of the file table `table` (named as a file database names
  // it), made on first use; null when the infobase has no such table.
  server_records* open(std::u16string_view table) {
    std::string name = utf16_to_utf8(std::u16string(table));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!is_file_table(name)) return nullptr;
    if (!connection_.has_table(name)) return nullptr;
    for (const std::unique_ptr<server_records>& kept : opened_) {
      if (kept->table() == name) return kept.get();
    }
    return opened_.emplace_back(std::make_unique<server_records>(connection_, name)).get();
  }

  infobase_store& connection_;
  server_records& config_;
  server_summary summary_;
  std::vector<std::unique_ptr<server_records>> opened_;
};

void identify_connected(const store_driver& driver, const server_target& target, const std::u16string& path,
                        MessageRegistrator& registrator, identification* found) {
  std::u16string reason;
  std::unique_ptr<infobase_store> connection = driver.open(target, reason);
  if (connection == nullptr) {
    // The reason's first line in the text too, so that a line of the text
    // format tells a wrong password from a refused port or a full server.
    registrator.AddError(u"Ошибка соединения с сервером СУБД: " + first_line(reason), u"Адрес", path, u"Причина",
                         reason);
    return;
  }
  std::optional<bool> infobase = connection->is_infobase(reason);
  if (!infobase) {
    registrator.AddError(u"Ошибка чтения базы данных на сервере СУБД", u"Адрес", path, u"Причина", reason);
    return;
  }
  // A system table that is some other relation in its place (a view, a
  // foreign table, a materialised view) is never read: reading it could run
  // whatever the database's owner put behind it.
  bool read_on = true;
  std::vector<std::u16string> missing;
  // The tables every infobase has, then those an inventory reads.
  for (const system_table& system : system_tables()) {
    const std::string table(system.name);
    const bool needed = system.role == table_role::every_infobase;
    if (connection->has_table(table)) continue;
    const std::optional<std::u16string> kind = connection->other_relation(table);
    if (!kind) {
      if (needed) missing.push_back(utf8_to_utf16(table));
      continue;
    }
    const std::u16string text = u"Объект " + utf8_to_utf16(table) + u" в схеме public не является таблицей";
    if (needed) {
      registrator.AddError(text + u": не прочитан", u"Адрес", path, u"Вид", *kind);
      read_on = false;
    } else {
      warning_registrator warnings(registrator);
      warnings.AddError(text + u": не прочитан", u"Вид", *kind);
    }
  }
  if (!read_on) return;
  if (!*infobase) {
    if (found != nullptr) found->not_infobase = true;
    registrator.AddError(u"База данных не является информационной базой: в схеме public нет " +
                             std::u16string(missing.size() == 1 ? u"таблицы " : u"таблиц ") + listed_names(missing),
                         u"Адрес", path);
    return;
  }
  server_records records(*connection, std::string(kConfigTable));
  server_tables tables(*connection, records);
  if (!tables.read_first(reason)) {
    // A statement that timed out is not tried again in another form: the
    // administrator's timeout bounds what the infobase costs.
    if (connection->last_failure() == server_failure::timed_out) {
      registrator.AddError(u"Ошибка чтения записи version в таблице config", u"Адрес", path, u"Причина", reason);
      return;
    }
    // The tables besides config could not be read with it: config is read
    // on its own, and what the others hold is left unknown.
    configuration_identity identity = identify_records(records, registrator);
    if (identity.name || identity.synonym) {
      warning_registrator warnings(registrator);
      warnings.AddError(u"Ошибка чтения таблиц информационной базы кроме config", u"Причина", reason);
    }
    if (found != nullptr) found->take_identity(std::move(identity));
    return;
  }
  base_inventory inventory;
  configuration_identity identity = identify_base(records, &tables, registrator, &inventory);
  if (found != nullptr) {
    found->take_identity(std::move(identity));
    found->inventory = std::move(inventory);
  }
}

}  // namespace

void identify_server_at(const server_target& target, MessageRegistrator& registrator, identification* found) {
  std::u16string path;
  guard_identification({kServerReadFailure, u"Адрес", path}, registrator, [&] {
    const store_driver& driver = driver_of(target);
    path = driver.shown_address(target);
    if (found != nullptr) found->layout = driver.layout();
    identify_connected(driver, target, path, registrator, found);
  });
}

identification identify_server_infobase(const server_target& target) {
  identification found;
  found.kind = input_kind::server_infobase;
  report_collector collector(found.messages);
  identify_server_at(target, collector, &found);
  return found;
}

}  // namespace idscout
