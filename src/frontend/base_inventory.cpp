#include "frontend/base_inventory.h"

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <memory>

#include "dump/token_tree.h"
#include "frontend/object_layout.h"
#include "messages/warning_registrator.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "tree/tree.h"

namespace idscout {

namespace {

constexpr std::u16string_view kSaved = u"CONFIGSAVE";
constexpr std::u16string_view kContent = u"CONFIGCAS";
constexpr std::u16string_view kParams = u"PARAMS";
constexpr std::u16string_view kExtensions = u"_EXTENSIONSINFO";
constexpr std::u16string_view kVersions = u"IBVERSION";
constexpr std::u16string_view kUsers = u"V8USERS";
// The most bytes of an extension's zipped information walked (a few hundred
// in real bases).
constexpr size_t kMaxZippedInfo = size_t{1} << 20;
// The length of an extension's manifest name: a SHA-1.
constexpr size_t kHashSize = 20;

// The lower-case hexadecimal text of `bytes`.
std::u16string hex_name(std::span<const uint8_t> bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  for (uint8_t b : bytes) {
    // The high digit comes first, so a 20-byte hash becomes a name of 40 characters.
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// The bytes of a base64 text, or empty when it is not one.
std::optional<std::vector<uint8_t>> base64_bytes(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') continue;
    // Checked before narrowing, or U+0141 would be cut to 0x41 and pass for the letter A.
    if (c >= 0x80) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  size_t padding = 0;
  while (!ascii.empty() && ascii.back() == '=') {
    ascii.pop_back();
    ++padding;
  }
  // The padding is stripped but still counted, so the text must fill whole groups of four. A
  // 20-byte hash is written as 27 symbols and one "=": 28 in all is accepted, and 27 * 6 = 162
  // bits hold the 160 needed.
  if (padding > 2 || (ascii.size() + padding) % 4 != 0) return std::nullopt;
  using namespace boost::archive::iterators;
  using decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
  // Boost's decoder throws on a character outside the base64 alphabet, which here just means that
  // the text is not base64.
  try {
    std::vector<uint8_t> bytes(decoder(ascii.cbegin()), decoder(ascii.cend()));
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The value at [0, 0] of the PARAMS record `name`, when it holds one.
std::optional<std::u16string> parameter(base_tables& tables, const std::u16string& name,
                                        MessageRegistrator& registrator) {
  record_source* params = tables.records(kParams, registrator);
  memory_stream scratch;
  // The record is loaded only after the source says that it holds it, so a missing table or record
  // gives an empty result without a load.
  if (params == nullptr || !params->holds(name, scratch)) return std::nullopt;
  std::unique_ptr<tree> root = load_record_tree(*params, name, registrator);
  const tree* value = node_at(root.get(), {0, 0});
  if (value == nullptr || value->value_type() == nt_list) return std::nullopt;
  // The text is copied out because the tree is destroyed on return.
  return std::u16string(value->value_text());
}

// "8.B.C" of a stored platform version 80000 + B * 100 + C.
std::optional<std::u16string> platform_text(std::u16string_view stored) {
  const std::optional<int32_t> number = parse_int32(stored);
  // The range keeps the major version at 8 and the remainder within 0 to 9999. For "80313" the
  // remainder is 313, so 313 / 100 = 3 and 80313 % 100 = 13 give "8.3.13".
  if (!number || *number < 80000 || *number >= 90000) return std::nullopt;
  return u"8." + decimal_text(int64_t{(*number - 80000) / 100}) + u"." + decimal_text(int64_t{*number % 100});
}

// Follows an installed extension from its zipped information to its main
// metadata in CONFIGCAS and fills `found` from it. False after a report.
bool follow_extension(std::span<const uint8_t> zipped, base_tables& tables, installed_extension& found,
                      MessageRegistrator& registrator) {
  token_node info;
  try {
    info = parse_token_bytes(zipped, kMaxZippedInfo);
  } catch (const fault& defect) {
    registrator.AddError(u"Ошибка разбора сведений о расширении", u"Расширение", found.name.value_or(u""), u"Причина",
                         defect.description());
    return false;
  }
  const token_node* hash = info.item(0) != nullptr && info.item(0)->item(1) != nullptr ? info.item(0)->item(1)->item(1)
                                                                                      : nullptr;
  if (hash == nullptr || hash->type != token_node::kind::bytes || hash->bytes.size() != kHashSize) {
    registrator.AddError(u"В сведениях о расширении нет ссылки на его описание", u"Расширение", found.name.value_or(u""));
    return false;
  }
  record_source* content = tables.records(kContent, registrator);
  if (content == nullptr) {
    registrator.AddError(u"Отсутствует таблица CONFIGCAS с описанием расширения", u"Расширение", found.name.value_or(u""));
    return false;
  }
  const std::u16string manifest_name = hex_name(hash->bytes);
  std::unique_ptr<tree> manifest = load_record_tree(*content, manifest_name, registrator);
  const tree* metadata_guid = node_at(manifest.get(), {1, 1});
  const tree* files = node_at(manifest.get(), {2});
  std::optional<std::vector<uint8_t>> metadata_hash;
  if (metadata_guid != nullptr && files != nullptr) {
    for (const tree* name = child_at(files, 1); name != nullptr && name->next_sibling() != nullptr;
         name = name->next_sibling()->next_sibling()) {
      if (equal_ignore_case(name->value_text(), metadata_guid->value_text())) {
        metadata_hash = base64_bytes(name->next_sibling()->value_text());
        break;
      }
    }
  }
  if (!metadata_hash || metadata_hash->size() != kHashSize) {
    registrator.AddError(u"В описании расширения не найден файл его метаданных", u"Расширение",
                         found.name.value_or(u""), u"Запись", manifest_name);
    return false;
  }
  const std::u16string metadata_name = hex_name(*metadata_hash);
  std::unique_ptr<tree> metadata = load_record_tree(*content, metadata_name, registrator);
  const tree* kind = node_at(metadata.get(), {0, 3, 0});
  if (value_type_of(kind) != nt_guid || !equal_ignore_case(kind->value_text(), kExtensionLayout.class_guid)) {
    registrator.AddError(u"Метаданные расширения не прочитаны", u"Расширение", found.name.value_or(u""), u"Запись",
                         metadata_name);
    return false;
  }
  configuration_identity identity = read_configuration_identity(metadata.get(), kExtensionLayout);
  if (identity.name) found.name = identity.name;
  found.synonym = identity.synonym;
  found.version = identity.version;
  if (identity.purpose) found.purpose = identity.purpose;
  found.compatibility_mode = identity.extension_compatibility_mode;
  return true;
}

// The order matters: read_extensions takes the values by position, from row[0] for EXTNAME to
// row[4] for EXTVERSION.
constexpr std::u16string_view kExtensionFields[] = {u"EXTNAME", u"EXTENSIONUSEPURPOSE", u"EXTENSIONZIPPEDINFO",
                                                   u"EXTSYNONYM", u"EXTVERSION"};
// Also used by position: the first record gives the locale, the second the infobase id.
const std::u16string kParameterRecords[] = {u"locale.inf", u"log.inf"};

void read_extensions(base_tables& tables, base_inventory& inventory, MessageRegistrator& registrator) {
  std::optional<std::vector<table_row>> rows = tables.rows(kExtensions, kExtensionFields, registrator);
  if (!rows) return;
  for (const table_row& row : *rows) {
    // The entry is added before its chain is followed, so an extension that fails part way is
    // still listed. The reference holds for the whole pass, since nothing else is appended
    // meanwhile.
    installed_extension& found = inventory.extensions.emplace_back();
    if (row[0].present) found.name = row[0].text;
    if (row[1].present) found.purpose = parse_int32(row[1].text);
    // The older layout names synonym and version in columns of its own.
    if (row[3].present) found.synonym = row[3].text;
    if (row[4].present) found.version = row[4].text;
    // A row without zipped information keeps just its column values and draws no warning.
    if (row[2].present && !row[2].bytes.empty()) {
      if (!follow_extension(row[2].bytes, tables, found, registrator)) {
        registrator.AddMessage(u"Расширение прочитано не полностью: " + found.name.value_or(u""), Warning, nullptr);
      }
    }
  }
}

void read_inventory(record_source& config, base_tables& tables, MessageRegistrator& registrator,
                    base_inventory& inventory) {
  const base_tables::expected_reads expected[] = {{kExtensions, kExtensionFields, {}},
                                                  {kParams, {}, kParameterRecords}};
  // Announced before the first read so that a source can combine the reads; the fields and record
  // names must match those asked for below.
  tables.expect(expected);
  const records_summary saved = tables.summarize(kSaved, registrator);
  inventory.saved_records = saved.live;
  if (saved.live > 0) {
    if (record_source* save = tables.records(kSaved, registrator)) {
      // Saved records are laid over CONFIG, so the identity is read from both together.
      layered_records main(*save, config);
      configuration_identity identity = identify_records(main, registrator);
      // The save time is kept only along with an identity; saved_records is set either way.
      if (identity.name || identity.synonym) {
        inventory.main_configuration = std::move(identity);
        inventory.saved_at = saved.latest_modified;
      }
    }
  }
  read_extensions(tables, inventory, registrator);
  static constexpr std::u16string_view kPlatformField[] = {u"PLATFORMVERSIONREQ"};
  if (std::optional<std::vector<table_row>> rows = tables.rows(kVersions, kPlatformField, registrator)) {
    // Only the first row counts, and a number outside the 8.x range leaves the field empty.
    if (!rows->empty() && rows->front()[0].present) inventory.platform_required = platform_text(rows->front()[0].text);
  }
  inventory.users = tables.count_named(kUsers, u"NAME", registrator);
  inventory.locale = parameter(tables, kParameterRecords[0], registrator);
  inventory.infobase_id = parameter(tables, kParameterRecords[1], registrator);
}

}  // namespace

std::optional<std::string> purpose_name(int32_t purpose) {
  switch (purpose) {
    case 0: return "patch";
    case 1: return "customization";
    case 2: return "add_on";
    default: return std::nullopt;
  }
}

configuration_identity identify_base(record_source& config, base_tables& tables, MessageRegistrator& registrator,
                                     base_inventory& inventory) {
  memory_stream scratch;
  if (config.holds(u"version", scratch)) {
    configuration_identity identity = identify_records(config, registrator);
    warning_registrator warnings(registrator);
    read_inventory(config, tables, warnings, inventory);
    return identity;
  }
  {
    warning_registrator warnings(registrator);
    read_inventory(config, tables, warnings, inventory);
  }
  const std::optional<configuration_identity>& main = inventory.main_configuration;
  if (main && main->synonym) {
    std::u16string named = *main->synonym;
    if (main->version && !main->version->empty()) named += u" (" + *main->version + u")";
    registrator.AddError(u"Конфигурация сохранена, но не применена к базе данных", u"Основная конфигурация", named);
    return {};
  }
  return identify_records(config, registrator);
}

}  // namespace idscout
