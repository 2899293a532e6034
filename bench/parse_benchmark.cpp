// Parsing speed and memory of bracket text on metadata-like texts of one, ten
// and a hundred million characters. Throughput is counted in bytes of the text
// as stored (UTF-8); memory is the heap growth of one parse, per node.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/arena.h"
#include "platform/mapped_memory.h"
#include "platform/text.h"
#include "support/bracket_text_builder.h"
#include "tree/parser.h"

namespace {

// Heap bytes in use, chunk overhead included, and the blocks mapped straight
// from the system that arenas use (a large tree's), whole; not those kept for
// the next arenas. A parse frees little more than the outgrown buffers of long
// strings, so its growth is close to its peak.
size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + idscout::mapped_memory::bytes_mapped() - idscout::arena::kept_bytes();
}

struct sample_text {
  std::u16string text;
  size_t stored_bytes;  // its size in UTF-8
  size_t nodes;         // nodes of its tree, the root included
};

size_t count_nodes(const idscout::tree& root) {
  size_t count = 0;
  std::vector<const idscout::tree*> pending{&root};
  while (!pending.empty()) {
    const idscout::tree* node = pending.back();
    pending.pop_back();
    ++count;
    for (const idscout::tree* child = node->first_child(); child != nullptr; child = child->next_sibling()) {
      pending.push_back(child);
    }
  }
  return count;
}

// The texts are made once per size and kept for all runs of that size.
const sample_text& text_of(size_t million_characters) {
  static std::map<size_t, sample_text> texts;
  auto found = texts.find(million_characters);
  if (found != texts.end()) return found->second;
  sample_text sample;
  sample.text = idscout::testing::generate_metadata_text(million_characters * 1'000'000, 20240601);
  sample.stored_bytes = idscout::utf16_to_utf8(sample.text).size();
  sample.nodes = count_nodes(*idscout::parse_bracket_text(sample.text, u"bench").root);
  return texts.emplace(million_characters, std::move(sample)).first->second;
}

// The parser takes the text over, as the callers hand it their decoded text:
// each run parses a fresh copy made outside the timing. The heap growth is
// the tree's own; the text it keeps is counted apart ("text bytes/node").
void BM_ParseBracketText(benchmark::State& state) {
  const sample_text& sample = text_of(static_cast<size_t>(state.range(0)));
  size_t growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::u16string text = sample.text;
    size_t before = heap_in_use();
    state.ResumeTiming();
    std::unique_ptr<idscout::tree> root = idscout::parse_bracket_text(std::move(text), u"bench").root;
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    growth = heap_in_use() - before;
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.stored_bytes));
  state.counters["MB"] = static_cast<double>(sample.stored_bytes) / 1e6;
  state.counters["nodes"] = static_cast<double>(sample.nodes);
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(sample.nodes), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/node"] = static_cast<double>(growth) / static_cast<double>(sample.nodes);
  state.counters["text bytes/node"] =
      static_cast<double>(sample.text.size() * sizeof(char16_t)) / static_cast<double>(sample.nodes);
}
BENCHMARK(BM_ParseBracketText)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A caller that keeps its text pays for the tree's copy of it as well.
void BM_ParseKeptText(benchmark::State& state) {
  const sample_text& sample = text_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<idscout::tree> root = idscout::parse_bracket_text(sample.text, u"bench").root;
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.stored_bytes));
}
BENCHMARK(BM_ParseKeptText)->Arg(10)->Unit(benchmark::kMillisecond);

// Destroying the tree of the ten-million-character text. A fixed number of
// runs: each needs a parse outside the timing, far longer than the destruction.
void BM_DestroyTree(benchmark::State& state) {
  const sample_text& sample = text_of(10);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<idscout::tree> root = idscout::parse_bracket_text(sample.text, u"bench").root;
    state.ResumeTiming();
    root.reset();
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(sample.nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DestroyTree)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
