#include "frontend/identify_server.h"

#include <algorithm>
#include <memory>
#include <new>

#include "frontend/base_inventory.h"
#include "frontend/base_tables.h"
#include "frontend/identification_guard.h"
#include "frontend/record_source.h"
#include "messages/failure_report.h"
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
    if (!asked(name)) {
      if (outcome fetched = ask(name); !fetched) {
        report_failure(registrator,
                       failure(u"Ошибка чтения записи " + name + place().in_words(), u"Причина", fetched.error().text));
        return std::nullopt;
      }
    }
    auto cached = find(name);
    if (cached == fetched_.end()) {
      report_failure(registrator, missing(name));
      return std::nullopt;
    }
    server_record record = std::move(*cached);
    fetched_.erase(cached);
    std::erase_if(asked_, [&](const std::u16string& kept) { return equal_ignore_case(kept, name); });
    if (std::optional<failure> unread = unread_record(record, name)) {
      report_failure(registrator, *unread);
      return std::nullopt;
    }
    scratch.bytes() = std::move(record.bytes);
    scratch.hold(std::move(record.held));
    return std::span<const uint8_t>(scratch.bytes());
  }
  bool holds(const std::u16string& name, memory_stream&) override {
    if (!asked(name) && !ask(name)) return false;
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

  outcome ask(const std::u16string& name) {
    const std::vector<std::string> names = names_for(name);
    result<server_fetch> fetched = connection_.fetch({{table_, names}}, fetch_summary::without);
    if (!fetched) return std::move(fetched).error();
    take(fetched->records, names);
    return succeeded();
  }

  // Why `record`, named `name`, gives no bytes; none when it was found.
  std::optional<failure> unread_record(const server_record& record, const std::u16string& name) const {
    switch (record.status) {
      case server_record::state::too_large:
        return failure(u"Запись " + name + place().in_words() + u" больше " + decimal_text(kMaxServerRecordSize >> 20) +
                           u" МБ",
                       u"Размер", decimal_text(record.size));
      case server_record::state::broken:
        return failure(u"Части записи " + name + place().in_words() + u" не идут подряд", u"Номер части",
                       decimal_text(record.part));
      case server_record::state::null_value:
        return failure(u"Запись " + name + place().in_words() + u" содержит NULL в поле " + utf8_to_utf16(record.field));
      case server_record::state::found: break;
    }
    return std::nullopt;
  }

  std::vector<server_record>::iterator find(const std::u16string& name) {
    return std::find_if(fetched_.begin(), fetched_.end(),
                        [&](const server_record& record) { return equal_ignore_case(utf8_to_utf16(record.name), name); });
  }

  // Why there is no record `name`. A fresh infobase has no rows at all in
  // config: it holds no configuration yet.
  failure missing(const std::u16string& name) {
    if (table_ == kConfigTable && equal_ignore_case(name, u"version")) {
      result<bool> empty = connection_.is_empty(std::string(kConfigTable));
      if (empty && *empty) return failure(u"Информационная база не содержит конфигурации: таблица config пуста");
    }
    return failure(u"Не найдена запись " + name + place().in_words());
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
  // and the summary in one statement. Fails with the server's reason.
  outcome read_first() {
    server_records* params = open(u"PARAMS");
    const std::vector<std::string> config_names = config_.names_for(u"version");
    const std::vector<std::string> params_names = {"locale.inf", "log.inf"};
    std::vector<server_request> requests = {{config_.table(), config_names}};
    if (params != nullptr) requests.push_back({params->table(), params_names});
    result<server_fetch> fetched = connection_.fetch(requests, fetch_summary::with);
    if (!fetched) return std::move(fetched).error();
    summary_ = std::move(fetched->summary).value_or(server_summary{});
    config_.take(fetched->records, config_names);
    if (params != nullptr) params->take(fetched->records, params_names);
    return succeeded();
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
    if (equal_ignore_case(table, u"IBVERSION")) return platform_required(fields);
    if (!equal_ignore_case(table, u"_EXTENSIONSINFO") || !connection_.has_table("_extensionsinfo")) {
      return std::nullopt;
    }
    if (summary_.extensions.value_or(0) == 0) return std::vector<table_row>{};
    std::vector<std::string> columns;
    for (std::u16string_view field : fields) columns.push_back(connection_.column("_extensionsinfo", field).value_or(""));
    // In the order the platform applies them.
    const std::string order = connection_.column("_extensionsinfo", u"EXTENSIONORDER").value_or("");
    result<std::vector<std::vector<server_value>>> values = connection_.rows("_extensionsinfo", columns, order);
    if (!values) {
      report_failure(registrator, failure(u"Ошибка чтения таблицы _extensionsinfo", u"Причина", values.error().text));
      return std::nullopt;
    }
    std::vector<table_row> found;
    for (std::vector<server_value>& row : *values) {
      found.push_back(extension_row(row, fields, registrator));
    }
    return found;
  }

  // The users are counted on the server: their names never leave it.
  std::optional<int64_t> count_named(std::u16string_view table, std::u16string_view field,
                                     MessageRegistrator& registrator) override {
    if (!equal_ignore_case(table, u"V8USERS") || !field_name_matches(field, u"NAME")) return std::nullopt;
    if (connection_.has_table("v8users") && !connection_.column("v8users", u"NAME")) {
      report_failure(registrator, failure(u"В таблице v8users нет поля name: пользователи не сосчитаны"), Warning);
      return std::nullopt;
    }
    if (!summary_.users) return std::nullopt;
    return *summary_.users;
  }

 private:
  // The one row of ibversion as the summary gives it: its
  // PLATFORMVERSIONREQ among `fields`; none when the summary has none.
  std::optional<std::vector<table_row>> platform_required(std::span<const std::u16string_view> fields) const {
    if (!summary_.platform_required) return std::nullopt;
    std::vector<table_row> found(1, table_row(fields.size()));
    for (size_t k = 0; k < fields.size(); ++k) {
      if (!field_name_matches(fields[k], u"PLATFORMVERSIONREQ")) continue;
      found[0][k].present = true;
      found[0][k].text = decimal_text(int64_t{*summary_.platform_required});
    }
    return found;
  }

  // A row of _extensionsinfo as the inventory takes it, its values of
  // `fields` moved out of `row`; a value left out for its size is a
  // warning.
  static table_row extension_row(std::vector<server_value>& row, std::span<const std::u16string_view> fields,
                                 MessageRegistrator& registrator) {
    table_row taken(fields.size());
    for (size_t k = 0; k < fields.size() && k < row.size(); ++k) {
      if (row[k].oversized) {
        report_failure(registrator,
                       failure(u"Значение поля " + std::u16string(fields[k]) +
                               u" таблицы _extensionsinfo больше 16 МБ и не прочитано"),
                       Warning);
      }
      if (!row[k].present) continue;
      taken[k].present = true;
      if (row[k].binary) {
        taken[k].bytes = std::move(row[k].bytes);
      } else {
        taken[k].text = utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(row[k].bytes.data()), row[k].bytes.size()));
      }
    }
    return taken;
  }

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

// What the look at the system tables found besides the tables: those that
// are some other relation in their place (a view, a foreign table, a
// materialised view), which are never read, since reading one could run
// whatever the database's owner put behind it; and the tables of every
// infobase that are missing.
struct relation_check {
  failures refused;      // of the tables of every infobase: the infobase is not read
  failures passed_over;  // of those an inventory reads: a warning each
  std::vector<std::u16string> missing;
};

// Looks at every system table, those of every infobase first (as
// system_tables orders them), so that every refusal comes before every
// table passed over. `path` names the database.
relation_check check_relations(const infobase_store& connection, const std::u16string& path) {
  relation_check checked;
  for (const system_table& system : system_tables()) {
    const std::string table(system.name);
    const bool needed = system.role == table_role::every_infobase;
    if (connection.has_table(table)) continue;
    const std::optional<std::u16string> kind = connection.other_relation(table);
    if (!kind) {
      if (needed) checked.missing.push_back(utf8_to_utf16(table));
      continue;
    }
    const std::u16string text = u"Объект " + utf8_to_utf16(table) + u" в схеме public не является таблицей: не прочитан";
    if (needed) {
      checked.refused.add(text, u"Адрес", path, u"Вид", *kind);
    } else {
      checked.passed_over.add(text, u"Вид", *kind);
    }
  }
  return checked;
}

// The failure of a database that is no infobase: the tables it misses.
failure not_infobase_failure(const std::vector<std::u16string>& missing, const std::u16string& path) {
  return failure(u"База данных не является информационной базой: в схеме public нет " +
                     std::u16string(missing.size() == 1 ? u"таблицы " : u"таблиц ") + listed_names(missing),
                 u"Адрес", path);
}

// Identifies the configuration of the infobase `connection` reaches and
// inventories the infobase; when its tables besides config cannot be read
// with config's first records, config is read on its own.
void identify_infobase(infobase_store& connection, const std::u16string& path, MessageRegistrator& registrator,
                       identification& found) {
  server_records records(connection, std::string(kConfigTable));
  server_tables tables(connection, records);
  outcome first = tables.read_first();
  if (!first) {
    const std::u16string& reason = first.error().text;
    // A statement that timed out is not tried again in another form: the
    // administrator's timeout bounds what the infobase costs.
    if (connection.last_failure() == server_failure::timed_out) {
      report_failure(registrator,
                     failure(u"Ошибка чтения записи version в таблице config", u"Адрес", path, u"Причина", reason));
      return;
    }
    // The tables besides config could not be read with it: config is read
    // on its own, and what the others hold is left unknown.
    configuration_identity identity = identify_records(records, registrator);
    if (identity.name || identity.synonym) {
      report_failure(registrator, failure(u"Ошибка чтения таблиц информационной базы кроме config", u"Причина", reason),
                     Warning);
    }
    found.take_identity(std::move(identity));
    return;
  }
  base_inventory inventory;
  configuration_identity identity = identify_base(records, tables, registrator, inventory);
  found.take_identity(std::move(identity));
  found.inventory = std::move(inventory);
}

// Connects to `target` through `driver` and, when the database is an
// infobase whose tables can be read, identifies it; `path` names it in
// reports.
void identify_connected(const store_driver& driver, const server_target& target, const std::u16string& path,
                        MessageRegistrator& registrator, identification& found) {
  result<std::unique_ptr<infobase_store>> connection = driver.open(target);
  if (!connection) {
    const std::u16string& reason = connection.error().text;
    // The reason's first line in the text too, so that a line of the text
    // format tells a wrong password from a refused port or a full server.
    report_failure(registrator, failure(u"Ошибка соединения с сервером СУБД: " + first_line(reason), u"Адрес", path,
                                        u"Причина", reason));
    return;
  }
  infobase_store& store = **connection;
  result<bool> infobase = store.is_infobase();
  if (!infobase) {
    report_failure(registrator, failure(u"Ошибка чтения базы данных на сервере СУБД", u"Адрес", path, u"Причина",
                                        infobase.error().text));
    return;
  }
  const relation_check checked = check_relations(store, path);
  report_failures(registrator, checked.refused);
  report_failures(registrator, checked.passed_over, Warning);
  if (!checked.refused.empty()) return;
  if (!*infobase) {
    found.not_infobase = true;
    report_failure(registrator, not_infobase_failure(checked.missing, path));
    return;
  }
  identify_infobase(store, path, registrator, found);
}

}  // namespace

identification identify_server_infobase(const server_target& target) {
  identification found;
  found.kind = input_kind::server_infobase;
  report_collector collector(found.messages);
  std::u16string path;
  guard_identification({kServerReadFailure, u"Адрес", path}, collector, [&] {
    const store_driver& driver = driver_of(target);
    path = driver.shown_address(target);
    found.layout = driver.layout();
    identify_connected(driver, target, path, collector, found);
  });
  return found;
}

}  // namespace idscout
