// Identifies a generated configuration file of realistic size (20,000 object
// files next to the main metadata, about 50 MB) in-process, as the tool does:
// with the files at the top level (format 216), inside a nested "metadata"
// container of the same size (format 99), and saved in two parts (a classic
// stub followed by a wide container). Reports the time per identification and
// the bytes read in-process; then runs the tool's program and the floor
// (bench/floor.cpp: what identification cannot avoid, pread and zlib alone) as
// whole processes in turn on the same file, for the wall-time ratio tool ÷
// floor (median of five pairs) and each one's peak resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/identify_container.h"
#include "generated_inputs.h"
#include "messages/messager.h"
#include "measure.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace {

using namespace idscout::bench;

enum layout_kind : int64_t { kTopLevel = 0, kNested = 1, kTwoPart = 2 };

// One generated file, kept for all runs of its layout.
struct generated_file {
  idscout::testing::temp_dir dir;
  std::u16string path;
  uint64_t size = 0;
  std::string expected;
};

const generated_file& file_for(layout_kind layout) {
  static std::map<layout_kind, std::unique_ptr<generated_file>> made;
  std::unique_ptr<generated_file>& slot = made[layout];
  if (slot) return *slot;
  slot = std::make_unique<generated_file>();
  {
    const benchmark_layout kinds[] = {benchmark_layout::top_level, benchmark_layout::nested,
                                      benchmark_layout::two_part};
    std::vector<uint8_t> bytes = benchmark_configuration_file(kinds[layout]);
    slot->size = bytes.size();
    slot->path = idscout::utf8_to_utf16(slot->dir.write("1Cv8.cf", bytes).string());
  }
  slot->expected = "Бухгалтерия предприятия (3.0.150.22)\n";
  return *slot;
}

void BM_IdentifyConfigurationFile(benchmark::State& state) {
  const auto layout = static_cast<layout_kind>(state.range(0));
  const generated_file& file = file_for(layout);
  const identification_runs runs = measure_identification(
      state, file.expected, [&](idscout::Messager& sink) {
        idscout::identification found;
        idscout::identify_container_at(file.path, sink, idscout::open_mode::tool, found);
      });
  report_floor(state, compare_with_floor(idscout::utf16_to_utf8(file.path), "(3.0.150.22)",
                                          idscout::testing::configuration_model().metadata_guid));
  state.counters["file_MB"] = static_cast<double>(file.size) / 1e6;
  state.counters["files"] = static_cast<double>(kObjectFiles + 3);
  state.counters["bytes_read_MB"] = runs.bytes_read_per_run / 1e6;
}
BENCHMARK(BM_IdentifyConfigurationFile)
    ->ArgName("layout")
    ->Arg(kTopLevel)
    ->Arg(kNested)
    ->Arg(kTwoPart)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
