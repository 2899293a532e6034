// Identifies a generated infobase dump of realistic shape: a Config folder of
// 20,000 records (19,997 object records of about 1.5 KB, "version", "root"
// and a main metadata record of 5 MB, in the byte order of their names, so
// that the metadata record comes before "root"), the other items, then a
// DataBase item of more than 1 GB of inflated rows. The identification
// (bench/dump_reader.cpp: identify_file on the dump, as idscout-scan calls it) and the floor (bench/floor.cpp: the deflate stream
// inflated as far as the folder's end, the tokens walked by their sizes, the
// three records inflated) run as whole processes in turn on the same file:
// wall time of each (medians of five pairs after a warm-up run of each), the
// median of the pairwise ratios, the bytes each read and its peak resident
// memory. Then the reader beside itself reading the configuration alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "measure.h"
#include "support/configuration_fixture.h"
#include "support/dump_builder.h"
#include "support/tool_runner.h"

namespace {

using namespace idscout::bench;

constexpr size_t kRecords = 20000;
constexpr size_t kObjectRecordBytes = 1500;
constexpr size_t kMetadataBytes = size_t{5} << 20;
constexpr uint64_t kRowBytes = uint64_t{1} << 30;

struct generated_dump {
  idscout::testing::temp_dir dir;
  std::filesystem::path path;
  int64_t config_end = 0;  // file offset of the Config folder's end
  uint64_t file_bytes = 0;
};

const generated_dump& dump_file() {
  static std::unique_ptr<generated_dump> made;
  if (made) return *made;
  made = std::make_unique<generated_dump>();
  idscout::testing::configuration_model cfg;
  cfg.object_files = kRecords - 3;
  cfg.object_file_size = kObjectRecordBytes;
  cfg.metadata_size = kMetadataBytes;
  idscout::testing::dump_model model;
  model.config = idscout::testing::dump_records(cfg);
  made->path = made->dir.path() / "1Cv8.dt";
  made->config_end = idscout::testing::write_dump_with_rows(made->path, model, kRowBytes);
  made->file_bytes = std::filesystem::file_size(made->path);
  return *made;
}

void BM_IdentifyDump(benchmark::State& state) {
  const generated_dump& dump = dump_file();
  const std::vector<std::string> reader = {IDSCOUT_DUMP_READER, dump.path.string()};
  const std::vector<std::string> floor = {IDSCOUT_FLOOR, dump.path.string()};
  const std::string answer = "answer=" + idscout::testing::configuration_model().metadata_guid;
  for (auto _ : state) {
    run_process(reader);
    run_process(floor);
    std::vector<double> reader_s, floor_s, ratios, reader_peak, floor_peak;
    double reader_read = 0, floor_read = 0;
    for (int i = 0; i < 5; ++i) {
      const process_run r = run_process(reader);
      const process_run f = run_process(floor);
      if (r.exit_code != 0 || r.output.find("Бухгалтерия предприятия (3.0.150.22)") == std::string::npos) {
        state.SkipWithError(("the reader did not identify the dump: " + r.output).c_str());
        return;
      }
      if (f.exit_code != 0 || f.output.find(answer) == std::string::npos) {
        state.SkipWithError(("the floor did not reach the main metadata: " + f.output).c_str());
        return;
      }
      reader_s.push_back(r.seconds);
      floor_s.push_back(f.seconds);
      ratios.push_back(r.seconds / f.seconds);
      reader_peak.push_back(static_cast<double>(r.peak_kib) / 1024);
      floor_peak.push_back(static_cast<double>(f.peak_kib) / 1024);
      reader_read = floor_figure(r.output, "bytes_read");
      floor_read = floor_figure(f.output, "bytes_read");
    }
    state.counters["reader_process_ms"] = median(reader_s) * 1e3;
    state.counters["floor_process_ms"] = median(floor_s) * 1e3;
    state.counters["ratio_to_floor"] = median(ratios);
    state.counters["reader_bytes_read_MB"] = reader_read / 1e6;
    state.counters["floor_bytes_read_MB"] = floor_read / 1e6;
    state.counters["read_ratio"] = reader_read / floor_read;
    state.counters["reader_peak_MiB"] = median(reader_peak);
    state.counters["floor_peak_MiB"] = median(floor_peak);
  }
  state.counters["file_MB"] = static_cast<double>(dump.file_bytes) / 1e6;
  state.counters["config_end_MB"] = static_cast<double>(dump.config_end) / 1e6;
  state.counters["rows_inflated_GB"] = static_cast<double>(kRowBytes) / 1e9;
}
BENCHMARK(BM_IdentifyDump)->Iterations(1)->Unit(benchmark::kMillisecond);

// What reading the base's contents besides its configuration costs: the
// reader as idscout-scan runs it beside the reader of the configuration alone,
// in turn (medians of five pairs after a warm-up run of each).
void BM_InventoryCost(benchmark::State& state) {
  const generated_dump& dump = dump_file();
  const std::vector<std::string> with = {IDSCOUT_DUMP_READER, dump.path.string()};
  const std::vector<std::string> without = {IDSCOUT_DUMP_READER, "--no-inventory", dump.path.string()};
  for (auto _ : state) {
    run_process(with);
    run_process(without);
    std::vector<double> with_s, without_s, ratios;
    for (int i = 0; i < 5; ++i) {
      const process_run w = run_process(with);
      const process_run o = run_process(without);
      if (w.exit_code != 0 || o.exit_code != 0) {
        state.SkipWithError(("the reader did not identify the dump: " + w.output + o.output).c_str());
        return;
      }
      with_s.push_back(w.seconds);
      without_s.push_back(o.seconds);
      ratios.push_back(w.seconds / o.seconds);
    }
    state.counters["with_inventory_ms"] = median(with_s) * 1e3;
    state.counters["configuration_alone_ms"] = median(without_s) * 1e3;
    state.counters["ratio"] = median(ratios);
  }
}
BENCHMARK(BM_InventoryCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
