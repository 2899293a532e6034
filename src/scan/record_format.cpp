#include "scan/record_format.h"

#include <algorithm>
#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <nlohmann/json.hpp>

#include "platform/native_name.h"
#include "platform/text.h"
#include "platform/visible_text.h"

namespace idscout::scan {

namespace {

// Each tag ends in a space so that the message text can follow directly. Plain falls to the
// default and gets no tag.
std::u16string_view tag_of(MessageKind kind) {
  switch (kind) {
    case Warning: return u"<Warning> ";
    case Info: return u"<Info> ";
    case Error: return u"<Error> ";
    case Wait: return u"<Wait> ";
    case Hint: return u"<Hint> ";
    default: return u"";
  }
}

// A byte of a file name that is not UTF-8 (see visible_text): U+DC80..U+DCFF.
bool is_escaped_byte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

std::u16string optional_text(const std::optional<std::u16string>& text) { return text.value_or(std::u16string()); }

// The exact bytes of a path that holds bytes which are not UTF-8: those
// bytes as they are, every other character in UTF-8; empty when it holds none.
std::optional<std::string> undecodable_path_bytes(std::u16string_view path) {
  if (std::none_of(path.begin(), path.end(), is_escaped_byte)) return std::nullopt;
  return utf16_to_native_name(path);
}

std::string base64_text(const std::string& bytes) {
  using namespace boost::archive::iterators;
  using encoder = base64_from_binary<transform_width<std::string::const_iterator, 6, 8>>;
  std::string text(encoder(bytes.cbegin()), encoder(bytes.cend()));
  text.append((3 - bytes.size() % 3) % 3, '=');
  return text;
}

// The report a line shows for trouble: the first Error, else the first
// Warning; null when there is neither.
const report* most_serious(const std::vector<report>& reports) {
  const report* warning = nullptr;
  for (const report& message : reports) {
    if (message.kind == Error) return &message;
    if (message.kind == Warning && warning == nullptr) warning = &message;
  }
  return warning;
}

// A report's tag and the first line of its text, made visible.
std::u16string report_head(const report& message) {
  return std::u16string(tag_of(message.kind)) +
         visible_text(std::u16string_view(message.text).substr(0, message.text.find(u'\n')));
}

// A default-constructed JSON value is null: absent text gives null, text that is present but empty
// gives "".
nlohmann::ordered_json optional_json(const std::optional<std::u16string>& text) {
  return text ? nlohmann::ordered_json(utf16_to_utf8(*text)) : nlohmann::ordered_json();
}

// "synonym (version)", or the synonym alone, of a main configuration, on one line.
std::u16string pending_text(const configuration_identity& main) {
  // The name stands in only when the synonym is absent; a synonym that is present but empty is
  // kept as it is.
  std::u16string text = main.synonym.value_or(main.name.value_or(u""));
  if (main.version && !main.version->empty()) text += u" (" + *main.version + u")";
  // Breaks are replaced one character at a time, so a carriage return with a line feed becomes two
  // spaces. text_line relies on this to stay on one line.
  for (char16_t& c : text)
    if (c == u'\n' || c == u'\r') c = u' ';
  return text;
}

// Points into the record, so the result must not outlive it. When it is not null the optional it
// points to holds a value, which is why callers dereference twice without a further check.
const std::optional<configuration_identity>* main_configuration(const scan_record& record) {
  if (!record.inventory || !record.inventory->main_configuration) return nullptr;
  return &record.inventory->main_configuration;
}

// Empty both when there is no purpose and when purpose_name has no name for the number;
// purpose_json gives null in the same two cases.
std::string purpose_text(const std::optional<int32_t>& purpose) {
  std::optional<std::string> name = purpose ? purpose_name(*purpose) : std::nullopt;
  return name.value_or(std::string());
}

nlohmann::ordered_json purpose_json(const std::optional<int32_t>& purpose) {
  std::optional<std::string> name = purpose ? purpose_name(*purpose) : std::nullopt;
  return name ? nlohmann::ordered_json(*name) : nlohmann::ordered_json();
}

// The keys of a change's fields joined by `separator`.
std::string changed_keys(const record_change& change, std::string_view separator) {
  std::string keys;
  for (const field_change& field : change.fields) {
    if (!keys.empty()) keys += separator;
    keys += field.key;
  }
  return keys;
}

// The reports of a record as a JSON array: kind, text and parameters of each.
nlohmann::ordered_json reports_json(const std::vector<report>& reports) {
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const report& message : reports) {
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    for (const report_parameter& parameter : message.parameters) {
      parameters[utf16_to_utf8(parameter.name)] = utf16_to_utf8(parameter.value);
    }
    listed.push_back({{"kind", kind_name(message.kind)},
                      {"text", utf16_to_utf8(message.text)},
                      {"parameters", std::move(parameters)}});
  }
  return listed;
}

// The main configuration of a record with the inventory's time it was saved
// at; null where the record names none.
nlohmann::ordered_json main_configuration_json(const scan_record& record) {
  const auto* main = main_configuration(record);
  if (main == nullptr) return nullptr;
  const configuration_identity& identity = **main;
  return {{"name", optional_json(identity.name)},
          {"synonym", optional_json(identity.synonym)},
          {"version", optional_json(identity.version)},
          {"vendor", optional_json(identity.vendor)},
          {"compatibility_mode", optional_json(identity.compatibility_mode)},
          {"saved_at", optional_json(record.inventory->saved_at)}};
}

// The extensions of an inventory as a JSON array.
nlohmann::ordered_json extensions_json(const base_inventory& inventory) {
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  for (const installed_extension& extension : inventory.extensions) {
    listed.push_back({{"name", optional_json(extension.name)},
                      {"synonym", optional_json(extension.synonym)},
                      {"version", optional_json(extension.version)},
                      {"purpose", purpose_json(extension.purpose)},
                      {"compatibility_mode", optional_json(extension.compatibility_mode)}});
  }
  return listed;
}

}  // namespace

std::string_view status_name(record_status status) {
  switch (status) {
    case record_status::identified: return "identified";
    case record_status::skipped: return "skipped";
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    // Without a default label, compilers that check enum switches can point out a status not
    // handled here.
    case record_status::failed: break;
  }
  return "failed";
}

std::string_view input_kind_name(input_kind kind) {
  switch (kind) {
    case input_kind::database: return "database";
    case input_kind::configuration_extension: return "configuration_extension";
    case input_kind::external_data_processor: return "external_data_processor";
    case input_kind::external_report: return "external_report";
    case input_kind::infobase_dump: return "infobase_dump";
    case input_kind::server_infobase: return "server_infobase";
    case input_kind::configuration_file: break;
  }
  return "configuration_file";
}

std::string_view kind_name(MessageKind kind) {
  switch (kind) {
    case Warning: return "Warning";
    case Info: return "Info";
    case Error: return "Error";
    case Wait: return "Wait";
    case Hint: return "Hint";
    default: return "Plain";
  }
}

std::u16string text_line(const scan_record& record) {
  std::u16string line = visible_text(record.path);
  if (record.list_entry) line += u" [" + visible_text(*record.list_entry) + u"]";
  line += u": ";
  const report* trouble = most_serious(record.reports);
  const report* shown = nullptr;
  if (record.status == record_status::identified && record.synonym) {
    line += visible_text(*record.synonym);
    if (record.version) line += u" (" + visible_text(*record.version) + u")";
  } else if (!record.reports.empty()) {
    shown = record.status == record_status::failed && trouble != nullptr ? trouble : &record.reports.front();
    line += report_head(*shown);
  }
  if (const auto* main = main_configuration(record)) line += u" [pending: " + visible_text(pending_text(**main)) + u"]";
  if (record.inventory && !record.inventory->extensions.empty()) {
    line += u" [extensions: " + decimal_text(uint64_t{record.inventory->extensions.size()}) + u"]";
  }
  if (record.change) line += change_mark(*record.change);
  if (trouble != nullptr && trouble != shown) line += u" " + report_head(*trouble);
  return line;
}

std::u16string reports_text(const std::vector<report>& reports) {
  std::u16string text;
  for (const report& message : reports) {
    if (!text.empty()) text += u'\n';
    text += tag_of(message.kind);
    text += message.text;
    for (const report_parameter& parameter : message.parameters) {
      // The line feed comes before each parameter, not after, so the result never ends in one on a
      // parameter's account.
      text += u"\n\t" + parameter.name + u" = " + parameter.value;
    }
  }
  return text;
}

std::string tsv_escape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      default:
        if (is_escaped_byte(c)) {
          static constexpr char16_t kHex[] = u"0123456789ABCDEF";
          out += u"\\x";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return utf16_to_utf8(out);
}

std::string tsv_header() {
  return "path\tlist_entry\tkind\tstatus\tlayout\tpage_size\tname\tsynonym\tversion\tvendor\tcompatibility_mode\t"
         "reports\tmain_configuration\textensions\tpurpose\tplatform_required\tusers\tlocale\tinfobase_id\t"
         "change\tchanged_fields\n";
}

std::string tsv_row(const scan_record& record) {
  const base_inventory* inventory = record.inventory ? &*record.inventory : nullptr;
  const auto number = [](uint64_t value) { return decimal_text(value); };
  const std::u16string cells[] = {
      record.path,
      optional_text(record.list_entry),
      record.kind ? ascii_to_utf16(input_kind_name(*record.kind)) : std::u16string(),
      ascii_to_utf16(status_name(record.status)),
      ascii_to_utf16(record.layout),
      record.page_size ? number(*record.page_size) : std::u16string(),
      optional_text(record.name),
      optional_text(record.synonym),
      optional_text(record.version),
      optional_text(record.vendor),
      optional_text(record.compatibility_mode),
      reports_text(record.reports),
      main_configuration(record) ? pending_text(**main_configuration(record)) : std::u16string(),
      inventory ? number(inventory->extensions.size()) : std::u16string(),
      ascii_to_utf16(purpose_text(record.purpose)),
      inventory ? optional_text(inventory->platform_required) : std::u16string(),
      inventory && inventory->users ? decimal_text(int64_t{*inventory->users}) : std::u16string(),
      inventory ? optional_text(inventory->locale) : std::u16string(),
      inventory ? optional_text(inventory->infobase_id) : std::u16string(),
      record.change ? ascii_to_utf16(change_name(record.change->kind)) : std::u16string(),
      record.change ? utf8_to_utf16(changed_keys(*record.change, ",")) : std::u16string(),
  };
  std::string row = tsv_escape(cells[0]);
  for (size_t i = 1; i < std::size(cells); ++i) {
    row += '\t';
    row += tsv_escape(cells[i]);
  }
  row += '\n';
  return row;
}

std::string json_line(const scan_record& record) {
  nlohmann::ordered_json object;
  object["path"] = utf16_to_utf8(record.path);
  const std::optional<std::string> path_bytes = undecodable_path_bytes(record.path);
  object["path_bytes"] = path_bytes ? nlohmann::ordered_json(base64_text(*path_bytes)) : nlohmann::ordered_json();
  object["list_entry"] = optional_json(record.list_entry);
  object["kind"] = record.kind ? nlohmann::ordered_json(input_kind_name(*record.kind)) : nlohmann::ordered_json();
  object["status"] = status_name(record.status);
  object["layout"] = record.layout.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(record.layout);
  object["page_size"] = record.page_size ? nlohmann::ordered_json(*record.page_size) : nlohmann::ordered_json();
  object["name"] = optional_json(record.name);
  object["synonym"] = optional_json(record.synonym);
  object["version"] = optional_json(record.version);
  object["vendor"] = optional_json(record.vendor);
  object["compatibility_mode"] = optional_json(record.compatibility_mode);
  object["reports"] = reports_json(record.reports);
  const base_inventory* inventory = record.inventory ? &*record.inventory : nullptr;
  object["main_configuration"] = main_configuration_json(record);
  object["extensions"] = inventory ? extensions_json(*inventory) : nlohmann::ordered_json();
  object["purpose"] = purpose_json(record.purpose);
  object["platform_required"] = inventory ? optional_json(inventory->platform_required) : nlohmann::ordered_json();
  object["users"] = inventory && inventory->users ? nlohmann::ordered_json(*inventory->users) : nlohmann::ordered_json();
  object["locale"] = inventory ? optional_json(inventory->locale) : nlohmann::ordered_json();
  object["infobase_id"] = inventory ? optional_json(inventory->infobase_id) : nlohmann::ordered_json();
  object["change"] = nullptr;
  object["changed_fields"] = nullptr;
  if (record.change) {
    object["change"] = change_name(record.change->kind);
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const field_change& field : record.change->fields) keys.push_back(field.key);
    object["changed_fields"] = std::move(keys);
  }
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace idscout::scan
