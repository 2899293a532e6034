/*
 * Reads the JSON Lines output of an earlier run back into records and marks the records of the
 * present run against it. A reading goes from the file's bytes to lines, from each line to a
 * bounded JSON value, and from that to a record; a helper that meets a wrong value throws, and
 * parse_earlier_scan turns the throw into a failure naming the line. The comparison then pairs
 * records by path and list entry, next by infobase ID, and appends what is left as gone. It needs
 * the complete list of present records, since a missing one would make its earlier counterpart
 * look gone.
 */
#include "scan/scan_comparison.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/text.h"
#include "scan/record_format.h"

namespace idscout::scan {

namespace {

using json = nlohmann::ordered_json;

// How a problem of the content begins.
const std::u16string kNotAnOutput = u"не вывод idscout-scan --format json: ";

// A record nests no deeper than its reports' parameters (depth 3).
constexpr int kMostRecordDepth = 4;

// Why a line is not a record; thrown inside the reading of one line.
struct not_a_record {
  std::string reason;  // UTF-8
};

// Being noreturn lets named_of and parsed_line end in a refusal without a return value. The throw
// must stay inside the try block of parse_earlier_scan, which alone catches it.
[[noreturn]] void refuse(std::string reason) { throw not_a_record{std::move(reason)}; }

// Whether a record must have a key (its value may still be null).
enum class key_presence { optional, required };

// The pointer leads into `object` and lives no longer than it. With key_presence::required the
// result is never null, so reports_of dereferences it unchecked; with optional, a null pointer
// means the key is absent.
const json* member(const json& object, const char* key, key_presence presence) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (presence == key_presence::required) refuse(std::string("нет ключа \"") + key + "\"");
    return nullptr;
  }
  return &*it;
}

// An absent optional key and a null value both give an empty result, so output lacking a newer key
// still reads. With `required`, absence is refused but null still passes; required_text refuses
// null too.
std::optional<std::u16string> text_of(const json& object, const char* key,
                                      key_presence presence = key_presence::optional) {
  const json* value = member(object, key, presence);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) refuse(std::string("значение \"") + key + "\" не строка");
  return utf8_to_utf16(value->get_ref<const std::string&>());
}

std::optional<uint64_t> number_of(const json& object, const char* key, uint64_t most) {
  const json* value = member(object, key, key_presence::optional);
  if (!value || value->is_null()) return std::nullopt;
  // The parser stores a non-negative whole number as unsigned, so -1 and 8192.0 are refused while
  // 8192 passes. The type is tested first, so that the comparison with `most` reads a value of the
  // right type.
  if (!value->is_number_unsigned() || value->get<uint64_t>() > most) {
    refuse(std::string("значение \"") + key + "\" не целое число в допустимых пределах");
  }
  return value->get<uint64_t>();
}

// The text of `key`, which must be present and no null.
std::u16string required_text(const json& object, const char* key) {
  std::optional<std::u16string> text = text_of(object, key, key_presence::required);
  if (!text) refuse(std::string("значение \"") + key + "\" null");
  return std::move(*text);
}

// The value of `key`, one of `names`, or empty for null.
template <typename T, size_t N>
std::optional<T> named_of(const json& object, const char* key, key_presence presence,
                          const std::pair<std::string_view, T> (&names)[N]) {
  const std::optional<std::u16string> text = text_of(object, key, presence);
  if (!text) return std::nullopt;
  const std::string utf8 = utf16_to_utf8(*text);
  // The match is exact, case included: "Failed" is refused where "failed" is known.
  for (const auto& [name, value] : names)
    if (name == utf8) return value;
  refuse(std::string("неизвестное значение \"") + key + "\": " + utf8);
}

// The value of `key`, which must be present, no null, and one of `names`.
template <typename T, size_t N>
T named_value(const json& object, const char* key, const std::pair<std::string_view, T> (&names)[N]) {
  std::optional<T> value = named_of(object, key, key_presence::required, names);
  if (!value) refuse(std::string("значение \"") + key + "\" null");
  return *value;
}

// These tables turn names back into values, so they must agree with the names json_line writes; a
// name missing here makes the whole earlier file unreadable.
constexpr std::pair<std::string_view, input_kind> kKinds[] = {
    {"database", input_kind::database},
    {"configuration_file", input_kind::configuration_file},
    {"configuration_extension", input_kind::configuration_extension},
    {"external_data_processor", input_kind::external_data_processor},
    {"external_report", input_kind::external_report},
    {"infobase_dump", input_kind::infobase_dump},
    {"server_infobase", input_kind::server_infobase},
};
constexpr std::pair<std::string_view, record_status> kStatuses[] = {
    {"identified", record_status::identified}, {"failed", record_status::failed}, {"skipped", record_status::skipped}};
constexpr std::pair<std::string_view, MessageKind> kMessageKinds[] = {
    {"Warning", Warning}, {"Info", Info}, {"Error", Error}, {"Wait", Wait}, {"Hint", Hint}, {"Plain", Plain}};
constexpr std::pair<std::string_view, int32_t> kPurposes[] = {{"patch", 0}, {"customization", 1}, {"add_on", 2}};
constexpr std::pair<std::string_view, change_kind> kChanges[] = {
    {"new", change_kind::new_record}, {"changed", change_kind::changed}, {"unchanged", change_kind::unchanged},
    {"moved", change_kind::moved},    {"gone", change_kind::gone}};

// The key must be there, though its list may be empty. Each report needs a kind, a text and a
// parameters object, even an empty one; the parameters keep the order of the line, because
// ordered_json does not sort keys.
std::vector<report> reports_of(const json& object) {
  const json& list = *member(object, "reports", key_presence::required);
  if (!list.is_array()) refuse("значение \"reports\" не список");
  std::vector<report> reports;
  for (const json& item : list) {
    if (!item.is_object()) refuse("сообщение в \"reports\" не объект");
    report message{named_value(item, "kind", kMessageKinds), required_text(item, "text"), {}};
    const json& parameters = *member(item, "parameters", key_presence::required);
    if (!parameters.is_object()) refuse("параметры сообщения не объект");
    for (const auto& [name, value] : parameters.items()) {
      if (!value.is_string()) refuse("значение параметра сообщения не строка");
      message.parameters.push_back({utf8_to_utf16(name), utf8_to_utf16(value.get_ref<const std::string&>())});
    }
    reports.push_back(std::move(message));
  }
  return reports;
}

// What the record says of its base besides the configuration: empty when
// every such key is null, as the JSON of a record without them writes it.
std::optional<base_inventory> inventory_of(const json& object) {
  // `present` tells a record with no inventory from one whose inventory is merely empty.
  base_inventory inventory;
  bool present = false;
  if (const json* main = member(object, "main_configuration", key_presence::optional); main && !main->is_null()) {
    if (!main->is_object()) refuse("значение \"main_configuration\" не объект");
    configuration_identity identity;
    identity.name = text_of(*main, "name");
    identity.synonym = text_of(*main, "synonym");
    identity.version = text_of(*main, "version");
    identity.vendor = text_of(*main, "vendor");
    identity.compatibility_mode = text_of(*main, "compatibility_mode");
    inventory.main_configuration = std::move(identity);
    inventory.saved_at = text_of(*main, "saved_at");
    present = true;
  }
  // An empty list still counts as an inventory: [] says that the extensions were read and there
  // were none, null that nothing is known of them.
  if (const json* list = member(object, "extensions", key_presence::optional); list && !list->is_null()) {
    if (!list->is_array()) refuse("значение \"extensions\" не список");
    for (const json& item : *list) {
      if (!item.is_object()) refuse("расширение в \"extensions\" не объект");
      inventory.extensions.push_back({text_of(item, "name"), text_of(item, "synonym"), text_of(item, "version"),
                                      named_of(item, "purpose", key_presence::optional, kPurposes),
                                      text_of(item, "compatibility_mode")});
    }
    present = true;
  }
  inventory.platform_required = text_of(object, "platform_required");
  // The bound of 2^53 keeps the number exact in readers that hold JSON numbers as doubles, and
  // makes the cast to int64_t lossless.
  if (std::optional<uint64_t> users = number_of(object, "users", uint64_t{1} << 53)) {
    inventory.users = static_cast<int64_t>(*users);
  }
  inventory.locale = text_of(object, "locale");
  inventory.infobase_id = text_of(object, "infobase_id");
  // The optionals are tested for holding a value, not for the value itself, so zero users still
  // make an inventory.
  present = present || inventory.platform_required || inventory.users || inventory.locale || inventory.infobase_id;
  if (!present) return std::nullopt;
  return inventory;
}

scan_record record_of_object(const json& object) {
  if (!object.is_object()) refuse("строка не объект JSON");
  scan_record record;
  record.path = required_text(object, "path");
  record.list_entry = text_of(object, "list_entry", key_presence::required);
  // The kind may be null but its key must exist, whereas the status below must have a value.
  record.kind = named_of(object, "kind", key_presence::required, kKinds);
  record.status = named_value(object, "status", kStatuses);
  record.layout = utf16_to_utf8(text_of(object, "layout").value_or(u""));
  if (std::optional<uint64_t> size = number_of(object, "page_size", UINT32_MAX)) {
    // number_of has already refused anything above UINT32_MAX, so the cast loses nothing.
    record.page_size = static_cast<uint32_t>(*size);
  }
  record.name = text_of(object, "name");
  record.synonym = text_of(object, "synonym");
  record.version = text_of(object, "version");
  record.vendor = text_of(object, "vendor");
  record.compatibility_mode = text_of(object, "compatibility_mode");
  record.reports = reports_of(object);
  record.purpose = named_of(object, "purpose", key_presence::optional, kPurposes);
  record.inventory = inventory_of(object);
  // Just the kind of the change is taken, not its fields: parse_earlier_scan needs it to recognise
  // gone records and then drops it.
  if (std::optional<change_kind> change = named_of(object, "change", key_presence::optional, kChanges)) {
    record.change = record_change{*change, {}, {}};
  }
  return record;
}

json parsed_line(std::string_view line) {
  // The callback runs during parsing, so a deeply nested line is refused before its whole tree is
  // built. Returning true keeps the value.
  const json::parser_callback_t depth_bound = [](int depth, json::parse_event_t, json&) {
    if (depth > kMostRecordDepth) refuse("вложенность глубже, чем в записи");
    return true;
  };
  try {
    // Text after the first complete value is an error as well, so two objects on one line are
    // refused.
    return json::parse(line.begin(), line.end(), depth_bound);
  } catch (const json::exception&) {
    // not_a_record is no json::exception, so a refusal by the depth bound passes this handler and
    // keeps its own reason.
    refuse("строка не JSON");
  }
}

// A value as a field change shows it: a string as it is, null as "",
// anything else as compact JSON.
std::string field_text(const json& value) {
  if (value.is_null()) return std::string();
  if (value.is_string()) return value.get<std::string>();
  // The `replace` handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The record's fields as its JSON line gives them, the change's own left out.
json fields_of(const scan_record& record) {
  // Both sides of a comparison pass through json_line, even the earlier record that came from
  // JSON. Thus a key the earlier output lacked appears as null, and spacing or key order in the
  // old file makes no difference.
  scan_record plain = record;
  plain.change.reset();
  json object = json::parse(json_line(plain));
  object.erase("change");
  object.erase("changed_fields");
  return object;
}

std::vector<field_change> differences(const json& before, const json& after) {
  std::vector<field_change> fields;
  const auto compare = [&](const std::string& key) {
    // A key absent on one side is compared as null, so absent against null is no change. It must
    // outlive the two references below, which may bind to it.
    const json none;
    const json& old_value = before.contains(key) ? before.at(key) : none;
    const json& new_value = after.contains(key) ? after.at(key) : none;
    if (old_value == new_value) return;
    // The last value is true when neither side is a list or an object. A synonym going from null
    // to "Trade" gives "", "Trade" and true; a changed reports list gives two compact JSON texts
    // and false.
    fields.push_back({key, field_text(old_value), field_text(new_value),
                      !old_value.is_structured() && !new_value.is_structured()});
  };
  std::set<std::string> seen;
  // Differences come in the key order of the new record, followed by keys that only the old one
  // has.
  for (const auto& [key, value] : after.items()) {
    seen.insert(key);
    compare(key);
  }
  for (const auto& [key, value] : before.items())
    if (!seen.count(key)) compare(key);
  return fields;
}

}  // namespace

// One bad line refuses the whole file, since a partial list would make the unread records look
// new.
result<earlier_scan> parse_earlier_scan(std::string_view bytes) {
  if (bytes.size() > kMostEarlierBytes) {
    return failure(kNotAnOutput + u"файл больше " + decimal_text(kMostEarlierBytes >> 20) + u" МБ");
  }
  earlier_scan scan;
  uint64_t line_number = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // The last line may lack its line feed; `start` then moves past the end and the loop stops.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped after being counted, so the number in a failure matches what an
    // editor shows.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    try {
      // Checked before parsing, so an overlong line costs no JSON tree.
      if (line.size() > kMostEarlierLineBytes) {
        refuse("строка длиннее " + std::to_string(kMostEarlierLineBytes >> 20) + " МБ");
      }
      scan_record record = record_of_object(parsed_line(line));
      // A record already gone in the earlier run was not found then, so it must not be reported as
      // gone again.
      if (record.change && record.change->kind == change_kind::gone) continue;
      record.change.reset();
      scan.records.push_back(std::move(record));
    } catch (const not_a_record& refused) {
      return failure(kNotAnOutput + u"строка " + decimal_text(line_number) + u": " + utf8_to_utf16(refused.reason));
    }
  }
  return scan;
}

result<earlier_scan> read_earlier_scan(const std::u16string& path) {
  const std::filesystem::path file(path);
  std::ifstream in(file, std::ios::binary);
  if (!in) return failure(u"файл не открывается");
  std::string bytes;
  char chunk[1 << 16];
  // The last read usually falls short and fails, yet leaves bytes in the chunk; gcount lets them
  // be appended. The next read yields none and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    // Stops at most one chunk past the limit, which bounds the memory for an endless source; the
    // excess makes parse_earlier_scan refuse the bytes.
    if (bytes.size() > kMostEarlierBytes) break;
  }
  // End of file sets eofbit and failbit but not badbit, so this catches real read errors alone.
  if (in.bad()) return failure(u"ошибка чтения файла");
  result<earlier_scan> reading = parse_earlier_scan(bytes);
  std::error_code error;
  // The time is an extra: a pipe, or an error while asking for it, leaves scanned_at empty and the
  // records still count.
  if (reading && std::filesystem::is_regular_file(file, error)) {
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, error);
    if (!error) {
      // The epoch of file_clock depends on the platform, hence the conversion to system time
      // before counting seconds.
      reading->scanned_at = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::file_clock::to_sys(written).time_since_epoch())
                                     .count();
    }
  }
  return reading;
}

void compare_with_earlier(std::vector<scan_record>& records, const earlier_scan& earlier) {
  using record_key = std::pair<std::u16string, std::optional<std::u16string>>;
  // Earlier records by path and list entry; a key met twice is matched in order.
  std::multimap<record_key, size_t> by_key;
  for (size_t i = 0; i < earlier.records.size(); ++i) {
    by_key.emplace(record_key{earlier.records[i].path, earlier.records[i].list_entry}, i);
  }
  std::vector<bool> met(earlier.records.size(), false);
  std::vector<size_t> matched(records.size(), SIZE_MAX);
  // Every match by path is settled before any move is considered; otherwise a copy of a base at a
  // new path could claim the earlier record of one that stayed in place.
  for (size_t i = 0; i < records.size(); ++i) {
    auto it = by_key.find(record_key{records[i].path, records[i].list_entry});
    if (it == by_key.end()) continue;
    met[it->second] = true;
    matched[i] = it->second;
    // Each earlier record is used once: with two earlier records of one key and three present
    // ones, the third finds no match here.
    by_key.erase(it);
  }
  // The earlier records met again nowhere, by infobase ID, oldest first.
  std::multimap<std::u16string, size_t> gone_by_id;
  for (size_t i = 0; i < earlier.records.size(); ++i) {
    const scan_record& old = earlier.records[i];
    // Records without an infobase ID cannot be traced to another path, and an empty ID would pair
    // unrelated bases.
    if (!met[i] && old.inventory && old.inventory->infobase_id && !old.inventory->infobase_id->empty()) {
      gone_by_id.emplace(*old.inventory->infobase_id, i);
    }
  }
  const size_t count = records.size();
  for (size_t i = 0; i < count; ++i) {
    scan_record& record = records[i];
    record_change change;
    if (matched[i] != SIZE_MAX) {
      change.fields = differences(fields_of(earlier.records[matched[i]]), fields_of(record));
      change.kind = change.fields.empty() ? change_kind::unchanged : change_kind::changed;
    } else if (record.inventory && record.inventory->infobase_id && !record.inventory->infobase_id->empty() &&
               gone_by_id.count(*record.inventory->infobase_id) != 0) {
      auto it = gone_by_id.find(*record.inventory->infobase_id);
      // Refers into `earlier`, not into the map, so it stays valid after the erase below.
      const scan_record& old = earlier.records[it->second];
      // Keeps the loop at the end from also appending this record as gone.
      met[it->second] = true;
      gone_by_id.erase(it);
      change.kind = change_kind::moved;
      change.fields = differences(fields_of(old), fields_of(record));
      change.earlier_path = old.path;
    }
    record.change = std::move(change);
  }
  for (size_t i = 0; i < earlier.records.size(); ++i) {
    if (met[i]) continue;
    // A copy, because `earlier` is the caller's and stays unchanged.
    scan_record gone = earlier.records[i];
    gone.change = record_change{change_kind::gone, {}, {}};
    records.push_back(std::move(gone));
  }
}

}  // namespace idscout::scan
