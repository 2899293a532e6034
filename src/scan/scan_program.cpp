#include "scan/scan_program.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <map>
#include <sstream>
#include <thread>
#include <variant>

#include "messages/messager.h"
#include "platform/descriptor_output.h"
#include "platform/host_name.h"
#include "platform/memory_budget.h"
#include "platform/native_name.h"
#include "platform/text.h"
#include "platform/visible_text.h"
#include "scan/html_report.h"
#include "scan/ordered_runner.h"
#include "scan/path_walker.h"
#include "scan/progress_line.h"
#include "scan/record_format.h"
#include "scan/scan_comparison.h"
#include "server/server_address.h"
#include "server/store_driver.h"

namespace idscout::scan {

namespace {

// Records submitted and not yet written, per job: enough to keep every thread
// busy while the oldest file is still being read.
constexpr size_t kRecordsPerJob = 4;
// Files identified at once by default. On a file server a job mostly waits on
// round trips, not on a processor, so four jobs a processor keep both the
// processors and the wire busy; at most 16, since beyond that the jobs only
// take turns in the memory budget and hold more files and connections open.
constexpr unsigned kJobsPerProcessor = 4;
constexpr unsigned kMostDefaultJobs = 16;

struct scan_options {
  std::vector<std::u16string> paths;
  output_format format = output_format::text;
  size_t jobs = 1;
  uint64_t budget_bytes = memory_budget::kDefaultBytes;
  bool progress = true;
  inventory_reading inventory = inventory_reading::read;
  std::optional<std::u16string> compare;  // the earlier run's JSON Lines output
};

// Writes records in one format, and remembers whether every one was clean
// and whether the stream took each whole.
class record_writer {
 public:
  record_writer(std::ostream& out, output_format format) : out_(out), format_(format) {
    if (format_ == output_format::tsv) put(tsv_header());
  }

  // False once the stream failed; nothing more is written then.
  bool write(const scan_record& record) {
    if (record.omitted) return ok_;
    // A record gone since the earlier run is no trouble of this one.
    if (!record.change || record.change->kind != change_kind::gone) clean_ = clean_ && record_is_clean(record);
    switch (format_) {
      case output_format::html: break;  // the page is written whole, by write_page
      case output_format::text: put(utf16_to_charset(text_line(record), console_charset()) + '\n'); break;
      case output_format::tsv: put(tsv_row(record)); break;
      case output_format::json: put(json_line(record)); break;
    }
    return ok_;
  }

  // Flushes the stream; false when it failed at any time.
  bool finish() {
    if (ok_) ok_ = static_cast<bool>(out_.flush());
    return ok_;
  }

  // Writes the page of the html format; false once the stream failed.
  bool write_page(const std::string& page) {
    put(page);
    return ok_;
  }

  bool clean() const { return clean_; }
  bool ok() const { return ok_; }

 private:
  void put(const std::string& bytes) {
    if (!ok_) return;
    out_ << bytes;
    ok_ = static_cast<bool>(out_.flush());
  }

  std::ostream& out_;
  output_format format_;
  bool clean_ = true;
  bool ok_ = true;
};

// What the item counts as on the progress line.
progress_unit unit_of(const scan_item& item) {
  const bool infobase = item.server || (item.ready && item.ready->kind == input_kind::server_infobase);
  return infobase ? progress_unit::infobase : progress_unit::file;
}

// Ends a run whose output failed: one report on standard error.
int output_failed(const scan_streams& streams) {
  report_output_failure(streams.err, write_failure_reason(streams.out), console_charset());
  return kScanExitOutput;
}

// Ends a run at its command line: writes what the parser gives for
// `stopped` (the help, the version, or the reason the line is wrong, each of
// its lines made visible since it may quote an argument); the exit code.
int parse_ended(const CLI::App& app, const CLI::ParseError& stopped, const scan_streams& streams) {
  std::ostringstream out;
  std::ostringstream err;
  int code = app.exit(stopped, out, err);
  streams.out << utf16_to_charset(utf8_to_utf16(out.str()), console_charset());
  std::u16string reason;
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) reason += visible_text(utf8_to_utf16(line)) + u'\n';
  streams.err << utf16_to_charset(reason, console_charset());
  return code == 0 ? kScanExitSuccess : kScanExitCommandLine;
}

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
  uint64_t budget = memory_budget::kDefaultBytes;
  app.add_option("--memory-budget", budget,
                 "Inflated and read bytes all jobs hold at once, with a unit (K, M, G; at least 16M, default "
                 "1536M); a job waits for its share")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->check(CLI::Range(memory_budget::kLeastBytes, std::numeric_limits<uint64_t>::max()).description(""))
      ->type_name("SIZE");
  bool no_progress = false;
  app.add_flag("--no-progress", no_progress, "No progress line on standard error");
  bool no_inventory = false;
  app.add_flag("--no-inventory", no_inventory,
               "Databases and dumps: the configuration alone, without what the base holds besides it");
  app.set_version_flag("--version", "idscout-scan " IDSCOUT_VERSION, "Print the program's version and exit");

  std::vector<std::string> reversed;
  for (auto it = arguments.rbegin(); it + 1 < arguments.rend(); ++it) reversed.push_back(utf16_to_native_name(*it));
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& failure) {
    return parse_ended(app, failure, streams);
  }
  for (const std::string& path : paths) options.paths.push_back(native_name_to_utf16(path));
  options.format = formats.at(format);
  options.jobs = jobs;
  options.budget_bytes = budget;
  options.progress = !no_progress;
  options.inventory = no_inventory ? inventory_reading::skipped : inventory_reading::read;
  if (compare_option->count() != 0) options.compare = utf8_to_utf16(compare);
  return std::nullopt;
}

// Reads the earlier run --compare names; an exit code when it cannot be
// read (told on `err`).
std::variant<earlier_scan, int> read_compared(const std::u16string& path, const scan_streams& streams) {
  result<earlier_scan> reading = read_earlier_scan(path);
  if (!reading) {
    const std::u16string message =
        u"idscout-scan: --compare " + visible_text(path) + u": " + visible_text(reading.error().text);
    streams.err << utf16_to_charset(message, console_charset()) << '\n';
    return kScanExitCommandLine;
  }
  return std::move(reading).value();
}

// What the report page tells of the run: when, on which host, by which
// program, over which paths (addresses without passwords) and beside which
// earlier run.
report_context context_of(const scan_options& options, const earlier_scan* earlier) {
  report_context context;
  context.scanned_at =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  context.host = host_name();
  context.program_version = IDSCOUT_VERSION;
  for (const std::u16string& path : options.paths) {
    context.paths.push_back(driver_for_address(path) != nullptr
                                ? utf8_to_utf16(address_without_password(utf16_to_utf8(path)))
                                : path);
  }
  if (earlier != nullptr) {
    context.earlier_path = *options.compare;
    context.earlier_scanned_at = earlier->scanned_at;
  }
  return context;
}

// Whether records are written as they come or held until the last: the page
// and the comparison need every record before the first is written.
enum class record_flow { streamed, held };

// The identifications of one run: the walker's items submitted to the jobs,
// at most kRecordsPerJob a job pending, and their records taken in order,
// written as they come or held. Owns its walker, budget and jobs; `writer`
// and `progress` are the caller's.
class scan_pipeline {
 public:
  scan_pipeline(scan_options& options, record_flow flow, record_writer& writer, progress_line& progress,
                const scan_streams& streams)
      : flow_(flow),
        inventory_(options.inventory),
        window_(options.jobs * kRecordsPerJob),
        writer_(writer),
        progress_(progress),
        streams_(streams),
        walker_(std::move(options.paths)),
        budget_(options.budget_bytes),
        runner_(options.jobs, budget_) {}

  // Walks every path and identifies every item; stops early when the output fails.
  void run() {
    // A server's list of databases is read on a connection of its own: with
    // every job done first, never more connections are open than jobs.
    walker_.set_before_listing([this] { drain(); });
    while (writer_.ok()) {
      std::optional<scan_item> item = walker_.next();
      if (!item) break;
      while (writer_.ok() && runner_.pending() >= window_) take_next(std::chrono::milliseconds(100));
      const progress_unit unit = unit_of(*item);
      progress_.found(unit, item->size);
      sizes_.emplace_back(unit, item->size);
      runner_.submit([job = std::move(*item), inventory = inventory_]() mutable {
        return identify_item(std::move(job), inventory);
      });
      take_next(std::chrono::milliseconds(0));
    }
    drain();
    progress_.finish();
  }

  // The records held (record_flow::held), in the order of the walk.
  std::vector<scan_record>& held() { return held_; }
  // Drops the jobs not yet begun, when the output has failed.
  void abandon() { runner_.drop_queued(); }

 private:
  // Takes the oldest record when it is ready within `wait`, writes or holds it.
  void take_next(std::chrono::milliseconds wait) {
    if (std::optional<scan_record> record = runner_.take(wait)) {
      if (flow_ == record_flow::held) {
        if (!record->omitted) held_.push_back(std::move(*record));
      } else {
        if (streams_.same_terminal) progress_.clear();
        writer_.write(*record);
      }
      progress_.done(sizes_.front().first, sizes_.front().second);
      sizes_.pop_front();
    }
    if (writer_.ok()) progress_.draw();
  }
  void drain() {
    while (writer_.ok() && runner_.pending() != 0) take_next(std::chrono::milliseconds(100));
  }

  const record_flow flow_;
  const inventory_reading inventory_;
  const size_t window_;
  record_writer& writer_;
  progress_line& progress_;
  const scan_streams& streams_;
  path_walker walker_;
  memory_budget budget_;
  ordered_runner runner_;
  std::deque<std::pair<progress_unit, uint64_t>> sizes_;  // of the records pending, oldest first
  std::vector<scan_record> held_;
};

}  // namespace

int run_scan(const std::vector<std::u16string>& arguments, const scan_streams& streams) {
  scan_options options;
  if (std::optional<int> code = parse_command_line(arguments, options, streams)) {
    // Help and version are written to the output; a wrong command line is told on `err` alone.
    return *code != kScanExitSuccess || streams.out.flush() ? *code : output_failed(streams);
  }
  std::optional<earlier_scan> earlier;
  if (options.compare) {
    std::variant<earlier_scan, int> compared = read_compared(*options.compare, streams);
    if (const int* code = std::get_if<int>(&compared)) return *code;
    earlier = std::move(std::get<earlier_scan>(compared));
  }
  const report_context context = context_of(options, earlier ? &*earlier : nullptr);
  const bool html = options.format == output_format::html;
  const record_flow flow = earlier || html ? record_flow::held : record_flow::streamed;

  record_writer writer(streams.out, options.format);
  progress_line progress(streams.err, options.progress && streams.err_is_terminal ? progress_display::shown
                                                                                : progress_display::hidden);
  scan_pipeline pipeline(options, flow, writer, progress, streams);
  pipeline.run();
  if (flow == record_flow::held && writer.ok()) {
    std::vector<scan_record>& records = pipeline.held();
    if (earlier) compare_with_earlier(records, *earlier);
    for (const scan_record& record : records) {
      if (!writer.write(record)) break;
    }
    if (html) writer.write_page(html_report(records, context));
  }
  if (!writer.finish()) {
    pipeline.abandon();
    return output_failed(streams);
  }
  return writer.clean() ? kScanExitSuccess : kScanExitReported;
}

}  // namespace idscout::scan
