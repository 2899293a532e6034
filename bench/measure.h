// Process measurements shared by the benchmarks (Linux /proc files).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/messager.h"

namespace idscout::bench {

// The number on the "name: value" line of a /proc file, 0 when absent.
inline uint64_t proc_value(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1));
  }
  return 0;
}

// A line of /proc/self/status in KiB, such as "VmRSS" or "VmHWM".
inline uint64_t status_kib(const std::string& name) { return proc_value("/proc/self/status", name); }

// Bytes the process has read through system calls so far.
inline uint64_t bytes_read_so_far() { return proc_value("/proc/self/io", "rchar"); }

// Starts measuring the peak resident memory (VmHWM) afresh.
inline void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The least time, over five runs, that zlib alone takes to inflate each raw
// deflate stream of `packed` into a buffer of its final size `unpacked_sizes[i]`;
// negative when a stream does not inflate.
inline double zlib_inflate_seconds(const std::vector<std::vector<uint8_t>>& packed,
                                   const std::vector<size_t>& unpacked_sizes) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t n : unpacked_sizes) out.emplace_back(n);
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < packed.size(); ++i) {
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = const_cast<Bytef*>(packed[i].data());
      z.avail_in = static_cast<uInt>(packed[i].size());
      z.next_out = out[i].data();
      z.avail_out = static_cast<uInt>(out[i].size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) best = -1;
      inflateEnd(&z);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// What identifying one file measured over a benchmark's iterations.
struct identification_runs {
  double seconds_per_run = 0;
  double bytes_read_per_run = 0;
  uint64_t baseline_kib = 0;  // resident memory before the first run
};

// Runs `identify(sink)` once per iteration of `state`, each time with a fresh
// sink (UTF-8) installed as the active registrator, timing it and counting the
// bytes read; peak memory counts from the first run. Marks the benchmark as
// failed when a run prints anything but `expected` or reports an error.
template <class Identify>
identification_runs measure_identification(benchmark::State& state, const std::string& expected, Identify identify) {
  malloc_trim(0);
  identification_runs result;
  result.baseline_kib = status_kib("VmRSS");
  reset_peak_memory();
  double seconds = 0;
  uint64_t read_bytes = 0;
  for (auto _ : state) {
    std::ostringstream output;
    Messager sink(output, "UTF-8");
    active_registrator = &sink;
    const uint64_t before = bytes_read_so_far();
    const auto start = std::chrono::steady_clock::now();
    identify(sink);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    read_bytes += bytes_read_so_far() - before;
    active_registrator = nullptr;
    if (output.str() != expected || sink.error_reported) {
      state.SkipWithError(("unexpected output: " + output.str()).c_str());
      break;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  if (runs > 0) {
    result.seconds_per_run = seconds / runs;
    result.bytes_read_per_run = static_cast<double>(read_bytes) / runs;
  }
  return result;
}

}  // namespace idscout::bench
