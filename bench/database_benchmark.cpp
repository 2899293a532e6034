// Opens a sparse database of 20 GiB and reads one 10 MiB object scattered over
// it. Reports the bytes the process actually read (rchar of /proc/self/io)
// against the bytes the object needs, and the peak resident memory.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/object.h"
#include "measure.h"
#include "platform/text.h"
#include "support/database_builder.h"
#include "support/tool_runner.h"

namespace {

using namespace idscout::bench;

using idscout::T_1CD;
using idscout::v8object;
using idscout::testing::database_builder;

// The braces widen 20 before the shift, since 20 << 30 (21,474,836,480) does not fit in a 32-bit
// int.
constexpr uint64_t kFileBytes = uint64_t{20} << 30;
// A multiple of every page size registered below, so the page count divides exactly: 2560 pages of
// 4096 bytes, 160 of 65536.
constexpr size_t kObjectBytes = size_t{10} << 20;


// One generated database file, kept for all runs of a layout.
struct sparse_database {
  idscout::testing::temp_dir dir;
  std::u16string path;
  uint32_t object_page = 0;
  uint32_t pages = 0;
};

// Builds the file on the first call for a combination of arguments and returns the same one
// afterwards. keys[i] describes made[i], so both vectors must grow together. The entries are held
// by pointer, so references already returned stay valid when the vector reallocates.
const sparse_database& database_for(idscout::db_ver version, uint32_t page_size, int16_t level) {
  static std::vector<std::unique_ptr<sparse_database>> made;
  static std::vector<std::tuple<int, uint32_t, int16_t>> keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == std::tuple<int, uint32_t, int16_t>(version, page_size, level)) return *made[i];

  auto db = std::make_unique<sparse_database>();
  database_builder builder(version, page_size);
  const uint64_t total_pages = kFileBytes / page_size;
  // The divisor of the gap is larger than this count, which keeps the spread inside the file. With
  // pages of 8192 bytes: 2621440 / (1280 + 1 + 8) gives a gap of 2033, and 1280 such steps end
  // before the last page.
  const uint64_t object_pages = kObjectBytes / page_size;
  // Spread the object's pages evenly over the whole file.
  const uint32_t gap = static_cast<uint32_t>(total_pages / (object_pages + object_pages / 1000 + 8));
  db->object_page = builder.add_object(idscout::testing::patterned_bytes(kObjectBytes), {level, gap});
  // The subtraction is unsigned, so the builder must not have gone past total_pages by now.
  builder.skip_pages(total_pages - builder.page_count());
  std::filesystem::path file = db->dir.path() / "sparse.1cd";
  builder.write_to(file);
  db->path = idscout::utf8_to_utf16(file.string());
  db->pages = builder.page_count();
  keys.emplace_back(version, page_size, level);
  made.push_back(std::move(db));
  return *made.back();
}

void BM_ReadScatteredObject(benchmark::State& state) {
  const auto version = static_cast<idscout::db_ver>(state.range(0));
  const auto page_size = static_cast<uint32_t>(state.range(1));
  const auto level = static_cast<int16_t>(state.range(2));
  const sparse_database& db = database_for(version, page_size, level);
  // Allocated and zero-filled before the baseline is taken, so the baseline already includes these
  // 10 MiB.
  std::vector<uint8_t> content(kObjectBytes);
  uint64_t read_bytes = 0;
  malloc_trim(0);  // give back what generating the file used
  const uint64_t baseline_kib = status_kib("VmRSS");
  reset_peak_memory();  // peak memory from here on
  for (auto _ : state) {
    // Sampled before the database is opened, so the reads made by opening it count too.
    const uint64_t before = bytes_read_so_far();
    T_1CD base(db.path);
    if (!base.is_open() || base.page_count != db.pages) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("the database did not open");
      break;
    }
    idscout::failures met;
    v8object object(&base, db.object_page, met);
    if (object.read_data(content.data(), 0, kObjectBytes, met) == nullptr) {
      state.SkipWithError("the object did not read");
      break;
    }
    benchmark::DoNotOptimize(content.data());
    read_bytes += bytes_read_so_far() - before;
  }
  const double runs = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectBytes));
  state.counters["file_GiB"] = static_cast<double>(kFileBytes >> 30);
  state.counters["bytes_needed"] = static_cast<double>(kObjectBytes);
  state.counters["bytes_read"] = runs ? read_bytes / runs : 0;
  // 1.0 would mean that nothing beyond the object's own bytes was read.
  state.counters["read_ratio"] = runs ? read_bytes / runs / kObjectBytes : 0;
  state.counters["baseline_rss_MiB"] = static_cast<double>(baseline_kib) / 1024;
  // The absolute peak, baseline included; subtract baseline_rss_MiB to get what reading added.
  state.counters["peak_rss_MiB"] = static_cast<double>(status_kib("VmHWM")) / 1024;
}

BENCHMARK(BM_ReadScatteredObject)
    ->ArgNames({"version", "page", "level"})
    ->Args({idscout::ver8_2_14_0, 4096, 0})
    ->Args({idscout::ver8_3_8_0, 8192, 1})
    ->Args({idscout::ver8_3_8_0, 65536, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
