/*
 * Gives the tests scratch directories, file reading and writing, and the paths and launchers of
 * the two built programs. The launchers pass a path fixed at build time by a macro to run_program,
 * which each platform implements separately. The text a run returns can then be split with
 * output_lines.
 */
#include "support/tool_runner.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/text.h"

namespace idscout::testing {

temp_dir::temp_dir() {
  std::random_device random;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("idscout-test-" + std::to_string(random()));
    // create_directory returns false for a directory that already exists, so a name in use leads
    // to another random draw and two test processes never share one. Other errors throw and end
    // the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path temp_dir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::filesystem::path file = path_ / std::filesystem::path(utf8_to_utf16(name));
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::vector<std::string> output_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // A final line feed adds no empty line: "a\nb\n" gives two lines, and empty output gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path corpus_dir() {
  std::filesystem::path dir = std::filesystem::path(IDSCOUT_SHARED_DIR) / "corpus";
  // An empty path tells the caller that there is no corpus.
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

std::filesystem::path source_dir() { return IDSCOUT_SOURCE_DIR; }

std::filesystem::path tool_binary() { return std::filesystem::path(IDSCOUT_BINARY).make_preferred(); }

std::filesystem::path scan_tool_binary() { return std::filesystem::path(IDSCOUT_SCAN_BINARY).make_preferred(); }

tool_result run_tool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  return run_program(IDSCOUT_BINARY, arguments, environment);
}

tool_result run_scan_tool(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          captured_streams streams) {
  return run_program(IDSCOUT_SCAN_BINARY, arguments, environment, streams);
}

}  // namespace idscout::testing
