// Process measurements shared by the benchmarks (Linux /proc files).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/messager.h"

extern char** environ;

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
    const uint64_t before = bytes_read_so_far();
    const auto start = std::chrono::steady_clock::now();
    identify(sink);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    read_bytes += bytes_read_so_far() - before;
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

// What one whole-process run of a program measured: wall time, the peak
// resident memory of the process (ru_maxrss), its exit code and what it
// printed on standard output.
struct process_run {
  double seconds = 0;
  uint64_t peak_kib = 0;
  int exit_code = -1;
  std::string output;
};

// Runs `argv` as a child process and waits for it. The child's peak counts
// this process's resident memory at the spawn as well (the kernel keeps the
// peak across exec), so that is made as small as it gets first: the heap's
// free memory is given back and this process's own peak is reset.
inline process_run run_process(const std::vector<std::string>& argv) {
  malloc_trim(0);
  reset_peak_memory();
  process_run result;
  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peak_kib = static_cast<uint64_t>(usage.ru_maxrss);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The tool against the floor on one file, as whole processes run in turn
// (tool, floor, tool, floor, ...) after one warm-up run of each: medians of
// `pairs` runs, and the median of the pairwise ratios.
struct floor_comparison {
  double tool_seconds = 0;
  double floor_seconds = 0;
  double ratio = 0;  // median of tool ÷ floor, pair by pair
  double tool_peak_mib = 0;
  double floor_peak_mib = 0;
  double floor_bytes_read = 0;  // as the floor counts them
  double floor_inflated = 0;
  double spawner_mib = 0;  // this process's resident memory, which the peaks cannot go below
  bool ok = false;        // every tool run exited with 0 and printed `answer`
  bool floor_ok = true;   // every floor run reached the main metadata
};

// The number after "name=" in the floor's output line.
inline double floor_figure(const std::string& line, const std::string& name) {
  size_t at = line.find(name + "=");
  return at == std::string::npos ? 0 : std::stod(line.substr(at + name.size() + 1));
}

// `answer` is a part of the tool's answer line; `metadata_guid` the GUID of
// the main metadata, which the floor prints as its answer.
inline floor_comparison compare_with_floor(const std::string& file, const std::string& answer,
                                           const std::string& metadata_guid, int pairs = 5) {
  floor_comparison c;
  const std::vector<std::string> tool = {IDSCOUT_TOOL, file};
  const std::vector<std::string> floor = {IDSCOUT_FLOOR, file};
  run_process(tool);
  run_process(floor);
  std::vector<double> tool_s, floor_s, ratios, tool_peak, floor_peak;
  c.ok = true;
  for (int i = 0; i < pairs; ++i) {
    process_run t = run_process(tool);
    process_run f = run_process(floor);
    if (t.exit_code != 0 || t.output.find(answer) == std::string::npos) c.ok = false;
    if (f.exit_code != 0 || f.output.find("answer=" + metadata_guid) == std::string::npos) c.floor_ok = false;
    tool_s.push_back(t.seconds);
    floor_s.push_back(f.seconds);
    ratios.push_back(t.seconds / f.seconds);
    tool_peak.push_back(static_cast<double>(t.peak_kib) / 1024);
    floor_peak.push_back(static_cast<double>(f.peak_kib) / 1024);
    c.floor_bytes_read = floor_figure(f.output, "bytes_read");
    c.floor_inflated = floor_figure(f.output, "inflated");
  }
  c.spawner_mib = static_cast<double>(status_kib("VmRSS")) / 1024;
  c.tool_seconds = median(tool_s);
  c.floor_seconds = median(floor_s);
  c.ratio = median(ratios);
  c.tool_peak_mib = median(tool_peak);
  c.floor_peak_mib = median(floor_peak);
  return c;
}

// Adds the comparison's figures to the benchmark's counters.
inline void report_floor(benchmark::State& state, const floor_comparison& c) {
  if (!c.ok) state.SkipWithError("the tool's process did not print the expected answer");
  if (!c.floor_ok) state.SkipWithError("the floor did not reach the main metadata");
  state.counters["tool_process_ms"] = c.tool_seconds * 1e3;
  state.counters["floor_process_ms"] = c.floor_seconds * 1e3;
  state.counters["ratio_to_floor"] = c.ratio;
  state.counters["tool_process_peak_MiB"] = c.tool_peak_mib;
  state.counters["floor_process_peak_MiB"] = c.floor_peak_mib;
  state.counters["spawner_rss_MiB"] = c.spawner_mib;
  state.counters["floor_bytes_read_MB"] = c.floor_bytes_read / 1e6;
  state.counters["floor_inflated_MB"] = c.floor_inflated / 1e6;
}

}  // namespace idscout::bench
