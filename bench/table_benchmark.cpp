// Opens a database whose root lists 10,000 table descriptions (one of them
// CONFIG) and compares the time with parsing the same descriptions alone: the
// catalogue should cost about one bracket parse per description.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "platform/text.h"
#include "support/table_builder.h"
#include "support/tool_runner.h"
#include "tree/parser.h"

namespace {

using idscout::T_1CD;
using idscout::testing::description_model;
using idscout::testing::field_model;

// Counts CONFIG as well: descriptions() makes 9,999 texts and database_for adds the last one. It
// is also the divisor of the per-description time.
constexpr int kDescriptions = 10000;

std::u16string number(int n) { return idscout::ascii_to_utf16(std::to_string(n)); }

// A description shaped like the platform's tables of documents and catalogs:
// an ID, a version, a handful of typed fields and two indexes.
std::u16string other_description(int n) {
  description_model d;
  d.name = u"_DOCUMENT" + number(n);
  // The two numbered fields take n and n + 1, so their names differ within one table: for n = 7
  // they are _FLD7 and _FLD8.
  d.fields = {{u"_IDRREF", u"B", false, 16, 0, true},      {u"_VERSION", u"RV", false, 0, 0, true},
              {u"_MARKED", u"L", false, 0, 0, true},       {u"_DATE_TIME", u"DT", false, 0, 0, true},
              {u"_NUMBER", u"NVC", false, 11, 0, false},   {u"_POSTED", u"L", false, 0, 0, true},
              {u"_FLD" + number(n), u"N", true, 15, 2, true}, {u"_FLD" + number(n + 1), u"NT", true, 0, 0, true}};
  d.indexes = {{u"_DOCUMENT" + number(n) + u"_BYID", 1, {{u"_IDRREF", 16}}},
               {u"_DOCUMENT" + number(n) + u"_BYDATE", 0, {{u"_DATE_TIME", 0}, {u"_IDRREF", 16}}}};
  d.recordlock = true;
  // Derived from n so that the texts differ: n = 5 gives 105, 205 and 305.
  d.data_object = 100 + static_cast<uint32_t>(n);
  d.blob_object = 200 + static_cast<uint32_t>(n);
  d.index_object = 300 + static_cast<uint32_t>(n);
  return d.text();
}

// Built on the first call and shared by both benchmarks, so that they work on identical texts.
std::vector<std::u16string>& descriptions() {
  static std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> t;
    // Stops at n = 9998, leaving one place for CONFIG.
    for (int i = 0; i + 1 < kDescriptions; ++i) t.push_back(other_description(i));
    return t;
  }();
  return texts;
}

// One generated database per layout, kept for all runs.
struct catalogue_database {
  idscout::testing::temp_dir dir;
  std::u16string path;
};

// The lookup compares the version alone, so each version must be used with a single page size: on
// a hit `page_size` is ignored. The entries are held by pointer, so a returned reference stays
// valid when `made` grows.
const catalogue_database& database_for(idscout::db_ver version, uint32_t page_size) {
  static std::vector<std::pair<int, std::unique_ptr<catalogue_database>>> made;
  for (const auto& [key, db] : made)
    if (key == version) return *db;
  idscout::testing::catalogue_builder builder(version, page_size);
  for (const std::u16string& text : descriptions()) builder.add_description(text);
  // CONFIG's data object is one record long and zero-filled. It has to be added first, because the
  // description below carries its number.
  const uint32_t data = builder.add_object(std::vector<uint8_t>(
      idscout::testing::record_writer(idscout::testing::config_fields()).record_length()));
  builder.add_description(description_model{u"CONFIG", idscout::testing::config_fields(), {}, false, data}.text());
  auto db = std::make_unique<catalogue_database>();
  db->path = idscout::utf8_to_utf16(db->dir.write("catalogue.1cd", builder.bytes()).string());
  made.emplace_back(version, std::move(db));
  return *made.back().second;
}

// The rate is inverted into seconds per description: an iteration of 20 ms shows as 2 µs.
void per_description(benchmark::State& state) {
  state.counters["per_description"] =
      benchmark::Counter(kDescriptions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OpenCatalogue(benchmark::State& state) {
  const auto version = static_cast<idscout::db_ver>(state.range(0));
  // Fetched before the loop, so generating and writing the file is not timed.
  const catalogue_database& db = database_for(version, static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    T_1CD base(db.path);
    // Of all the descriptions listed, just CONFIG may be counted as a table.
    if (base.table_config == nullptr || base.table_count != 1) state.SkipWithError("catalogue not read");
    benchmark::DoNotOptimize(base.table_config);
  }
  per_description(state);
}
// The arguments are the version, then its page size.
BENCHMARK(BM_OpenCatalogue)->Args({idscout::ver8_2_14_0, 4096})->Args({idscout::ver8_3_8_0, 8192})->Unit(benchmark::kMillisecond);

// The floor: the same descriptions parsed into trees, nothing else.
void BM_ParseDescriptionsOnly(benchmark::State& state) {
  const std::vector<std::u16string>& texts = descriptions();
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      // The texts are kept for the next iteration, so the time includes the tree's copy of each,
      // and its destruction too.
      std::unique_ptr<idscout::tree> tree = idscout::parse_bracket_text(text, u"Блок 1").root;
      benchmark::DoNotOptimize(tree.get());
    }
  }
  per_description(state);
}
BENCHMARK(BM_ParseDescriptionsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
