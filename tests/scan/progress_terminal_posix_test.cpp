// idscout-scan with standard output and standard error on one terminal (a
// pseudo-terminal here): the progress line is drawn, yet every record shows
// on a line of its own, as a terminal draws the bytes, exactly as a run
// without progress writes it; and the line counts what the run holds, files
// with their bytes and server infobases apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"
#include "support/tool_runner_posix.h"

namespace idscout {
namespace {

// The bytes a program writes to a fresh pseudo-terminal as both its
// standard output and standard error, until it ends.
std::string run_on_terminal(const std::vector<std::string>& arguments) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("no pseudo-terminal");
  testing::program_streams streams;
  streams.out = slave;
  streams.err = slave;
  const pid_t pid = testing::start_program(testing::scan_tool_binary().string(), arguments, {}, streams);
  ::close(slave);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  ::close(master);
  testing::wait_program(pid);
  return bytes;
}

// The lines a terminal shows for `bytes`: a carriage return goes back to the
// line's start, a character overwrites the one under it, a line feed ends
// the line; blanks at the ends of lines dropped, so are empty lines.
std::vector<std::string> screen_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::u16string line;
  size_t column = 0;
  const auto end_line = [&] {
    while (!line.empty() && line.back() == u' ') line.pop_back();
    if (!line.empty()) lines.push_back(utf16_to_utf8(line));
    line.clear();
    column = 0;
  };
  for (char16_t c : utf8_to_utf16(bytes)) {
    if (c == u'\r') {
      column = 0;
    } else if (c == u'\n') {
      end_line();
    } else {
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      ++column;
    }
  }
  end_line();
  return lines;
}

TEST(ProgressOnTerminal, EveryRecordStartsALineOfItsOwn) {
  testing::temp_dir dir;
  for (int i = 0; i < 40; ++i) {
    testing::configuration_model model;
    model.version = "1." + std::to_string(i);
    dir.write("f" + std::to_string(100 + i) + ".cf", testing::configuration_file(model));
  }
  const std::string folder = dir.path().string();
  const std::string plain = testing::run_scan_tool({"--no-progress", "-j", "1", folder}).output;
  ASSERT_EQ(testing::output_lines(plain).size(), 40u) << plain;

  const std::string shown = run_on_terminal({"-j", "1", folder});
  EXPECT_NE(shown.find(" files, "), std::string::npos) << "the progress line was not drawn:\n" << shown;
  EXPECT_EQ(screen_lines(shown), testing::output_lines(plain)) << shown;
}

TEST(ProgressOnTerminal, CountsFilesAndServerInfobasesApart) {
  testing::temp_dir dir;
  const std::string a = dir.write("a.cf", testing::configuration_file(testing::configuration_model{})).string();
  const std::string b = dir.write("b.cf", testing::configuration_file(testing::configuration_model{})).string();
  // Addresses of a port where nothing listens: each fails at once, without a server.
  const std::string one = "host=127.0.0.1 port=1 user=scan dbname=first connect_timeout=2";
  const std::string two = "host=127.0.0.1 port=1 user=scan dbname=second connect_timeout=2";
  const struct {
    std::vector<std::string> paths;
    bool files;
    bool infobases;
  } cases[] = {
      {{a, b}, true, false},
      {{one, two}, false, true},
      {{a, one}, true, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"-j", "1"};
    arguments.insert(arguments.end(), c.paths.begin(), c.paths.end());
    const std::string shown = run_on_terminal(arguments);
    EXPECT_EQ(shown.find(" files, ") != std::string::npos, c.files) << shown;
    EXPECT_EQ(shown.find(" infobases, ") != std::string::npos, c.infobases) << shown;
    EXPECT_EQ(screen_lines(shown).size(), 2u) << shown;
  }
}

}  // namespace
}  // namespace idscout
