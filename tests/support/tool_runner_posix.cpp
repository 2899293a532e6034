// Starts the tool as a POSIX child process, optionally through an emulator, in a UTF-8 locale.
#include "support/tool_runner_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/environment.h"
#include "support/tool_runner.h"

// POSIX leaves this declaration to the program that uses the variable.
extern char** environ;

namespace idscout::testing {

namespace {

// The tool writes UTF-8 unless a test asks for another locale.
constexpr const char* kToolLocale = "LC_ALL=C.UTF-8";

}  // namespace

std::string console_bytes(std::string_view utf8_text) { return std::string(utf8_text); }

pid_t start_program(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const program_streams& streams) {
  // The strings in `command` own the characters argv points to, so both must outlive the spawn
  // call and `command` must not grow once argv is filled. With an emulator set, the program's path
  // becomes the emulator's first argument.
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
  // The locale goes in ahead of the caller's entries, so an LC_ALL in `environment` comes later in
  // the list and takes its place.
  std::vector<std::string> additions{kToolLocale};
  additions.insert(additions.end(), environment.begin(), environment.end());
  std::vector<std::string> env_storage = merged_environment(inherited, additions, variable_names::exact);
  std::vector<char*> envp;
  for (std::string& part : env_storage) envp.push_back(part.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int targets[] = {streams.out, streams.err};
  for (int descriptor = 1; descriptor <= 2; ++descriptor) {
    const int given = targets[descriptor - 1];
    // A descriptor that is already in place needs no action and is simply inherited. For the
    // others dup2 makes a copy without the close-on-exec flag, which is how a pipe end opened with
    // O_CLOEXEC still reaches the program.
    if (given == kClosedStream) {
      posix_spawn_file_actions_addclose(&actions, descriptor);
    } else if (given != descriptor) {
      posix_spawn_file_actions_adddup2(&actions, given, descriptor);
    }
  }
  // A signal ignored at exec stays ignored in the new program.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // The ignored state has to be set in this process, since the child takes it over at the spawn.
  // The previous action is put back before the result is checked, so a failed start does not leave
  // SIGPIPE ignored here.
  if (streams.pipe_signal_ignored) ::sigaction(SIGPIPE, &ignore, &previous);
  pid_t pid = 0;
  // posix_spawnp looks a name without a slash up in PATH, so the emulator may be given by its bare
  // name. It returns the error number and does not report through errno.
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  if (streams.pipe_signal_ignored) ::sigaction(SIGPIPE, &previous, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + command.front());
  return pid;
}

int wait_program(pid_t pid, int64_t* peak_resident_bytes) {
  int status = 0;
  struct rusage usage {};
  // A signal handled by this process can interrupt the wait, which is then started again.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Linux counts ru_maxrss in kibibytes: 2048 becomes 2097152 bytes.
  if (peak_resident_bytes != nullptr) *peak_resident_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  // A program killed by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

tool_result run_program(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, captured_streams captured) {
  int pipe_fds[2];
  // Close-on-exec keeps the child from holding the original pipe ends. It has just the copies made
  // for its descriptors 1 and 2.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  program_streams streams;
  streams.out = pipe_fds[1];
  // Descriptor 2 lets the program's errors pass through to this process's standard error.
  streams.err = captured == captured_streams::output_and_errors ? pipe_fds[1] : 2;
  pid_t pid = 0;
  try {
    pid = start_program(binary, arguments, environment, streams);
  } catch (...) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw;
  }
  ::close(pipe_fds[1]);
  tool_result result;
  char buffer[4096];
  // The pipe is drained before the wait, because a child with more output than the pipe holds
  // would block in its write and never exit. The read reaches the end only when no write end is
  // open, which is why this process closes its own first.
  for (;;) {
    ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  int64_t peak = 0;
  result.exit_code = wait_program(pid, &peak);
  // Under an emulator the peak measured is the emulator's, not the program's.
  const char* emulator = std::getenv("IDSCOUT_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') result.peak_resident_bytes = peak;
  return result;
}

}  // namespace idscout::testing
