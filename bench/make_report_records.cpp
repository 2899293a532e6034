// Writes the records of a generated fleet of `count` bases, as a scan of it
// would give them, in JSON Lines and as the report page, for
// bench/report_benchmark.sh: 60 configurations at a few versions each, most
// records databases on a file server, every fifth a dump of the base before
// it (the same infobase ID, a version older), one in twenty failed with a
// report, one in ten holding an installed extension.
// Usage: make_report_records <count> <records.jsonl> <report.html>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/text.h"
#include "scan/html_report.h"
#include "scan/record_format.h"

namespace idscout::scan {
namespace {

std::u16string u(const std::string& utf8) { return utf8_to_utf16(utf8); }

std::string infobase_id(size_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08zx-1d5b-4008-8564-%012zx", n, n * 7919);
  return text;
}

scan_record record_number(size_t n) {
  scan_record r;
  const size_t configuration = (n * 37) % 60;
  const bool dump = n % 5 == 4;
  const size_t base = dump ? n - 1 : n;
  r.path = u("\\\\fs01\\bases\\Отдел " + std::to_string(base % 40) + "\\База " + std::to_string(base) +
             (dump ? "\\backup\\1Cv8.dt" : "\\1Cv8.1CD"));
  r.kind = dump ? input_kind::infobase_dump : input_kind::database;
  r.layout = dump ? "3" : "8.3.8.0";
  if (!dump) r.page_size = 8192;
  if (n % 20 == 7) {
    r.reports = {{Error, u"Ошибка формата потока. Неверный размер страницы", {{u"Файл", r.path}, {u"Позиция", u"8192"}}}};
    return r;
  }
  r.status = record_status::identified;
  r.name = u("Конфигурация" + std::to_string(configuration));
  r.synonym = u("Конфигурация предприятия № " + std::to_string(configuration));
  r.version = u("3.0." + std::to_string(140 + (n * 13 + (dump ? 0 : 1)) % 12) + "." + std::to_string(n % 3 * 10));
  r.vendor = u("Фирма \"1С\"");
  r.compatibility_mode = u(n % 2 ? "8.3.14" : "8.3.24");
  r.inventory.emplace();
  r.inventory->platform_required = u"8.3.13";
  r.inventory->users = static_cast<int64_t>(n % 50);
  r.inventory->locale = u"ru_RU";
  r.inventory->infobase_id = u(infobase_id(base));
  if (n % 10 == 3) r.inventory->extensions = {{u"Исправления", u"Исправления ошибок", u"1.0.3", 0, u"8.3.14"}};
  if (dump) r.inventory->platform_required.reset();
  return r;
}

}  // namespace
}  // namespace idscout::scan

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_report_records <count> <records.jsonl> <report.html>\n";
    return 2;
  }
  using namespace idscout::scan;
  std::vector<scan_record> records;
  for (size_t n = 0, count = std::stoul(argv[1]); n < count; ++n) records.push_back(record_number(n));
  std::ofstream jsonl(argv[2], std::ios::binary);
  for (const scan_record& r : records) jsonl << json_line(r);
  report_context context;
  context.scanned_at = 1798761600;
  context.host = u"fs01";
  context.paths = {u"\\\\fs01\\bases"};
  context.program_version = "bench";
  std::ofstream page(argv[3], std::ios::binary);
  page << html_report(records, context);
  return jsonl && page ? 0 : 1;
}
