// Writes the folder of generated small files that the scan benchmark
// identifies: configuration files of every layout and databases of the common
// versions in turn, each a small configuration, all in one flat folder.
// Usage: make_scan_tree <folder> <count>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/configuration_fixture.h"

namespace idscout::testing {
namespace {

std::vector<uint8_t> file_number(size_t n, std::string& extension) {
  configuration_model cfg;
  cfg.name = "Конфигурация" + std::to_string(n);
  cfg.synonyms = synonym_list({{"ru", "Конфигурация номер " + std::to_string(n)}});
  cfg.version = "1.0." + std::to_string(n);
  cfg.object_files = 3;
  cfg.format = n % 4 == 3 ? 99 : 216;
  switch (n % 6) {
    case 0: extension = ".cf"; return configuration_file(cfg, file_layout::classic);
    case 1: extension = ".cf"; return configuration_file(cfg, file_layout::two_part);
    case 2: extension = ".cf"; return configuration_file(cfg, file_layout::wide);
    default: break;
  }
  config_database_model db;
  db.version = n % 6 == 3 ? ver8_2_14_0 : ver8_3_8_0;
  db.page_size = n % 6 == 5 ? 8192 : 4096;
  db.records = configuration_records(cfg);
  extension = ".1CD";
  return config_database(db);
}

}  // namespace
}  // namespace idscout::testing

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_scan_tree <folder> <count>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const size_t count = std::stoul(argv[2]);
  for (size_t n = 0; n < count; ++n) {
    std::string extension;
    std::vector<uint8_t> bytes = idscout::testing::file_number(n, extension);
    char name[32];
    std::snprintf(name, sizeof name, "%05zu", n);
    std::ofstream out(folder / (name + extension), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << (folder / (name + extension)) << "\n";
      return 1;
    }
  }
  return 0;
}
