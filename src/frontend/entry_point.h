#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "messages/messager.h"

namespace idscout {

// Exit codes of the tool.
constexpr int kExitSuccess = 0;
constexpr int kExitReported = 1;
constexpr int kExitCommandLine = 2;

// Runs the tool on `arguments` (the program's name first) and returns the exit
// code. Every output goes through `sink`, which the caller owns; the sink is
// installed as the active registrator for the run. When the sink's stream
// fails, the run says so on `err` (kOutputFailureText with the reason) and
// ends with kExitReported.
int run_idscout(const std::vector<std::u16string>& arguments, Messager& sink, std::ostream& err);

}  // namespace idscout
