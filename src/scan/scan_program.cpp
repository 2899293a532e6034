#include "scan/scan_program.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

#include "platform/host_name.h"
#include "platform/text.h"
#include "platform/visible_text.h"
#include "scan/html_report.h"
#include "scan/ordered_runner.h"
#include "scan/path_walker.h"
#include "scan/progress_line.h"
#include "scan/record_format.h"
#include "scan/scan_comparison.h"
#include "server/server_address.h"

namespace idscout::scan {

namespace {

// Records submitted and not yet written, per job: enough to keep every thread
// busy while the oldest file is still being read.
constexpr size_t kRecordsPerJob = 4;
// Files identified at once by default. On a file server a job mostly waits on
// round trips, not on a processor, so four jobs a processor keep both the
// processors and the wire busy; at most 16, since each job may hold a large
// file's contents.
constexpr unsigned kJobsPerProcessor = 4;
constexpr unsigned kMostDefaultJobs = 16;

struct scan_options {
  std::vector<std::u16string> paths;
  output_format format = output_format::text;
  size_t jobs = 1;
  bool progress = true;
  std::optional<std::u16string> compare;  // the earlier run's JSON Lines output
};

// Writes records in one format, and remembers whether every one was clean.
class record_writer {
 public:
  record_writer(std::ostream& out, output_format format) : out_(out), format_(format) {
    if (format_ == output_format::tsv) out_ << tsv_header();
  }

  void write(const scan_record& record) {
    if (record.omitted) return;
    if (!record.change || record.change->kind != change_kind::gone) clean_ = clean_ && record_is_clean(record);
    switch (format_) {
      case output_format::html: break;  // written whole by html_report
      case output_format::text: out_ << utf16_to_charset(text_line(record), console_charset()) << '\n'; break;
      case output_format::tsv: out_ << tsv_row(record); break;
      case output_format::json: out_ << json_line(record); break;
    }
    out_.flush();
  }

  bool clean() const { return clean_; }

 private:
  std::ostream& out_;
  output_format format_;
  bool clean_ = true;
};

// Parses the command line into `options`; returns an exit code when the run
// ends there (help, version, a wrong command line).
std::optional<int> parse_command_line(const std::vector<std::u16string>& arguments, scan_options& options,
                                      const scan_streams& streams) {
  CLI::App app{
      "Identifies what every 1C:Enterprise 8 file under the given paths holds, in parallel: the configuration "
      "(name, synonym, version, vendor, compatibility mode) of file databases (*.1cd), configuration files (*.cf), "
      "configuration extensions (*.cfe), infobase dumps (*.dt) and infobases on PostgreSQL servers, the name and synonym of external data processors (*.epf) and "
      "reports (*.erf).",
      "idscout-scan"};
  std::vector<std::string> paths;
  app.add_option("PATH", paths,
                 "A file of a kind above, a folder (walked recursively), a list of bases (*.v8i), a cluster "
                 "registry (1CV8Clst.lst), or the address of a PostgreSQL server (postgresql://… or "
                 "host=… dbname=…): with a database named, that infobase; without, every infobase of the server")
      ->required();
  std::string format = "text";
  const std::map<std::string, output_format> formats{
      {"text", output_format::text}, {"tsv", output_format::tsv}, {"json", output_format::json},
      {"html", output_format::html}};
  app.add_option("--format", format, "Output: text (one line per file), tsv (a header, then one row per file), "
                                     "json (JSON Lines, UTF-8) or html (one self-contained report page)")
      ->check(CLI::IsMember({"text", "tsv", "json", "html"}));
  std::string compare;
  CLI::Option* compare_option = app.add_option("--compare", compare,
                 "The JSON Lines output of an earlier run: every record is marked new, changed, unchanged or "
                 "moved beside it, and its records met again nowhere are written after the others as gone");
  size_t jobs = std::clamp(kJobsPerProcessor * std::thread::hardware_concurrency(), 1u, kMostDefaultJobs);
  app.add_option("-j,--jobs", jobs, "Files identified at once (default: four per processor, at most 16)")
      ->check(CLI::Range(1, 1024));
  bool no_progress = false;
  app.add_flag("--no-progress", no_progress, "No progress line on standard error");
  app.set_version_flag("--version", "idscout-scan " IDSCOUT_VERSION, "Print the program's version and exit");

  std::vector<std::string> reversed;
  for (auto it = arguments.rbegin(); it + 1 < arguments.rend(); ++it) reversed.push_back(utf16_to_utf8(*it));
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& failure) {
    std::ostringstream out;
    std::ostringstream err;
    int code = app.exit(failure, out, err);
    streams.out << utf16_to_charset(utf8_to_utf16(out.str()), console_charset());
    streams.err << utf16_to_charset(utf8_to_utf16(err.str()), console_charset());
    return code == 0 ? kScanExitSuccess : kScanExitCommandLine;
  }
  for (const std::string& path : paths) options.paths.push_back(utf8_to_utf16(path));
  options.format = formats.at(format);
  options.jobs = jobs;
  options.progress = !no_progress;
  if (compare_option->count() != 0) options.compare = utf8_to_utf16(compare);
  return std::nullopt;
}

}  // namespace

int run_scan(const std::vector<std::u16string>& arguments, const scan_streams& streams) {
  scan_options options;
  if (std::optional<int> code = parse_command_line(arguments, options, streams)) return *code;

  const int64_t started = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  std::optional<earlier_scan> earlier;
  if (options.compare) {
    earlier_reading reading = read_earlier_scan(*options.compare);
    if (!reading.scan) {
      const std::u16string message =
          u"idscout-scan: --compare " + visible_text(*options.compare) + u": " + visible_text(reading.problem);
      streams.err << utf16_to_charset(message, console_charset()) << '\n';
      return kScanExitCommandLine;
    }
    earlier = std::move(reading.scan);
  }
  report_context context;
  context.scanned_at = started;
  context.host = host_name();
  context.program_version = IDSCOUT_VERSION;
  for (const std::u16string& path : options.paths) {
    context.paths.push_back(is_server_address(path)
                                ? utf8_to_utf16(address_without_password_text(utf16_to_utf8(path)))
                                : path);
  }
  if (earlier) {
    context.earlier_path = *options.compare;
    context.earlier_scanned_at = earlier->scanned_at;
  }
  // The page and the comparison need every record before the first is written.
  const bool held = earlier || options.format == output_format::html;
  std::vector<scan_record> records;

  record_writer writer(streams.out, options.format);
  progress_line progress(streams.err, options.progress && streams.err_is_terminal);
  path_walker walker(std::move(options.paths));
  ordered_runner runner(options.jobs);
  std::deque<uint64_t> sizes;  // of the records pending, oldest first
  const size_t window = options.jobs * kRecordsPerJob;
  const auto write_next = [&](std::chrono::milliseconds wait) {
    if (std::optional<scan_record> record = runner.take(wait)) {
      if (held) {
        if (!record->omitted) records.push_back(std::move(*record));
      } else {
        writer.write(*record);
      }
      progress.done(sizes.front());
      sizes.pop_front();
    }
    progress.draw();
  };

  // A server's list of databases is read on a connection of its own: with
  // every job done first, never more connections are open than jobs.
  walker.set_before_listing([&] {
    while (runner.pending() != 0) write_next(std::chrono::milliseconds(100));
  });
  while (std::optional<scan_item> item = walker.next()) {
    while (runner.pending() >= window) write_next(std::chrono::milliseconds(100));
    progress.found(item->size);
    sizes.push_back(item->size);
    runner.submit([job = std::move(*item)]() mutable { return identify_item(std::move(job)); });
    write_next(std::chrono::milliseconds(0));
  }
  while (runner.pending() != 0) write_next(std::chrono::milliseconds(100));
  progress.finish();
  if (held) {
    if (earlier) compare_with_earlier(records, *earlier);
    for (const scan_record& record : records) writer.write(record);
    if (options.format == output_format::html) {
      streams.out << html_report(records, context);
      streams.out.flush();
    }
  }
  return writer.clean() ? kScanExitSuccess : kScanExitReported;
}

}  // namespace idscout::scan
