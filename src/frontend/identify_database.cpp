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
#include "database/object.h"
#include "database/table.h"
#include "frontend/base_inventory.h"
#include "frontend/base_tables.h"
#include "frontend/configuration_identity.h"
#include "frontend/identify_container.h"
#include "frontend/record_source.h"
#include "frontend/tree_positions.h"
#include "messages/failure_report.h"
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
  // `filename` and `binary` are the numbers of the fields FILENAME and BINARYDATA.
  explicit record_finder(table& config, int32_t filename = 0, int32_t binary = 5)
      : config_(config), filename_(filename), binary_(binary) {}

  // The first live record whose FILENAME equals `name` ignoring case, read
  // into a buffer of the table's record length; the failure "Не найдена
  // запись" when there is none. A record that cannot be read ends the scan:
  // what failed is added to `met`, and the record is not found.
  result<std::vector<uint8_t>> find(const std::u16string& name, failures& met) {
    std::vector<uint8_t> record(static_cast<size_t>(config_.record_length()));
    field* filename = config_.field_by_number(filename_).value();
    const auto known = std::find_if(seen_.begin(), seen_.end(),
                                    [&](const auto& seen) { return equal_ignore_case(seen.first, name); });
    const uint32_t count = known != seen_.end() ? 0 : config_.record_count();
    if (known != seen_.end() && config_.read_record(known->second, record.data(), met) != nullptr) return record;
    for (; next_ < count; ++next_) {
      if (config_.read_record(next_, record.data(), met) == nullptr) break;
      if (record[0] != 0) continue;  // deleted
      seen_.emplace_back(filename->value_presentation(record), next_);
      if (equal_ignore_case(seen_.back().first, name)) {
        ++next_;
        return record;
      }
    }
    return failure(u"Не найдена запись " + name + place().in_words());
  }

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                      MessageRegistrator& registrator) override {
    failures lookup;
    result<std::vector<uint8_t>> record = find(name, lookup);
    report_failures(registrator, lookup);
    if (!record) {
      report_failure(registrator, record.error());
      return std::nullopt;
    }
    const std::optional<blob_location> blob = blob_of(*record);
    record = std::vector<uint8_t>{};
    // A NULL BINARYDATA is no blob: the record stores no bytes.
    if (!blob) return std::span<const uint8_t>();
    failures blob_read;
    config_.read_blob(scratch, blob->first_block, blob->length, blob_target::emptied, blob_read);
    report_failures(registrator, blob_read);
    memory_reservation held;  // for the bytes read: the length the record claims is not trusted
    held.grow_to(scratch.bytes().size());
    scratch.hold(std::move(held));
    return std::span<const uint8_t>(scratch.bytes());
  }
  // Looks the record up quietly: what the lookup met is dropped.
  bool holds(const std::u16string& name, memory_stream&) override {
    failures dropped;
    return find(name, dropped).has_value();
  }
  record_place place() const override { return {record_place::holder::table, config_.name()}; }

  // Where the blob of the field BINARYDATA in `record` lies; nothing when
  // the value is NULL or the record too short to hold it.
  std::optional<blob_location> blob_of(std::span<const uint8_t> record) const {
    const result<field*> binary = config_.field_by_number(binary_);
    return binary ? (*binary)->blob_of(record) : std::nullopt;
  }

 private:
  table& config_;
  int32_t filename_;
  int32_t binary_;
  std::vector<std::pair<std::u16string, uint32_t>> seen_;  // live records read so far: name, number
  uint32_t next_ = 0;                                       // the first record not read yet
};

// The number of the field named `name` in `t`, or -1.
int32_t field_number(const table& t, std::u16string_view name) {
  for (int32_t i = 0; i < t.field_count(); ++i)
    if (field_name_matches(t.field_by_number(i).value()->name(), name)) return i;
  return -1;
}

// "YYYY-MM-DDThh:mm:ss" of a DT value's seven packed-decimal bytes.
std::u16string iso_datetime(const uint8_t* p) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  const auto two = [&](uint8_t b) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  };
  two(p[0]);
  two(p[1]);
  text += u'-';
  two(p[2]);
  text += u'-';
  two(p[3]);
  text += u'T';
  two(p[4]);
  text += u':';
  two(p[5]);
  text += u':';
  two(p[6]);
  return text;
}

// Calls `visit` with each live record of `t` in order, read a piece of many
// records at a time rather than one by one. Stops at a record that cannot be
// read, adding why to `met`.
template <class Visit>
void for_each_live_record(table& t, failures& met, Visit visit) {
  constexpr uint64_t kPieceBytes = uint64_t{1} << 20;
  const uint64_t length = static_cast<uint64_t>(t.record_length());
  if (length == 0 || t.data_object() == nullptr) return;
  const uint64_t per_piece = std::max<uint64_t>(1, kPieceBytes / length);
  std::vector<uint8_t> piece;
  for (uint64_t first = 0; first < t.record_count(); first += per_piece) {
    const uint64_t count = std::min<uint64_t>(per_piece, t.record_count() - first);
    piece.resize(static_cast<size_t>(count * length));
    if (t.data_object()->read_data(piece.data(), first * length, count * length, met) == nullptr) return;
    for (uint64_t i = 0; i < count; ++i) {
      const std::span<const uint8_t> record(piece.data() + i * length, static_cast<size_t>(length));
      if (record[0] == 0) visit(record);  // byte 0 marks a deleted record
    }
  }
}

// The tables of a file database besides CONFIG, opened with it.
class database_tables : public base_tables {
 public:
  explicit database_tables(T_1CD& database) : database_(database) {}

  // Fetches the blobs of the rows and records expected, of every table
  // together (see v8object::fetch_blob_chains); reports nothing: what the
  // lookups meet is dropped, and the reads themselves report what fails.
  void expect(std::span<const expected_reads> reads) override {
    failures dropped;
    std::vector<std::vector<uint32_t>> first_blocks;
    first_blocks.reserve(reads.size());  // the chains below are views of its elements
    std::vector<blob_chains> files;
    for (const expected_reads& read : reads) {
      table* t = database_.table_named(read.table);
      if (t == nullptr || t->blob_object() == nullptr) continue;
      std::vector<uint32_t>& blocks = first_blocks.emplace_back();
      if (!read.records.empty()) {
        record_finder* finder = finder_for(read.table);
        for (const std::u16string& name : read.records) {
          if (finder == nullptr) continue;
          const result<std::vector<uint8_t>> record = finder->find(name, dropped);
          if (!record) continue;
          if (const std::optional<blob_location> blob = finder->blob_of(*record); blob && blob->length != 0) {
            blocks.push_back(blob->first_block);
          }
        }
      }
      std::vector<field*> blob_fields;
      for (std::u16string_view name : read.fields) {
        const int32_t number = field_number(*t, name);
        field* f = number < 0 ? nullptr : t->field_by_number(number).value();
        if (f != nullptr && f->holds_blobs()) blob_fields.push_back(f);
      }
      if (!blob_fields.empty()) {
        for_each_live_record(*t, dropped, [&](std::span<const uint8_t> record) {
          for (field* f : blob_fields) {
            if (const std::optional<blob_location> blob = f->blob_of(record); blob && blob->length != 0) {
              blocks.push_back(blob->first_block);
            }
          }
        });
      }
      files.push_back({t->blob_object(), blocks});
    }
    v8object::fetch_blob_chains(files);
  }

  record_source* records(std::u16string_view name, MessageRegistrator&) override { return finder_for(name); }

  records_summary summarize(std::u16string_view name, MessageRegistrator& registrator) override {
    records_summary summary;
    table* t = database_.table_named(name);
    if (t == nullptr) return summary;
    const int32_t modified = field_number(*t, u"MODIFIED");
    field* when = modified >= 0 ? t->field_by_number(modified).value() : nullptr;
    failures met;
    for_each_live_record(*t, met, [&](std::span<const uint8_t> record) {
      ++summary.live;
      if (when == nullptr || when->type() != type_datetime) return;
      const std::span<const uint8_t> value = when->value_bytes(record);
      if (value.size() < 7) return;  // NULL, or a record too short
      std::u16string text = iso_datetime(value.data());
      if (!summary.latest_modified || text > *summary.latest_modified) summary.latest_modified = std::move(text);
    });
    report_failures(registrator, met);
    return summary;
  }

  std::optional<std::vector<table_row>> rows(std::u16string_view name, std::span<const std::u16string_view> fields,
                                             MessageRegistrator& registrator) override {
    table* t = database_.table_named(name);
    if (t == nullptr) return std::nullopt;
    std::vector<int32_t> numbers;
    for (std::u16string_view f : fields) numbers.push_back(field_number(*t, f));
    std::vector<table_row> rows;
    failures unread;
    for_each_live_record(*t, unread, [&](std::span<const uint8_t> record) {
      table_row& row = rows.emplace_back(fields.size());
      for (size_t k = 0; k < numbers.size(); ++k) {
        if (numbers[k] < 0) continue;
        field* f = t->field_by_number(numbers[k]).value();
        row_value& value = row[k];
        if (f->is_null(record)) continue;
        value.present = true;
        if (f->holds_blobs()) {
          const std::optional<blob_location> blob = f->blob_of(record);
          if (!blob) continue;
          memory_stream content;
          failures met;
          t->read_blob(content, blob->first_block, blob->length, blob_target::emptied, met);
          report_failures(registrator, met);
          value.bytes = content.release();
          if (f->type() != type_image) value.text = utf16le_to_utf16(value.bytes.data(), value.bytes.size() / 2 * 2);
        } else {
          value.text = f->value_presentation(record);
        }
      }
    });
    report_failures(registrator, unread);
    return rows;
  }

 private:
  // The finder of the records of table `name`, kept; null when it has none.
  record_finder* finder_for(std::u16string_view name) {
    for (auto& [kept_name, finder] : finders_)
      if (kept_name == name) return finder.get();
    table* t = database_.table_named(name);
    const int32_t filename = t == nullptr ? -1 : field_number(*t, u"FILENAME");
    const int32_t binary = t == nullptr ? -1 : field_number(*t, u"BINARYDATA");
    std::unique_ptr<record_finder> finder;
    if (filename >= 0 && binary >= 0) finder = std::make_unique<record_finder>(*t, filename, binary);
    finders_.emplace_back(std::u16string(name), std::move(finder));
    return finders_.back().second.get();
  }

  T_1CD& database_;
  std::vector<std::pair<std::u16string, std::unique_ptr<record_finder>>> finders_;
};

}  // namespace

void report_database_failures(MessageRegistrator& registrator, const weighed_failures& met) {
  for (const weighed_failure& one : met.all()) {
    report_failure(registrator, one.met, one.weight == failure_weight::deciding ? Error : Warning);
  }
}

std::unique_ptr<base_tables> database_base_tables(T_1CD& database) { return std::make_unique<database_tables>(database); }

std::unique_ptr<tree> load_record_tree(table& config, const std::u16string& name, MessageRegistrator& registrator) {
  record_finder records(config);
  return load_record_tree(records, name, registrator);
}

std::unique_ptr<v8catalog> load_record_catalog(table& config, const std::u16string& name,
                                               MessageRegistrator& registrator) {
  record_finder records(config);
  return load_record_catalog(records, name, registrator);
}

namespace {

// The database's CONFIG table when it is open, has one and its fields are
// those of a configuration; null otherwise, after reporting what is wrong
// with the fields.
table* checked_config(T_1CD& database, MessageRegistrator& registrator) {
  if (!database.is_open() || database.table_config == nullptr) return nullptr;
  table& config = *database.table_config;
  const int32_t fields = config.field_count();
  if (fields < 6) {
    registrator.AddError(u"В таблице CONFIG меньше 6 полей", u"Кол-во полей", decimal_text(int64_t{fields}));
    return nullptr;
  }
  if (fields > 7) {
    registrator.AddError(u"В таблице CONFIG больше 7 полей", u"Кол-во полей", decimal_text(int64_t{fields}));
    return nullptr;
  }
  for (int32_t i = 0; i < 6; ++i) {
    const std::u16string& actual = config.field_by_number(i).value()->name();
    if (!equal_ignore_case(actual, kRequiredFields[i])) {
      registrator.AddError(kWrongFieldReports[i], u"Поле", actual);
      return nullptr;
    }
  }
  return &config;
}

}  // namespace

configuration_identity identify_database_file(T_1CD& database, MessageRegistrator& registrator) {
  table* config = checked_config(database, registrator);
  if (config == nullptr) return {};
  record_finder records(*config);
  return identify_records(records, registrator);
}

configuration_identity identify_database_base(T_1CD& database, MessageRegistrator& registrator,
                                              base_inventory& inventory) {
  table* config = checked_config(database, registrator);
  if (config == nullptr) return {};
  record_finder records(*config);
  database_tables tables(database);
  return identify_base(records, tables, registrator, inventory);
}

void identify_database_at(const std::u16string& path, MessageRegistrator& registrator, identify_options options,
                          identification& found) {
  const bool inventory = options.inventory == inventory_reading::read;
  std::vector<std::u16string> wanted = {u"CONFIG"};
  std::vector<std::u16string> read_whole;
  if (inventory) {
    // Every record of these is read, but CONFIGCAS's only for an extension.
    read_whole = {u"CONFIGSAVE", u"PARAMS", u"_EXTENSIONSINFO", u"IBVERSION", u"V8USERS"};
    wanted.insert(wanted.end(), read_whole.begin(), read_whole.end());
    wanted.push_back(u"CONFIGCAS");
  }
  database_options opening;
  opening.open_failure =
      options.mode == open_mode::read_only ? open_failure_text::with_reason : open_failure_text::presumed_held;
  opening.wanted = std::move(wanted);
  opening.read_whole = std::move(read_whole);
  opening.progress = [&registrator](const std::u16string& text) { registrator.ReportStatus(text); };
  T_1CD database(path, std::move(opening));
  report_database_failures(registrator, database.opening_failures());
  found.layout = utf16_to_utf8(database.version_text);
  if (database.is_open()) found.page_size = database.page_size;
  if (!inventory || !database.is_open() || database.table_config == nullptr) {
    found.take_identity(identify_database_file(database, registrator));
    return;
  }
  base_inventory held;
  found.take_identity(identify_database_base(database, registrator, held));
  found.inventory = std::move(held);
}

}  // namespace idscout
