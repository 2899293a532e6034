#include "scan/path_walker.h"

#include <algorithm>
#include <system_error>

#include "frontend/identification_guard.h"
#include "frontend/identify_server.h"
#include "platform/fault.h"
#include "platform/native_name.h"
#include "platform/path.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "scan/base_list.h"
#include "scan/cluster_registry.h"

namespace idscout::scan {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kReadError[] = u"Ошибка чтения файла";

std::u16string system_reason(const std::error_code& error) { return utf8_to_utf16(error.message()); }

report read_error(const std::u16string& path, std::u16string reason) {
  return report{Error, kReadError, {{u"Файл", path}, {u"Причина", std::move(reason)}}};
}

report folder_error(const std::u16string& path, const std::error_code& error) {
  return report{Error, u"Ошибка чтения папки", {{u"Папка", path}, {u"Причина", system_reason(error)}}};
}

// The whole of a small file the walk reads itself (a list of bases, a
// cluster registry), or the reason it cannot be read or is larger than
// kMaxBaseListBytes.
result<std::vector<uint8_t>> read_list_file(const std::u16string& path) {
  try {
    file_stream list(path, file_mode::read_shared);
    if (static_cast<uint64_t>(list.size()) > kMaxBaseListBytes) {
      throw fault(u"Список баз больше " + decimal_text(kMaxBaseListBytes >> 20) + u" МБ");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(list.size()));
    list.read_exact(bytes.data(), bytes.size());
    return bytes;
  } catch (const fault& unread) {
    return failure(unread.description());
  }
}

// The record of a list's own problems, status skipped.
scan_item list_problems(const std::u16string& path, std::vector<report> problems) {
  scan_item item;
  item.ready = scan_record{};
  item.ready->path = path;
  item.ready->status = record_status::skipped;
  item.ready->reports = std::move(problems);
  return item;
}

// The record of a registry's infobase that is not read: status skipped, `why`
// first, then the problems of its record.
scan_item skipped_infobase(const std::u16string& registry, registry_infobase& infobase, report why) {
  scan_item item;
  item.ready = scan_record{};
  item.ready->path = registry;
  item.ready->list_entry = infobase.name;
  item.ready->kind = input_kind::server_infobase;
  item.ready->status = record_status::skipped;
  item.ready->layout = utf16_to_utf8(infobase.dbms);
  item.ready->reports.push_back(std::move(why));
  for (report& problem : infobase.problems) item.ready->reports.push_back(std::move(problem));
  return item;
}

}  // namespace

std::optional<input_kind> kind_by_extension(std::u16string_view path) {
  struct extension_kind {
    std::u16string_view extension;
    input_kind kind;
  };
  static constexpr extension_kind kKinds[] = {
      {u".1cd", input_kind::database},
      {u".cf", input_kind::configuration_file},
      {u".cfe", input_kind::configuration_extension},
      {u".epf", input_kind::external_data_processor},
      {u".erf", input_kind::external_report},
      {u".dt", input_kind::infobase_dump},
  };
  const std::u16string extension = path_extension(path);
  for (const extension_kind& known : kKinds) {
    if (equal_ignore_case(extension, known.extension)) return known.kind;
  }
  return std::nullopt;
}

bool is_base_list(std::u16string_view path) { return equal_ignore_case(path_extension(path), u".v8i"); }

scan_record identify_item(scan_item item, inventory_reading inventory) {
  if (item.ready) return std::move(*item.ready);
  std::optional<scan_record> record;
  std::vector<report> failure;
  {
    report_collector collector(failure);
    const guarded_subject subject = item.server ? guarded_subject{kServerReadFailure, u"Адрес", item.path}
                                                : guarded_subject{kFileReadFailure, u"Файл", item.path};
    guard_identification(subject, collector, [&] {
      identification found = item.server ? identify_server_infobase(*item.server)
                                         : identify_file(item.path, item.kind, {open_mode::read_only, inventory});
      const bool omitted = item.listed && found.not_infobase;
      record = record_of(item.path, std::move(found));
      record->omitted = omitted;
    });
  }
  if (!record) {
    // The identifications report what they meet themselves: only a lack of
    // memory while making the record can land here.
    record = scan_record{};
    record->path = item.path;
    record->kind = item.kind;
    record->reports = std::move(failure);
  }
  record->list_entry = std::move(item.list_entry);
  if (!item.notes.empty()) {
    item.notes.insert(item.notes.end(), std::make_move_iterator(record->reports.begin()),
                      std::make_move_iterator(record->reports.end()));
    record->reports = std::move(item.notes);
  }
  return std::move(*record);
}

// A folder being walked: its entries sorted by path, each with the type the
// listing gave where the system gives one, and the next one to look at.
struct path_walker::folder {
  std::vector<fs::directory_entry> entries;
  size_t next = 0;
};

path_walker::path_walker(std::vector<std::u16string> paths, std::span<const store_driver* const> drivers)
    : paths_(std::move(paths)), drivers_(drivers.begin(), drivers.end()) {}

path_walker::~path_walker() = default;

std::optional<scan_item> path_walker::next() {
  for (;;) {
    if (!queued_.empty()) {
      scan_item item = std::move(queued_.back());
      queued_.pop_back();
      return item;
    }
    if (!folders_.empty()) {
      folder& current = *folders_.back();
      if (current.next == current.entries.size()) {
        folders_.pop_back();
        continue;
      }
      const fs::directory_entry entry = std::move(current.entries[current.next++]);
      take_entry(entry);
      continue;
    }
    if (next_path_ == paths_.size()) return std::nullopt;
    take_path(paths_[next_path_++]);
  }
}

void path_walker::take_entry(const fs::directory_entry& entry) {
  const std::u16string text = native_path_text(entry.path());
  const std::u16string name = native_path_text(entry.path().filename());
  const bool registry = is_cluster_registry(name);
  const std::optional<input_kind> kind = kind_by_extension(name);
  const bool wanted = registry || kind;
  const auto unreadable = [&](const std::error_code& error) {
    scan_item item;
    item.ready = failed_record(text, kind, read_error(text, system_reason(error)));
    queued_.push_back(std::move(item));
  };
  // The entry's own type, as the listing gave it where the system gives
  // types with names (so that the entries of a folder that can be listed but
  // not searched are still known), else as the system tells it now.
  std::error_code error;
  const bool link = entry.is_symlink(error);
  if (!error && !link && entry.is_directory(error)) {
    open_folder(entry.path());
    return;
  }
  if (!wanted) return;
  if (error) {
    unreadable(error);
    return;
  }
  // A link to a regular file is taken; a link to a folder (never followed),
  // a pipe or a device is not.
  const fs::file_status target = fs::status(entry.path(), error);
  if (error) {
    unreadable(error);  // not searchable, too long, a dangling or looping link, vanished
    return;
  }
  if (!fs::is_regular_file(target)) return;
  if (registry) {
    take_registry(text, registry_origin::walk);
    return;
  }
  scan_item item;
  item.path = text;
  item.kind = *kind;
  const uint64_t size = fs::file_size(entry.path(), error);
  item.size = error ? 0 : size;
  queued_.push_back(std::move(item));
}

void path_walker::take_path(const std::u16string& text) {
  const fs::path path = native_path(text);
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) {
    open_folder(path);
    return;
  }
  if (is_cluster_registry(text) && fs::is_regular_file(status)) {
    take_registry(text, registry_origin::argument);
    return;
  }
  if (is_base_list(text) && fs::exists(status)) {
    take_list(text);
    return;
  }
  const store_driver* driver = fs::exists(status) ? nullptr : driver_for_address(text, drivers_);
  if (driver != nullptr) {
    take_server(text, *driver);
    return;
  }
  std::optional<input_kind> kind = kind_by_extension(text);
  if (kind && (fs::is_regular_file(status) || !fs::exists(status))) {
    // A missing file is the reader's to report, as idscout does.
    scan_item item;
    item.path = text;
    item.kind = *kind;
    uint64_t size = fs::is_regular_file(status) ? fs::file_size(path, error) : 0;
    item.size = error ? 0 : size;
    queued_.push_back(std::move(item));
    return;
  }
  scan_item item;
  if (!fs::exists(status)) {
    item.ready = failed_record(text, kind, report{Error, u"Путь не найден", {{u"Путь", text}}});
  } else if (!fs::is_regular_file(status)) {
    item.ready = failed_record(text, kind, report{Error, u"Путь не называет ни файл, ни папку", {{u"Путь", text}}});
  } else {
    item.ready = failed_record(text, kind, report{Error, u"Неподдерживаемое расширение файла", {{u"Файл", text}}});
  }
  queued_.push_back(std::move(item));
}

void path_walker::open_folder(const fs::path& path) {
  auto walked = std::make_unique<folder>();
  std::error_code error;
  fs::directory_iterator it(path, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) walked->entries.push_back(*it);
  std::sort(walked->entries.begin(), walked->entries.end());
  folders_.push_back(std::move(walked));
  if (error) {
    std::u16string text = native_path_text(path);
    scan_item item;
    item.ready = failed_record(text, std::nullopt, folder_error(text, error));
    queued_.push_back(std::move(item));
  }
}

void path_walker::take_server(const std::u16string& text, const store_driver& driver) {
  server_target target{utf16_to_utf8(text), std::nullopt, &driver};
  const auto server_item = [&driver](server_target where) {
    scan_item item;
    item.path = driver.shown_address(where);
    item.kind = input_kind::server_infobase;
    item.server = std::move(where);
    return item;
  };
  if (driver.names_database(target.address)) {
    queued_.push_back(server_item(std::move(target)));
    return;
  }
  if (before_listing_) before_listing_();
  const std::u16string shown = driver.shown_address(target);
  result<std::vector<std::string>> databases = driver.databases(target);
  if (!databases) {
    const std::u16string& reason = databases.error().text;
    scan_item item;
    item.ready = failed_record(shown, input_kind::server_infobase,
                               report{Error, u"Ошибка чтения списка баз данных сервера СУБД: " +
                                                 reason.substr(0, reason.find(u'\n')),
                                      {{u"Адрес", shown}, {u"Причина", reason}}});
    item.ready->layout = driver.layout();
    queued_.push_back(std::move(item));
    return;
  }
  for (auto it = databases->rbegin(); it != databases->rend(); ++it) {
    scan_item listed = server_item(server_target{target.address, *it, &driver});
    listed.listed = true;
    queued_.push_back(std::move(listed));
  }
}

std::optional<std::vector<uint8_t>> path_walker::read_small_file(const std::u16string& path) {
  result<std::vector<uint8_t>> bytes = read_list_file(path);
  if (!bytes) {
    scan_item item;
    item.ready = failed_record(path, std::nullopt, read_error(path, std::move(bytes).error().text));
    queued_.push_back(std::move(item));
    return std::nullopt;
  }
  return std::move(bytes).value();
}

void path_walker::take_registry(const std::u16string& path, registry_origin origin) {
  std::optional<std::vector<uint8_t>> bytes = read_small_file(path);
  if (!bytes) return;
  cluster_registry registry = read_cluster_registry(*bytes);
  std::vector<scan_item> items;
  if (!registry.problems.empty()) items.push_back(list_problems(path, std::move(registry.problems)));
  for (registry_infobase& infobase : registry.infobases) {
    const store_driver* driver = driver_for_registry_dbms(infobase.dbms, drivers_);
    if (driver == nullptr) {
      items.push_back(skipped_infobase(
          path, infobase,
          report{Info, u"Информационная база в СУБД " + infobase.dbms + u" не читается: читаются базы " + read_dbms_names(drivers_),
                 {{u"База", infobase.name}, {u"СУБД", infobase.dbms}}}));
      continue;
    }
    if (origin == registry_origin::walk) {
      // A file met on a share names the server; whoever planted it would
      // receive the connection and the scanning user's credentials.
      std::u16string server = infobase.db_server;
      if (infobase.db_port) server += u":" + *infobase.db_port;
      items.push_back(skipped_infobase(
          path, infobase,
          report{Info,
                 u"Реестр кластера найден при обходе папки: с сервером СУБД его информационной базы соединение не "
                 u"устанавливалось; чтобы прочитать его базы, укажите путь реестра аргументом",
                 {{u"База", infobase.name}, {u"Сервер СУБД", server}, {u"База данных", infobase.db_name}}}));
      continue;
    }
    scan_item item;
    item.path = path;
    item.kind = input_kind::server_infobase;
    item.list_entry = infobase.name;
    item.notes = std::move(infobase.problems);
    item.server = server_target{registry_address(infobase, *driver), std::nullopt, driver};
    items.push_back(std::move(item));
  }
  std::reverse(items.begin(), items.end());
  queued_.insert(queued_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

void path_walker::take_list(const std::u16string& path) {
  std::optional<std::vector<uint8_t>> bytes = read_small_file(path);
  if (!bytes) return;
  base_list list = read_base_list(*bytes);
  std::vector<scan_item> items;
  if (!list.problems.empty()) items.push_back(list_problems(path, std::move(list.problems)));

  const char16_t separator = static_cast<char16_t>(fs::path::preferred_separator);
  for (list_base& base : list.bases) {
    scan_item item;
    if (base.connection == connection_kind::file) {
      item.path = file_base_database(base.folder, separator);
      item.kind = input_kind::database;
      item.list_entry = std::move(base.name);
      item.notes = std::move(base.problems);
      std::error_code error;
      fs::file_status status = fs::status(native_path(item.path), error);
      if (fs::exists(status) && !fs::is_regular_file(status)) {
        item.ready = failed_record(item.path, item.kind,
                                   report{Error, u"Путь не называет файл", {{u"Путь", item.path}}});
        item.ready->list_entry = std::move(item.list_entry);
      } else if (fs::is_regular_file(status)) {
        uint64_t size = fs::file_size(native_path(item.path), error);
        item.size = error ? 0 : size;
      }
      items.push_back(std::move(item));
      continue;
    }
    scan_record skipped;
    skipped.path = path;
    skipped.list_entry = base.name;
    skipped.status = record_status::skipped;
    if (base.connection == connection_kind::server) {
      skipped.reports.push_back(report{Info,
                                       u"Информационная база на сервере не читается по списку баз: ее читает реестр "
                                       u"ее кластера (1CV8Clst.lst) или адрес ее базы данных на сервере СУБД",
                                       {{u"База", base.name}, {u"Кластер", base.cluster}, {u"Имя в кластере", base.reference}}});
    } else {
      std::u16string why = base.connection == connection_kind::web ? u"Информационная база на веб-сервере не читается"
                                                                   : u"Информационная база не файловая и не читается";
      skipped.reports.push_back(report{Info, std::move(why), {{u"База", base.name}}});
    }
    for (report& problem : base.problems) skipped.reports.push_back(std::move(problem));
    item.ready = std::move(skipped);
    items.push_back(std::move(item));
  }
  std::reverse(items.begin(), items.end());
  queued_.insert(queued_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

}  // namespace idscout::scan
