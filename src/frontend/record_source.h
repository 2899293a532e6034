#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frontend/configuration_identity.h"
#include "messages/message_registrator.h"

namespace idscout {

class memory_stream;
class tree;
class v8catalog;

// Records named like files whose contents are stored raw-deflated, as the
// platform keeps a configuration in a database's table CONFIG or in the Config
// folder of a dump. The identification asks them for records by name.
class record_source {
 public:
  virtual ~record_source() = default;

  // The stored (raw-deflated) bytes of the first record whose name equals
  // `name` ignoring case: the source's own bytes where it keeps them, else
  // read into `scratch`; valid while both live. Empty after a report:
  // "Не найдена запись " + name + where() when there is none, or the reader's own.
  virtual std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                              MessageRegistrator& registrator) = 0;
  // Where the records lie, as reports name it: " в таблице CONFIG".
  virtual std::u16string where() const = 0;
  // The same in the genitive, after the name of a record: " таблицы CONFIG".
  virtual std::u16string of_where() const = 0;
  // The name the parser's reports give the text of a record, before ":" and
  // the record's name: "CONFIG".
  virtual std::u16string label() const = 0;
  // False when `stored` (as read_stored gave it) holds the content itself
  // rather than raw deflate; every record is deflated unless a source says so.
  virtual bool is_deflated(std::span<const uint8_t> /*stored*/) const { return true; }
};

// The tree of the bracket text stored in the record `name`, or null after a
// report. The caller owns the tree.
std::unique_ptr<tree> load_record_tree(record_source& records, const std::u16string& name,
                                       MessageRegistrator& registrator);

// The container stored in the record `name`, opened as a catalog that owns
// the inflated bytes, or null after a report.
std::unique_ptr<v8catalog> load_record_catalog(record_source& records, const std::u16string& name,
                                               MessageRegistrator& registrator);

// Reads the configuration from its records: "version" gives the format
// number; from 100 on "root" names the main metadata record, below it the
// record "metadata" holds a container with "root" and the main metadata file.
// Prints the answer line, or reports the step that failed. Returns what the
// metadata held (empty when it was not reached).
configuration_identity identify_records(record_source& records, MessageRegistrator& registrator);

}  // namespace idscout
