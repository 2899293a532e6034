// Identifies a generated database of realistic shape: a sparse 10 GiB file
// listing 10,000 tables, whose CONFIG table holds 30,000 records, one of them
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
#include "messages/messager.h"
#include "measure.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace {

using namespace idscout::bench;

using idscout::testing::stored_record;

constexpr uint64_t kFileBytes = uint64_t{10} << 30;
constexpr size_t kTables = 10000;
constexpr size_t kRecords = 30000;
constexpr size_t kMetadataBytes = size_t{5} << 20;
constexpr size_t kObjectRecordBytes = 1500;


// One generated database per family, kept for all runs.
struct generated_database {
  idscout::testing::temp_dir dir;
  std::u16string path;
  uint64_t used_bytes = 0;  // pages that hold something, before the hole
};

const generated_database& database_for(idscout::db_ver version, uint32_t page_size) {
  static std::map<idscout::db_ver, std::unique_ptr<generated_database>> made;
  std::unique_ptr<generated_database>& slot = made[version];
  if (slot) return *slot;
  slot = std::make_unique<generated_database>();

  idscout::testing::configuration_spec cfg;
  cfg.object_files = kRecords - 3;
  cfg.object_file_size = kObjectRecordBytes;
  cfg.metadata_size = kMetadataBytes;
  std::vector<stored_record> records = idscout::testing::configuration_records(cfg);
  // The platform keeps no order: put "root" a third of the way in, the main
  // metadata two thirds in and "version" last, so that each lookup scans.
  std::rotate(records.begin(), records.begin() + 1, records.end());  // version last
  std::rotate(records.begin(), records.begin() + 1, records.begin() + kRecords / 3);
  std::rotate(records.begin(), records.begin() + 1, records.begin() + 2 * kRecords / 3);

  idscout::testing::config_database_spec db;
  db.version = version;
  db.page_size = page_size;
  db.records = std::move(records);
  db.other_tables = kTables - 1;
  idscout::testing::catalogue_builder builder(version, page_size);
  idscout::testing::lay_out_config_database(db, builder);
  // Everything the tables hold comes first; the rest of the 10 GiB is a hole.
  builder.file().header().page_count = static_cast<uint32_t>(kFileBytes / page_size);
  const std::vector<uint8_t> bytes = builder.bytes();
  slot->used_bytes = bytes.size();
  const std::filesystem::path file = slot->dir.write("1Cv8.1CD", bytes);
  std::filesystem::resize_file(file, kFileBytes);
  slot->path = idscout::utf8_to_utf16(file.string());
  return *slot;
}

void BM_IdentifyDatabase(benchmark::State& state) {
  const auto version = static_cast<idscout::db_ver>(state.range(0));
  const generated_database& db = database_for(version, static_cast<uint32_t>(state.range(1)));
  const identification_runs runs =
      measure_identification(state, "Бухгалтерия предприятия (3.0.150.22)\n",
                             [&](idscout::Messager& sink) { idscout::identify_database_at(db.path, sink); });
  report_floor(state, compare_with_floor(idscout::utf16_to_utf8(db.path), "(3.0.150.22)",
                                          idscout::testing::configuration_spec().metadata_guid));
  state.counters["file_GiB"] = static_cast<double>(kFileBytes >> 30);
  state.counters["used_MB"] = static_cast<double>(db.used_bytes) / 1e6;
  state.counters["bytes_read_MB"] = runs.bytes_read_per_run / 1e6;
}
BENCHMARK(BM_IdentifyDatabase)
    ->ArgNames({"version", "page"})
    ->Args({idscout::ver8_2_14_0, 4096})
    ->Args({idscout::ver8_3_8_0, 8192})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
