// Opens a generated configuration file of 20,000 files (about 50 MB), looks for
// a part that follows the first container, looks up three files and loads and
// parses them, as identifying a configuration does; once for a classic file and
// once for a two-part file of the same size (a small classic stub followed by a
// wide container). Reports the time, the peak resident memory above the
// baseline, and how many contents were inflated. A second benchmark opens
// directories of growing size to show that reading the directory costs time
// linear in its entries.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "container/configuration_part.h"
#include "measure.h"
#include "platform/text.h"
#include "support/bracket_text_builder.h"
#include "support/container_builder.h"
#include "support/tool_runner.h"
#include "tree/file_tree.h"

namespace {

using namespace idscout::bench;

using idscout::testing::container_entry;

constexpr size_t kContentBytes = 2500;

// A configuration file of `count` files of incompressible bytes (stored as
// deflate blocks) plus three bracket-text files, written once per count and
// layout: a classic container, or a small stub followed by a wide container.
const std::u16string& configuration_file(int64_t count, bool two_part = false) {
  struct made_file {
    idscout::testing::temp_dir dir;
    std::u16string path;
  };
  static std::map<std::pair<int64_t, bool>, std::unique_ptr<made_file>> made;
  auto& slot = made[{count, two_part}];
  if (slot) return slot->path;
  slot = std::make_unique<made_file>();
  std::mt19937 random(static_cast<uint32_t>(count));
  std::vector<container_entry> entries;
  entries.reserve(static_cast<size_t>(count) + 3);
  for (int64_t i = 0; i < count; ++i) {
    container_entry e;
    e.name = idscout::ascii_to_utf16("file-" + std::to_string(i));
    std::vector<uint8_t> noise(kContentBytes);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    e.raw_content = idscout::testing::raw_deflate(noise, 0);
    entries.push_back(std::move(e));
  }
  for (const char* name : {"version", "root", "metadata-main"}) {
    std::string text = idscout::utf16_to_utf8(idscout::testing::generate_metadata_text(kContentBytes, 7));
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2),
                   container_entry{idscout::ascii_to_utf16(name), idscout::testing::utf8_with_bom(text)});
  }
  std::vector<uint8_t> bytes =
      two_part ? idscout::testing::two_part_file({{u"version", idscout::testing::utf8_with_bom("{{216,0}}")}}, entries)
               : idscout::testing::container_bytes(entries);
  std::filesystem::path file = slot->dir.write("config.cf", bytes);
  slot->path = idscout::utf8_to_utf16(file.string());
  return slot->path;
}

void BM_IdentifyLikeLookup(benchmark::State& state) {
  const bool two_part = state.range(1) != 0;
  const std::u16string& path = configuration_file(state.range(0), two_part);
  malloc_trim(0);
  const uint64_t baseline_kib = status_kib("VmRSS");
  reset_peak_memory();
  int64_t loaded = 0;
  for (auto _ : state) {
    idscout::v8catalog root(path, idscout::content_coding::deflated);
    // As identification does: only a placeholder part is measured for its end.
    std::unique_ptr<idscout::v8catalog> part = two_part ? idscout::open_configuration_part(root) : nullptr;
    idscout::v8catalog& catalog = part ? *part : root;
    for (const char16_t* name : {u"version", u"root", u"metadata-main"}) {
      idscout::v8file* file = catalog.find_file(name);
      std::unique_ptr<idscout::tree> parsed = idscout::load_file_tree(*file).root;
      benchmark::DoNotOptimize(parsed.get());
    }
    loaded = 0;
    for (idscout::v8file* f = catalog.first_file(); f != nullptr; f = f->next()) loaded += f->loaded() ? 1 : 0;
  }
  state.counters["files"] = static_cast<double>(state.range(0) + 3);
  state.counters["contents_inflated"] = static_cast<double>(loaded);
  state.counters["peak_rss_above_baseline_KiB"] = static_cast<double>(status_kib("VmHWM") - baseline_kib);
}
BENCHMARK(BM_IdentifyLikeLookup)
    ->ArgNames({"files", "two_part"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_OpenDirectory(benchmark::State& state) {
  const std::u16string& path = configuration_file(state.range(0));
  for (auto _ : state) {
    idscout::v8catalog catalog(path, idscout::content_coding::deflated);
    benchmark::DoNotOptimize(catalog.first_file());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenDirectory)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
