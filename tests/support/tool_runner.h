#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace idscout::testing {

// What one run of the built tool gave.
struct tool_result {
  std::string output;  // standard output, bytes as written
  int exit_code = -1;
  // The child's peak resident memory (ru_maxrss), or -1 where it is not
  // measured (the Windows runner, a run through an emulator).
  int64_t peak_resident_bytes = -1;
};

// The lines of a program's `output`, each without its line feed.
std::vector<std::string> output_lines(const std::string& output);

// Runs the built idscout binary with `arguments` (UTF-8) and the variables of
// `environment` ("NAME=value") set in its environment; returns its standard
// output and exit code. On POSIX systems the tool runs in the C.UTF-8 locale
// unless `environment` sets LC_ALL, and through the command in IDSCOUT_EMULATOR
// when that is set.
tool_result run_tool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// What run_program takes of the program's output: its standard output alone
// (standard error passed through or dropped), or standard error as well, both
// into one text as the program wrote them.
enum class captured_streams { output, output_and_errors };

// The same for the built idscout-scan binary.
tool_result run_scan_tool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                          captured_streams streams = captured_streams::output);

// The same for the program at `binary` (a path in UTF-8); run_tool and
// run_scan_tool name theirs.
tool_result run_program(const std::string& binary, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        captured_streams streams = captured_streams::output);

// The bytes that the tool, started by run_tool in its default locale, prints
// for `utf8_text`: the text itself on POSIX systems, the text in the OEM code
// page on Windows (a character the code page lacks becomes "?").
std::string console_bytes(std::string_view utf8_text);

// A fresh directory under the system's temporary folder, removed with everything
// in it when the object is destroyed.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file named `name` (UTF-8) inside the directory; returns
  // its path, whose string() is UTF-8 on every system.
  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// The folder of real files written by the platform, or empty when it is absent.
std::filesystem::path corpus_dir();

// The project's source directory.
std::filesystem::path source_dir();

// The built idscout program that run_tool starts.
std::filesystem::path tool_binary();
// The built idscout-scan program that run_scan_tool starts.
std::filesystem::path scan_tool_binary();

}  // namespace idscout::testing
