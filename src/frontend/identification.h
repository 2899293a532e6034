#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/base_inventory.h"
#include "frontend/configuration_identity.h"
#include "messages/message_registrator.h"

namespace idscout {

// What a file is taken for: the reader that identifies it.
enum class input_kind {
  database,                 // a file database (*.1cd)
  configuration_file,       // a configuration file (*.cf)
  configuration_extension,  // a configuration extension (*.cfe)
  external_data_processor,  // an external data processor (*.epf)
  external_report,          // an external report (*.erf)
  infobase_dump,            // an infobase dump (*.dt)
  server_infobase,          // an infobase in a database of a DBMS server (store_driver)
};

// True for the kinds whose object has a version, a vendor and a compatibility
// mode: all but external data processors and reports.
bool has_version(input_kind kind);

// One parameter of a report: the parts of its line "name = value", split at the
// first " = ", so that name + " = " + value gives the line back.
struct report_parameter {
  std::u16string name;
  std::u16string value;

  bool operator==(const report_parameter&) const = default;
};

// One message of an identification, in the order it was made.
struct report {
  MessageKind kind;
  std::u16string text;
  std::vector<report_parameter> parameters;

  bool operator==(const report&) const = default;
};

// Keeps every message given to it in `messages` (not owned), each parameter
// line split into its name and value.
class report_collector : public MessageRegistrator {
 public:
  explicit report_collector(std::vector<report>& messages);
  report_collector(const report_collector&) = delete;
  report_collector& operator=(const report_collector&) = delete;

  void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) override;
  void ReportStatus(const std::u16string&) override {}

 private:
  std::vector<report>& messages_;
};

// What identifying one file found.
struct identification {
  input_kind kind = input_kind::configuration_file;
  // A database: the format version of its header ("8.3.8.0"), even when the
  // reader does not support it. A container: "classic", "two-part" or "wide".
  // A dump: its header's digit, "3" or "2". Empty when the file was not read that far.
  std::string layout;
  std::optional<uint32_t> page_size;  // a database that was opened: its page size
  // The object's name (from its properties), its synonym (the answer's text:
  // the Russian synonym, else the first, else the name), its version, its
  // vendor and its compatibility mode ("8.3.14"), each when the metadata held
  // it (the last three only for kinds that have them).
  std::optional<std::u16string> name;
  std::optional<std::u16string> synonym;
  std::optional<std::u16string> version;
  std::optional<std::u16string> vendor;
  std::optional<std::u16string> compatibility_mode;
  // Every message in order, the Plain answer line included.
  std::vector<report> messages;
  // A configuration extension's purpose ([44] of its properties), when it has one.
  std::optional<int32_t> purpose;
  // What a database or a dump holds besides its configuration, when it was
  // asked for and the base was read that far.
  std::optional<base_inventory> inventory;
  // A server database that was read and found to be no infobase.
  bool not_infobase = false;

  // True when the answer was found: name and synonym present, and the version
  // for kinds that have one.
  bool identified() const;
  // Takes over what the main metadata held.
  void take_identity(configuration_identity identity);
  // True when a Warning or an Error is among the messages.
  bool error_reported() const;

  // Equal in every field and message.
  bool operator==(const identification&) const = default;
};

// How the file is opened. `tool`: as idscout opens it (a database read-only and
// shared; a configuration file read-write without sharing, read-only when it
// cannot be written, created as an empty container when missing, contents
// recorded as not yet stored written back on close). `read_only`: every file
// opened for reading only and shared with other programs; nothing is created
// or written, and a file that cannot be opened is reported with its reason.
enum class open_mode { tool, read_only };

// Whether a database or a dump is also read for what it holds besides its
// configuration (identification::inventory), or for its configuration alone.
enum class inventory_reading { skipped, read };

// How an identification goes: how the file is opened and what is read.
struct identify_options {
  open_mode mode = open_mode::tool;
  inventory_reading inventory = inventory_reading::skipped;
};

// Identifies the file at `path` as a `kind`. Never throws for bad input:
// whatever a reader raises (a fault, a lack of memory, any std::exception)
// becomes the report "Ошибка чтения файла" (parameters "Файл" and
// "Причина"), a dump's defect its own report, after the reports made before
// it (see guard_identification), as idscout prints them. Thread-safe: several calls may run at once on any threads, each
// reporting only into its own result; every object it makes is its own.
// `options` say how the file is opened and whether a database or a dump is
// also read for what it holds besides its configuration.
identification identify_file(const std::u16string& path, input_kind kind, identify_options options);

// Hands every message of `messages` to `registrator` in order, each parameter
// joined back into its line "name = value", as the readers made it.
void replay_reports(const std::vector<report>& messages, MessageRegistrator& registrator);

}  // namespace idscout
