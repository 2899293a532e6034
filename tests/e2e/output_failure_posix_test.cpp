// A standard output that cannot be written is an error for both programs, in
// every format: a full file system (a small tmpfs, where the suite may mount
// one), /dev/full, a closed descriptor and a pipe closed by its reader while
// SIGPIPE is ignored. The run stops with one report on standard error naming
// the system's reason and exit code 3 (idscout-scan) or 1 (idscout), and
// what reached the output is the start of what a sound run writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include "support/configuration_fixture.h"
#include "support/tool_runner.h"
#include "support/tool_runner_posix.h"

namespace idscout {
namespace {

namespace fs = std::filesystem;

// Where the program's standard output goes.
enum class target { full_file_system, dev_full, closed, closed_pipe };

struct failure_case {
  const char* label;
  bool scan;           // idscout-scan, else idscout
  const char* format;  // idscout-scan's --format
  target where;
};

void PrintTo(const failure_case& c, std::ostream* out) { *out << c.label; }

// Everything a descriptor gives until its end.
std::string read_all(int descriptor) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

// A tmpfs of 64 KiB mounted on a fresh folder, filled up but for `room`
// bytes (a multiple of its 4 KiB pages); unmounted when destroyed.
class small_file_system {
 public:
  explicit small_file_system(const fs::path& at, uint64_t room) : at_(at) {
    fs::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    if (!mounted_) return;
    struct statvfs space {};
    ::statvfs(at_.c_str(), &space);
    const uint64_t free_bytes = uint64_t{space.f_bavail} * space.f_frsize;
    std::ofstream(at_ / "filler", std::ios::binary) << std::string(free_bytes - room, 'x');
  }
  ~small_file_system() {
    if (mounted_) ::umount(at_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

class OutputFailure : public ::testing::TestWithParam<failure_case> {
 protected:
  void SetUp() override {
    // Enough records that a scan's output passes a page of the small file
    // system in every format; each a few hundred bytes, one file each.
    fs::create_directory(dir_.path() / "bases");
    for (int i = 0; i < 60; ++i) {
      testing::configuration_model model;
      model.version = "1." + std::to_string(i);
      dir_.write("bases/a configuration file with a long name " + std::to_string(100 + i) + ".cf",
                 testing::configuration_file(model));
    }
    one_file_ = dir_.write("one.cf", testing::configuration_file(testing::configuration_model{})).string();
  }

  std::vector<std::string> arguments() const {
    if (!GetParam().scan) return {one_file_};
    return {"--no-progress", "-j", "2", "--format", GetParam().format, (dir_.path() / "bases").string()};
  }
  std::string binary() const {
    return (GetParam().scan ? testing::scan_tool_binary() : testing::tool_binary()).string();
  }

  testing::temp_dir dir_;
  std::string one_file_;
};

TEST_P(OutputFailure, StopsWithOneReportAndItsOwnExitCode) {
  const failure_case& c = GetParam();
  const std::string sound = testing::run_program(binary(), arguments(), {}).output;
  // The full file system leaves a scan one page, which its output passes
  // mid-record, and idscout none.
  const uint64_t room = c.scan ? 4096 : 0;
  ASSERT_GT(sound.size(), room);
  std::optional<small_file_system> disk;
  int out = testing::kClosedStream;
  int expected_error = ENOSPC;
  switch (c.where) {
    case target::full_file_system:
      disk.emplace(dir_.path() / "disk", room);
      if (!disk->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (the suite is not run as root)";
      out = ::open((dir_.path() / "disk" / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      break;
    case target::dev_full:
      out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      break;
    case target::closed:
      expected_error = EBADF;
      break;
    case target::closed_pipe: {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ::close(ends[0]);
      out = ends[1];
      expected_error = EPIPE;
      break;
    }
  }
  if (c.where != target::closed) ASSERT_GE(out, 0);
  int errors[2];
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  testing::program_streams streams;
  streams.out = out;
  streams.err = errors[1];
  streams.pipe_signal_ignored = c.where == target::closed_pipe;
  const pid_t pid = testing::start_program(binary(), arguments(), {}, streams);
  ::close(errors[1]);
  if (out >= 0) ::close(out);
  const std::string err = read_all(errors[0]);
  ::close(errors[0]);
  const int exit_code = testing::wait_program(pid);

  EXPECT_EQ(exit_code, c.scan ? 3 : 1);
  EXPECT_EQ(err, "<Error> Ошибка записи в стандартный вывод\n\tПричина = " +
                     std::generic_category().message(expected_error) + "\n");
  if (c.where == target::full_file_system) {
    const std::vector<uint8_t> written = testing::read_file(dir_.path() / "disk" / "out");
    EXPECT_EQ(written.size(), room);
    EXPECT_EQ(std::string(written.begin(), written.end()), sound.substr(0, written.size()));
  }
}

const failure_case kCases[] = {
    {"idscout_full_file_system", false, "", target::full_file_system},
    {"idscout_dev_full", false, "", target::dev_full},
    {"idscout_closed", false, "", target::closed},
    {"idscout_closed_pipe", false, "", target::closed_pipe},
    {"scan_text_full_file_system", true, "text", target::full_file_system},
    {"scan_text_dev_full", true, "text", target::dev_full},
    {"scan_text_closed", true, "text", target::closed},
    {"scan_text_closed_pipe", true, "text", target::closed_pipe},
    {"scan_tsv_full_file_system", true, "tsv", target::full_file_system},
    {"scan_tsv_dev_full", true, "tsv", target::dev_full},
    {"scan_tsv_closed", true, "tsv", target::closed},
    {"scan_tsv_closed_pipe", true, "tsv", target::closed_pipe},
    {"scan_json_full_file_system", true, "json", target::full_file_system},
    {"scan_json_dev_full", true, "json", target::dev_full},
    {"scan_json_closed", true, "json", target::closed},
    {"scan_json_closed_pipe", true, "json", target::closed_pipe},
};

INSTANTIATE_TEST_SUITE_P(EveryProgramAndFormat, OutputFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<failure_case>& info) { return info.param.label; });

}  // namespace
}  // namespace idscout
