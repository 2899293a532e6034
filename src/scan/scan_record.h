#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/identification.h"
#include "scan/record_change.h"

namespace idscout::scan {

// What became of one file or list entry.
enum class record_status {
  identified,  // the answer was found, even if reports came with it
  failed,      // it was not
  skipped,     // a list entry that is no file base, or a list's own problems
};

// The result of a run for one file, one entry of a list of bases, or one
// thing the run could not take (a folder it cannot read, a path it cannot use).
struct scan_record {
  std::u16string path;  // as the run names it: an argument, or a folder's path joined with a name
  std::optional<std::u16string> list_entry;  // the section of a list of bases it comes from
  std::optional<input_kind> kind;            // empty when no reader was chosen
  record_status status = record_status::failed;
  std::string layout;                 // empty when unknown
  std::optional<uint32_t> page_size;  // a database's
  std::optional<std::u16string> name;
  std::optional<std::u16string> synonym;
  std::optional<std::u16string> version;
  std::optional<std::u16string> vendor;
  std::optional<std::u16string> compatibility_mode;  // "8.3.14"
  std::vector<report> reports;  // in order, the Plain answer line left out
  std::optional<int32_t> purpose;           // a configuration extension's
  std::optional<base_inventory> inventory;  // a database's or a dump's, when it was read
  // A database met in a server's list that is no infobase: no record is written.
  bool omitted = false;
  // Beside an earlier run (--compare); empty without one.
  std::optional<record_change> change;
};

// The record of an identification of `path`: its findings, its status from
// whether the answer was found, its messages without the Plain answer line.
scan_record record_of(std::u16string path, identification found);

// A record with status failed for `path`, holding one Error report.
scan_record failed_record(std::u16string path, std::optional<input_kind> kind, report problem);

// True when the record counts as a success for the exit code: identified or
// skipped, and no Warning or Error among its reports.
bool record_is_clean(const scan_record& record);

}  // namespace idscout::scan
