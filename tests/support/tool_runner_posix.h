#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>
#include <vector>

namespace idscout::testing {

// Where the standard output and standard error of a program started by
// start_program go: descriptors of the caller's, given to it as 1 and 2
// (kClosedStream: the program starts with that descriptor closed), and
// whether it starts with SIGPIPE ignored, as under some shells and services.
constexpr int kClosedStream = -1;
struct program_streams {
  int out = kClosedStream;
  int err = kClosedStream;
  bool pipe_signal_ignored = false;
};

// Starts the program at `binary` as run_program does (locale, emulator,
// environment), its streams as `streams` says; returns its process id.
pid_t start_program(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const program_streams& streams);

// Waits for the process and returns its exit code, or 128 + the signal that
// ended it; `peak_resident_bytes`, when given, receives the process's peak
// resident memory.
int wait_program(pid_t pid, int64_t* peak_resident_bytes = nullptr);

}  // namespace idscout::testing
