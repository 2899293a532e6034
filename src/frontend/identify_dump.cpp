#include "frontend/identify_dump.h"

#include <memory>
#include <tuple>

#include "dump/config_folder.h"
#include "dump/dump_contents.h"
#include "dump/dump_header.h"
#include "dump/token_reader.h"
#include "frontend/base_inventory.h"
#include "frontend/base_tables.h"
#include "frontend/identification_guard.h"
#include "frontend/record_source.h"
#include "messages/failure_report.h"
#include "platform/failure.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// `met`, a failure of the dump at `path`, as its report reads: Файл = the
// path first, then its own parameters.
failure about_dump(const std::u16string& path, failure met) {
  met.parameters.insert(met.parameters.begin(), failure_parameter{u"Файл", path});
  return met;
}

// The records of a dump's Config folder, asked by name. A defect of the dump
// is reported once, to the identification's registrator, by the lookup that
// meets it.
class folder_records : public record_source {
 public:
  folder_records(config_folder& folder, const std::u16string& path, MessageRegistrator& registrator)
      : folder_(folder), path_(path), registrator_(registrator) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream&,
                                                      MessageRegistrator& registrator) override {
    const record_lookup lookup = find(name);
    if (lookup.status == lookup_status::found) return std::span<const uint8_t>(lookup.record->data);
    if (lookup.status == lookup_status::not_found) registrator.AddError(u"Не найдена запись " + name + place().in_words());
    return std::nullopt;
  }
  record_place place() const override { return {record_place::holder::folder, u"Config"}; }
  bool holds(const std::u16string& name, memory_stream&) override {
    return find(name).status == lookup_status::found;
  }

 private:
  record_lookup find(std::u16string_view name) {
    record_lookup lookup = folder_.find(name);
    for (const failure& defect : lookup.met.all()) report_failure(registrator_, about_dump(path_, defect));
    return lookup;
  }

  config_folder& folder_;
  const std::u16string& path_;
  MessageRegistrator& registrator_;
};

// The records of a folder of a dump kept whole, asked by name.
class kept_records : public record_source {
 public:
  kept_records(const std::vector<folder_record>& records, std::u16string folder)
      : records_(records), folder_(std::move(folder)) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream&,
                                                      MessageRegistrator& registrator) override {
    if (const folder_record* record = find(name)) return std::span<const uint8_t>(record->data);
    registrator.AddError(u"Не найдена запись " + name + place().in_words());
    return std::nullopt;
  }
  bool holds(const std::u16string& name, memory_stream&) override { return find(name) != nullptr; }
  record_place place() const override { return {record_place::holder::folder, folder_}; }

 private:
  // Linear search ignoring case; with duplicate names the first record wins.
  const folder_record* find(std::u16string_view name) const {
    for (const folder_record& record : records_)
      if (equal_ignore_case(record.head.name, name)) return &record;
    return nullptr;
  }

  const std::vector<folder_record>& records_;
  std::u16string folder_;
};

// A row's fields, each (1, value) or (0), as values; a string field's empty
// value is written as the integer 0.
table_row row_of(const token_node& row, const std::vector<bool>& string_fields) {
  // The items are a flat run with no fixed width per field. For example 1, 5, 0, 1, "x" gives
  // three values: text "5", an absent one, and "x", with i going 0, 2, 3, 5.
  table_row values;
  const std::vector<token_node>& items = row.items;
  for (size_t i = 0; i < items.size();) {
    row_value& value = values.emplace_back();
    // A value is taken only after an integer 1 with another item behind it; anything else, a
    // trailing 1 included, uses up one item and yields an absent value.
    const bool present = items[i].type == token_node::kind::integer && items[i].integer == 1 && i + 1 < items.size();
    if (!present) {
      ++i;
      continue;
    }
    const token_node& v = items[i + 1];
    // The new value is already in the vector, so its field index is size() - 1. Fields past the
    // end of string_fields are treated as not being strings.
    const bool string = values.size() <= string_fields.size() && string_fields[values.size() - 1];
    value.present = true;
    if (v.type == token_node::kind::integer) {
      // An integer 0 in a string field stays present with empty text, while in another field it
      // becomes "0".
      if (!(string && v.integer == 0)) value.text = decimal_text(v.integer);
    } else if (v.is_list()) {
      v.binary_value(value.bytes);
    } else {
      value.text = v.as_text();
      value.bytes = v.bytes;
    }
    i += 2;
  }
  return values;
}

// A dump's tables besides its Config folder: read on from the end of the
// folder's first walk, or in a pass of their own when first asked for
// before (or without) one.
class dump_tables : public base_tables {
 public:
  explicit dump_tables(stream& file) : file_(file) {}

  // Reads what follows the Config folder from where `tokens` stands; a defect
  // or any other failure is kept and reported when the tables are first asked
  // for, and never ends the identification of the configuration.
  void read_on(token_reader& tokens) {
    tried_ = true;
    static const std::u16string kNoSubject;
    try {
      contents_ = read_dump_contents(tokens, kTables);
    } catch (...) {
      problems_.add(current_exception_failure({u"Ошибка чтения таблиц выгрузки после папки Config", u"", kNoSubject}));
    }
  }

  // The source returned belongs to this object. Null means either that the contents could not be
  // read or that no kept folder has that name.
  record_source* records(std::u16string_view name, MessageRegistrator& registrator) override {
    if (!read(registrator)) return nullptr;
    for (auto& [table, folder, records] : sources_)
      if (field_name_matches(table, name)) return records.get();
    return nullptr;
  }

  records_summary summarize(std::u16string_view name, MessageRegistrator& registrator) override {
    records_summary summary;
    if (!read(registrator)) return summary;
    for (auto& [table, folder, records] : sources_) {
      if (!field_name_matches(table, name)) continue;
      for (const folder_record& record : *folder) {
        ++summary.live;
        // A record whose time gives no text still counts as live but does not affect
        // latest_modified; the others are compared as text.
        std::optional<std::u16string> when = ticks_text(record.head.modified);
        if (when && (!summary.latest_modified || *when > *summary.latest_modified)) summary.latest_modified = when;
      }
    }
    return summary;
  }

  std::optional<std::vector<table_row>> rows(std::u16string_view name, std::span<const std::u16string_view> fields,
                                             MessageRegistrator& registrator) override {
    if (!read(registrator)) return std::nullopt;
    static const std::vector<std::u16string> kUserFields = {u"ID", u"NAME"};
    static const std::vector<bool> kUserStrings = {false, true};
    const std::vector<std::u16string>* names = nullptr;
    const std::vector<bool>* strings = nullptr;
    const std::vector<token_node>* rows = nullptr;
    // Users are held apart from the named tables and carry no field list, so their column names
    // and string flags are supplied here.
    if (field_name_matches(name, u"V8USERS") && contents_->users) {
      names = &kUserFields;
      strings = &kUserStrings;
      rows = &*contents_->users;
    }
    // The loop does not stop at a match, so the last table with a matching name is the one used.
    for (const auto& [table_name, table] : contents_->tables) {
      if (!field_name_matches(table_name, name)) continue;
      names = &table.fields;
      strings = &table.string_fields;
      rows = &table.rows;
    }
    if (rows == nullptr) return std::nullopt;
    std::vector<table_row> found;
    for (const token_node& row : *rows) {
      table_row values = row_of(row, *strings);
      table_row& picked = found.emplace_back(fields.size());
      // Values are rearranged into the order asked for: for V8USERS with fields {NAME}, values[1]
      // goes to picked[0]. A field the table lacks, or one beyond the end of a short row, stays
      // absent.
      for (size_t k = 0; k < fields.size(); ++k) {
        for (size_t n = 0; n < names->size() && n < values.size(); ++n)
          if (field_name_matches((*names)[n], fields[k])) picked[k] = std::move(values[n]);
      }
    }
    return found;
  }

 private:
  // Reads the dump's contents once; false when they could not be read (reported).
  bool read(MessageRegistrator& registrator) {
    if (!tried_) {
      token_reader tokens(file_, kDumpHeaderSize);
      read_on(tokens);
    }
    report_failures(registrator, problems_);
    problems_ = {};
    if (!contents_ || !sources_.empty()) return contents_.has_value();
    sources_.emplace_back(u"CONFIGSAVE", &contents_->config_save,
                          std::make_unique<kept_records>(contents_->config_save, u"ConfigSave"));
    sources_.emplace_back(u"CONFIGCAS", &contents_->config_cas,
                          std::make_unique<kept_records>(contents_->config_cas, u"ConfigCAS"));
    sources_.emplace_back(u"PARAMS", &contents_->params, std::make_unique<kept_records>(contents_->params, u"Params"));
    return true;
  }

  inline static const std::vector<std::u16string> kTables = {u"ExtensionsInfo"};

  stream& file_;
  bool tried_ = false;
  std::optional<dump_contents> contents_;
  failures problems_;  // met reading on, reported when the tables are first asked for
  // Table name, its records and the source serving them. Declared after contents_, so it is
  // destroyed before the data it points into.
  std::vector<std::tuple<std::u16string, const std::vector<folder_record>*, std::unique_ptr<kept_records>>> sources_;
};

}  // namespace

void identify_dump_at(const std::u16string& path, MessageRegistrator& registrator, identify_options options,
                      identification& found) {
  std::unique_ptr<file_stream> file;
  try {
    file = std::make_unique<file_stream>(path, file_mode::read_shared);
  } catch (const fault& refused) {
    registrator.AddError(u"Ошибка открытия файла", u"Файл", path, u"Причина", refused.description());
    return;
  }
  config_folder folder(*file);
  if (const outcome opened = folder.open(); !opened) {
    report_failure(registrator, about_dump(path, opened.error()));
    return;
  }
  found.layout = std::string(1, folder.layout());
  folder_records records(folder, path, registrator);
  if (options.inventory != inventory_reading::read) {
    found.take_identity(identify_records(records, registrator));
    return;
  }
  dump_tables tables(*file);
  folder.read_on_after_folder([&tables](token_reader& tokens) { tables.read_on(tokens); });
  base_inventory held;
  configuration_identity identity = identify_base(records, tables, registrator, held);
  found.take_identity(std::move(identity));
  found.inventory = std::move(held);
}

}  // namespace idscout
