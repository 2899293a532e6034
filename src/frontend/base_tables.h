#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/record_source.h"
#include "messages/message_registrator.h"

namespace idscout {

// One value of a row: absent, or present with its text (texts, numbers in
// decimal, dates) and its bytes (binary values and blobs, as stored).
struct row_value {
  bool present = false;
  std::u16string text;
  std::vector<uint8_t> bytes;
};

// The values of one live row, one per field asked for, in the order asked.
using table_row = std::vector<row_value>;

// The live records of a table of named records, and the latest modification
// time among them ("YYYY-MM-DDThh:mm:ss" as stored; empty when there is none).
struct records_summary {
  uint32_t live = 0;
  std::optional<std::u16string> latest_modified;
};

// The system tables of a base besides CONFIG, as one kind of base keeps them:
// the tables of a file database, the folders and DataBase rows of a dump, the
// tables of a server infobase. Tables are named as a file database names
// them (CONFIGSAVE, CONFIGCAS, PARAMS, _EXTENSIONSINFO, IBVERSION, V8USERS);
// a source maps them to its own. Damage is reported through the registrator
// given; a table the base lacks is reported by no one.
class base_tables {
 public:
  // Reads that will be asked for: the values of `fields` of every live row of
  // `table`, or its records named `records` (none of them not owned).
  struct expected_reads {
    std::u16string_view table;
    std::span<const std::u16string_view> fields;
    std::span<const std::u16string> records;
  };

  virtual ~base_tables() = default;

  // Tells the source, before the calls below, of reads that will follow, so
  // that it can make them together; it changes nothing they give or report,
  // and a source may ignore it.
  virtual void expect(std::span<const expected_reads> reads) { (void)reads; }

  // The records of the table of named records `table` (CONFIGSAVE, CONFIGCAS,
  // PARAMS), owned by this object; null when the base has no such table.
  virtual record_source* records(std::u16string_view table, MessageRegistrator& registrator) = 0;
  // Its live records and their latest modification time (none when absent).
  virtual records_summary summarize(std::u16string_view table, MessageRegistrator& registrator) = 0;
  // The live rows of `table` with the values of `fields`, names compared by
  // field_name_matches; empty when the base has no such table.
  virtual std::optional<std::vector<table_row>> rows(std::u16string_view table,
                                                     std::span<const std::u16string_view> fields,
                                                     MessageRegistrator& registrator) = 0;
  // How many live rows of `table` have a value of `field` that is not empty
  // (the users of V8USERS: the rows with a name); empty when the base has no
  // such table. By default counted over rows(); a source that can count
  // without reading the values says so.
  virtual std::optional<int64_t> count_named(std::u16string_view table, std::u16string_view field,
                                             MessageRegistrator& registrator);
};

// True when two table or field names are the same ignoring case and a leading
// underscore ("_EXTNAME" and "ExtName"), as databases and dumps name them.
bool field_name_matches(std::u16string_view a, std::u16string_view b);

// "YYYY-MM-DDThh:mm:ss" of a dump's time: 1/10000-second ticks since
// 0001-01-01 00:00:00; empty for a negative count.
std::optional<std::u16string> ticks_text(int64_t ticks);

}  // namespace idscout
