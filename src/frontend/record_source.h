#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/configuration_identity.h"
#include "messages/message_registrator.h"

namespace idscout {

class memory_stream;
class tree;
class v8catalog;

// Where a configuration's records lie: a table (CONFIG of a file database or
// of a server infobase) or a dump's folder (Config), or several laid over one
// another, the top first. Reports name it from this one value.
class record_place {
 public:
  enum class holder { table, folder };

  record_place(holder kind, std::u16string name) : parts_{{kind, std::move(name)}} {}

  // This place laid over `base`: records are looked for here first.
  record_place over(const record_place& base) const;

  // After a record's name, where it lies: " в таблице CONFIG",
  // " в папке Config", parts joined by " и".
  std::u16string in_words() const;
  // After "из записи metadata", whose it is: " таблицы CONFIG", " папки Config".
  std::u16string of_words() const;
  // The top's own name, which the parser's reports put before ":" and the
  // record's name: "CONFIG".
  const std::u16string& name() const { return parts_.front().name; }

 private:
  struct part {
    holder kind;
    std::u16string name;
  };
  // The parts' names, each after the words for its kind of holder, joined by " и".
  std::u16string words(std::u16string_view before_table, std::u16string_view before_folder) const;

  std::vector<part> parts_;
};

// Records named like files whose contents are stored raw-deflated, as the
// platform keeps a configuration in a database's table CONFIG or in the Config
// folder of a dump. The identification asks them for records by name.
class record_source {
 public:
  virtual ~record_source() = default;

  // The stored (raw-deflated) bytes of the first record whose name equals
  // `name` ignoring case: the source's own bytes where it keeps them, else
  // read into `scratch`; valid while both live. Empty after a report:
  // "Не найдена запись " + name + place().in_words() when there is none, or
  // the reader's own.
  virtual std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                              MessageRegistrator& registrator) = 0;
  // Where the records lie, as reports name it.
  virtual record_place place() const = 0;

  // True when the source holds a record named `name` ignoring case; reports
  // nothing: what looking it up meets is dropped. `scratch` may be used for
  // the lookup's reads.
  virtual bool holds(const std::u16string& name, memory_stream& scratch) = 0;
};

// The records of `top` laid over those of `base`, as a saved configuration
// lies over the one a base runs: each record taken from `top` where it holds
// one, from `base` otherwise. Owns neither; both must outlive it.
class layered_records : public record_source {
 public:
  layered_records(record_source& top, record_source& base) : top_(top), base_(base) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream& scratch,
                                                      MessageRegistrator& registrator) override;
  record_place place() const override { return top_.place().over(base_.place()); }
  bool holds(const std::u16string& name, memory_stream& scratch) override {
    return top_.holds(name, scratch) || base_.holds(name, scratch);
  }

 private:
  record_source& top_;
  record_source& base_;
};

// The text of the record `name`: its stored bytes inflated, or taken as they
// are when they begin with the UTF-8 byte-order mark (a record some sources
// keep uncompressed). False after a report.
bool read_record_content(record_source& records, const std::u16string& name, memory_stream& inflated,
                         MessageRegistrator& registrator);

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
