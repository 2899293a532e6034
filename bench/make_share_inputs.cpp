// Writes the inputs of the identification benchmarks to a folder, for the
// file-share benchmark (bench/share_benchmark.sh): the databases of 8.2.14.0
// (4096-byte pages) and 8.3.8.0 (8192-byte pages, as every real 8.3.8.0 base
// has them, and in "8.3.8.0-4096" 4096-byte ones), sparse files of 10 GiB
// listing 10,000 tables, their descriptions spaced as in a database in use
// and, in the files named "-scattered", scattered as after restructurings,
// and the configuration files of 20,000 files at the top level and in a
// nested "metadata" container (format below 100).
// Usage: make_share_inputs <folder>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "generated_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_share_inputs <folder>\n";
    return 2;
  }
  using namespace idscout::bench;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  using idscout::testing::description_layout;
  write_benchmark_database(folder / "8.2.14.0.1CD", idscout::ver8_2_14_0, 4096, description_layout::spaced);
  write_benchmark_database(folder / "8.2.14.0-scattered.1CD", idscout::ver8_2_14_0, 4096, description_layout::scattered);
  write_benchmark_database(folder / "8.3.8.0.1CD", idscout::ver8_3_8_0, 8192, description_layout::spaced);
  write_benchmark_database(folder / "8.3.8.0-scattered.1CD", idscout::ver8_3_8_0, 8192, description_layout::scattered);
  write_benchmark_database(folder / "8.3.8.0-4096.1CD", idscout::ver8_3_8_0, 4096, description_layout::spaced);
  const std::pair<const char*, benchmark_layout> files[] = {{"classic.cf", benchmark_layout::top_level},
                                                            {"nested.cf", benchmark_layout::nested}};
  for (const auto& [name, layout] : files) {
    const std::vector<uint8_t> bytes = benchmark_configuration_file(layout);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << (folder / name) << "\n";
      return 1;
    }
  }
  return 0;
}
