// The earlier run of --compare, of any content: it is read back or refused
// with a reason, and what is read compares with itself as unchanged, record
// by record, and makes a page, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scan/html_report.h"
#include "scan/scan_comparison.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace idscout::scan;
  const idscout::result<earlier_scan> reading = parse_earlier_scan({reinterpret_cast<const char*>(data), size});
  if (!reading) {
    if (reading.error().text.empty()) std::abort();
    return 0;
  }
  std::vector<scan_record> records = reading->records;
  compare_with_earlier(records, *reading);
  if (records.size() != reading->records.size()) std::abort();
  for (const scan_record& record : records) {
    if (!record.change || record.change->kind != change_kind::unchanged) std::abort();
  }
  report_context context;
  context.earlier_path = u"earlier.jsonl";
  html_report(records, context);
  return 0;
}
