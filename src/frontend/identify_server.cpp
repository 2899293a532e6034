#include "frontend/identify_server.h"

#include <algorithm>
#include <memory>
#include <new>

#include "frontend/record_source.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// The table that holds the configuration in effect.
constexpr char kConfigTable[] = "config";

// The records of a server infobase's table, fetched a step at a time: a name
// asked for brings the names that the identification asks for next with it.
class server_records : public record_source {
 public:
  explicit server_records(server_connection& connection) : connection_(connection) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                      MessageRegistrator& registrator) override {
    auto cached = find(name);
    if (cached == fetched_.end()) {
      std::vector<std::string> names{utf16_to_utf8(name)};
      if (equal_ignore_case(name, u"version")) names.push_back("root");
      std::u16string reason;
      std::optional<std::vector<server_record>> records = connection_.fetch(kConfigTable, names, reason);
      if (!records) {
        registrator.AddError(u"Ошибка чтения записи " + name + where(), u"Причина", reason);
        return std::nullopt;
      }
      for (server_record& record : *records) fetched_.push_back(std::move(record));
      cached = find(name);
    }
    if (cached == fetched_.end()) {
      report_missing(name, registrator);
      return std::nullopt;
    }
    server_record record = std::move(*cached);
    fetched_.erase(cached);
    switch (record.status) {
      case server_record::state::too_large:
        registrator.AddError(u"Запись " + name + where() + u" больше " + decimal_text(kMaxServerRecordSize >> 20) +
                                 u" МБ",
                             u"Размер", decimal_text(record.size));
        return std::nullopt;
      case server_record::state::broken:
        registrator.AddError(u"Части записи " + name + where() + u" не идут подряд", u"Номер части",
                             decimal_text(record.part));
        return std::nullopt;
      case server_record::state::found: break;
    }
    scratch.bytes() = std::move(record.bytes);
    return std::span<const uint8_t>(scratch.bytes());
  }
  std::u16string where() const override { return u" в таблице config"; }
  std::u16string of_where() const override { return u" таблицы config"; }
  std::u16string label() const override { return u"config"; }

 private:
  std::vector<server_record>::iterator find(const std::u16string& name) {
    return std::find_if(fetched_.begin(), fetched_.end(),
                        [&](const server_record& record) { return equal_ignore_case(utf8_to_utf16(record.name), name); });
  }

  // A fresh infobase has no rows at all: it holds no configuration yet.
  void report_missing(const std::u16string& name, MessageRegistrator& registrator) {
    if (equal_ignore_case(name, u"version")) {
      std::u16string reason;
      std::optional<bool> empty = connection_.is_empty(kConfigTable, reason);
      if (empty && *empty) {
        registrator.AddError(u"Информационная база не содержит конфигурации: таблица config пуста");
        return;
      }
    }
    registrator.AddError(u"Не найдена запись " + name + where());
  }

  server_connection& connection_;
  std::vector<server_record> fetched_;  // fetched and not yet asked for
};

void identify_connected(const server_target& target, const std::u16string& path, MessageRegistrator& registrator,
                        identification* found) {
  if (!kServerSupported) {
    registrator.AddError(kNoServerSupport, u"Адрес", path);
    return;
  }
  std::u16string reason;
  std::unique_ptr<server_connection> connection = server_connection::open(target, reason);
  if (connection == nullptr) {
    registrator.AddError(u"Ошибка соединения с сервером СУБД", u"Адрес", path, u"Причина", reason);
    return;
  }
  std::optional<bool> infobase = connection->is_infobase(reason);
  if (!infobase) {
    registrator.AddError(u"Ошибка чтения базы данных на сервере СУБД", u"Адрес", path, u"Причина", reason);
    return;
  }
  if (!*infobase) {
    if (found != nullptr) found->not_infobase = true;
    registrator.AddError(u"База данных не является информационной базой: в схеме public нет таблиц config, params и "
                         u"ibversion",
                         u"Адрес", path);
    return;
  }
  server_records records(*connection);
  configuration_identity identity = identify_records(records, registrator);
  if (found != nullptr) found->take_identity(std::move(identity));
}

}  // namespace

void identify_server_at(const server_target& target, MessageRegistrator& registrator, identification* found) {
  std::u16string path;
  try {
    path = server_record_path(target);
    if (found != nullptr) found->layout = "PostgreSQL";
    identify_connected(target, path, registrator, found);
  } catch (const fault& failure) {
    registrator.AddError(u"Ошибка чтения информационной базы на сервере СУБД", u"Адрес", path, u"Причина",
                         failure.description());
  } catch (const std::bad_alloc&) {
    registrator.AddError(u"Ошибка чтения информационной базы на сервере СУБД", u"Адрес", path, u"Причина",
                         u"Недостаточно памяти");
  }
}

identification identify_server_infobase(const server_target& target) {
  identification found;
  found.kind = input_kind::server_infobase;
  report_collector collector(found.messages);
  identify_server_at(target, collector, &found);
  return found;
}

}  // namespace idscout
