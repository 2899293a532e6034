/*
 * Builds scan records from an identification or from a single problem, and judges whether a record
 * counts as a success. Both builders take their arguments by value and move the contents into the
 * record.
 */
#include "scan/scan_record.h"

namespace idscout::scan {

scan_record record_of(std::u16string path, identification found) {
  scan_record record;
  record.path = std::move(path);
  record.kind = found.kind;
  // Settled while `found` is still whole; the moves below take its texts away.
  record.status = found.identified() ? record_status::identified : record_status::failed;
  record.layout = std::move(found.layout);
  record.page_size = found.page_size;
  record.name = std::move(found.name);
  record.synonym = std::move(found.synonym);
  record.version = std::move(found.version);
  record.vendor = std::move(found.vendor);
  record.compatibility_mode = std::move(found.compatibility_mode);
  record.purpose = found.purpose;
  record.inventory = std::move(found.inventory);
  for (report& message : found.messages) {
    if (message.kind != Plain) record.reports.push_back(std::move(message));
  }
  return record;
}

// The status is not set here: failed is the default of scan_record.
scan_record failed_record(std::u16string path, std::optional<input_kind> kind, report problem) {
  scan_record record;
  record.path = std::move(path);
  record.kind = kind;
  record.reports.push_back(std::move(problem));
  return record;
}

// A failed record is not clean even without reports. Info, Hint and Wait messages do no harm.
bool record_is_clean(const scan_record& record) {
  if (record.status == record_status::failed) return false;
  for (const report& message : record.reports) {
    if (message.kind == Warning || message.kind == Error) return false;
  }
  return true;
}

}  // namespace idscout::scan
