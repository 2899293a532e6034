#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace idscout::testing {

// What one run of the built tool gave.
struct tool_result {
  std::string output;  // standard output, bytes as written
  int exit_code = -1;
};

// Runs the built idscout binary with `arguments` (UTF-8) and the environment
// `environment` added ("NAME=value"); returns its standard output and exit code.
// A POSIX build starts it through the command in IDSCOUT_EMULATOR when that is set.
tool_result run_tool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// The bytes the tool prints for `utf8_text`: the text in the console character
// set that the tool, run from this process, writes in.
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
  // Writes `bytes` to a file named `name` inside the directory; returns its path.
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

}  // namespace idscout::testing
