// Starts the tool as a POSIX child process, optionally through an emulator, in a UTF-8 locale.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/environment.h"
#include "support/tool_runner.h"

extern char** environ;

namespace idscout::testing {

namespace {

// The tool writes UTF-8 unless a test asks for another locale.
constexpr const char* kToolLocale = "LC_ALL=C.UTF-8";

}  // namespace

std::string console_bytes(std::string_view utf8_text) { return std::string(utf8_text); }

tool_result run_program(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment) {
  std::vector<std::string> command;
  if (const char* emulator = std::getenv("IDSCOUT_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    command.emplace_back(emulator);
  }
  command.emplace_back(binary);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);

  std::vector<std::string> inherited;
  for (char** e = environ; *e != nullptr; ++e) inherited.emplace_back(*e);
  std::vector<std::string> additions{kToolLocale};
  additions.insert(additions.end(), environment.begin(), environment.end());
  std::vector<std::string> env_storage = merged_environment(inherited, additions, false);
  std::vector<char*> envp;
  for (std::string& part : env_storage) envp.push_back(part.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    throw std::runtime_error("cannot start " + command.front());
  }
  tool_result result;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (command.front() == binary) result.peak_resident_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  return result;
}

}  // namespace idscout::testing
