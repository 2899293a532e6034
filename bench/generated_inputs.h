// The generated inputs of the identification benchmarks, written by one set
// of functions: the benchmark programs identify them in place, and
// make_share_inputs writes them to a folder for the file-share benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "database/database.h"
#include "support/configuration_fixture.h"

namespace idscout::bench {

// The database: a sparse 10 GiB file whose root lists 10,000 tables, whose
// CONFIG holds 30,000 records, one of them a 5 MB main metadata. Its
// descriptions lie as in a database in use (spaced: in list order about ten
// pages apart) or as after years of restructuring (scattered); see
// testing::description_layout.
inline constexpr uint64_t kDatabaseFileBytes = uint64_t{10} << 30;
inline constexpr size_t kDatabaseTables = 10000;
inline constexpr size_t kDatabaseRecords = 30000;
inline constexpr size_t kMetadataBytes = size_t{5} << 20;
inline constexpr size_t kObjectRecordBytes = 1500;

// Writes the database of `version` with pages of `page_size` bytes and its
// descriptions laid out as `layout` says to `file`; returns the bytes of the
// pages in use, before the hole.
inline uint64_t write_benchmark_database(const std::filesystem::path& file, db_ver version, uint32_t page_size,
                                         testing::description_layout layout = testing::description_layout::spaced) {
  testing::configuration_model cfg;
  cfg.object_files = kDatabaseRecords - 3;
  cfg.object_file_size = kObjectRecordBytes;
  cfg.metadata_size = kMetadataBytes;
  std::vector<testing::stored_record> records = testing::configuration_records(cfg);
  // The platform keeps no order: put "root" a third of the way in, the main
  // metadata two thirds in and "version" last, so that each lookup scans.
  std::rotate(records.begin(), records.begin() + 1, records.end());  // version last
  std::rotate(records.begin(), records.begin() + 1, records.begin() + kDatabaseRecords / 3);
  std::rotate(records.begin(), records.begin() + 1, records.begin() + 2 * kDatabaseRecords / 3);

  testing::config_database_model db;
  db.version = version;
  db.page_size = page_size;
  db.records = std::move(records);
  db.other_tables = kDatabaseTables - 1;
  testing::catalogue_builder builder(version, page_size);
  testing::lay_out_config_database(db, builder);
  builder.set_description_layout(layout);
  // Everything the tables hold comes first; the rest of the 10 GiB is a hole.
  builder.file().header().page_count = static_cast<uint32_t>(kDatabaseFileBytes / page_size);
  const std::vector<uint8_t> bytes = builder.bytes();
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  std::filesystem::resize_file(file, kDatabaseFileBytes);
  return bytes.size();
}

// The configuration files: 20,000 object files of random base64 text next to
// the main metadata, at the top level (format 216), inside a nested
// "metadata" container (format 99), or saved in two parts.
inline constexpr size_t kObjectFiles = 20000;
inline constexpr size_t kObjectFileBytes = 3300;

enum class benchmark_layout { top_level, nested, two_part };

inline std::vector<uint8_t> benchmark_configuration_file(benchmark_layout layout) {
  testing::configuration_model cfg;
  cfg.format = layout == benchmark_layout::nested ? 99 : 216;
  cfg.object_files = kObjectFiles;
  cfg.object_file_size = kObjectFileBytes;
  return testing::configuration_file(testing::configuration_files(cfg), layout == benchmark_layout::two_part
                                                                         ? testing::file_layout::two_part
                                                                         : testing::file_layout::classic);
}

}  // namespace idscout::bench
