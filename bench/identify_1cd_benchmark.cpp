// Identifies a generated database of realistic shape: a sparse 10 GiB file
// listing 10,000 tables (their descriptions spaced as in a database in use, or
// scattered: layout 1 and 2), whose CONFIG table holds 30,000 records, one of them
// the 5 MB main metadata. In-process, as the tool does, for the time per
// identification and the bytes read (rchar of /proc/self/io); then the tool's
// program and the floor (bench/floor.cpp: what identification cannot avoid,
// pread and zlib alone) as whole processes in turn on the same file, for the
// wall-time ratio tool ÷ floor (median of five pairs) and each one's peak
// resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/identify_database.h"
#include "generated_inputs.h"
#include "messages/messager.h"
#include "measure.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace {

using namespace idscout::bench;

// One generated database per family, kept for all runs.
struct generated_database {
  idscout::testing::temp_dir dir;
  std::u16string path;
  uint64_t used_bytes = 0;  // pages that hold something, before the hole
};

const generated_database& database_for(idscout::db_ver version, uint32_t page_size,
                                       idscout::testing::description_layout layout) {
  static std::map<std::pair<idscout::db_ver, idscout::testing::description_layout>, std::unique_ptr<generated_database>>
      made;
  std::unique_ptr<generated_database>& slot = made[{version, layout}];
  if (slot) return *slot;
  slot = std::make_unique<generated_database>();
  const std::filesystem::path file = slot->dir.path() / "1Cv8.1CD";
  slot->used_bytes = write_benchmark_database(file, version, page_size, layout);
  slot->path = idscout::utf8_to_utf16(file.string());
  return *slot;
}

void BM_IdentifyDatabase(benchmark::State& state) {
  const auto version = static_cast<idscout::db_ver>(state.range(0));
  const generated_database& db = database_for(version, static_cast<uint32_t>(state.range(1)),
                                              static_cast<idscout::testing::description_layout>(state.range(2)));
  const identification_runs runs =
      measure_identification(state, "Бухгалтерия предприятия (3.0.150.22)\n",
                             [&](idscout::Messager& sink) {
                               idscout::identification found;
                               idscout::identify_database_at(db.path, sink, {}, found);
                             });
  report_floor(state, compare_with_floor(idscout::utf16_to_utf8(db.path), "(3.0.150.22)",
                                          idscout::testing::configuration_model().metadata_guid));
  state.counters["file_GiB"] = static_cast<double>(kDatabaseFileBytes >> 30);
  state.counters["used_MB"] = static_cast<double>(db.used_bytes) / 1e6;
  state.counters["bytes_read_MB"] = runs.bytes_read_per_run / 1e6;
}
BENCHMARK(BM_IdentifyDatabase)
    ->ArgNames({"version", "page", "layout"})
    ->Args({idscout::ver8_2_14_0, 4096, 1})
    ->Args({idscout::ver8_2_14_0, 4096, 2})
    ->Args({idscout::ver8_3_8_0, 8192, 1})
    ->Args({idscout::ver8_3_8_0, 8192, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
