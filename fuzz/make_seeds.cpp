// Writes the seed corpora of the fuzz targets from the project's fixture
// builders: valid inputs of every layout the program reads, kept small, one
// folder per kind of input, each shared by the targets that read that kind:
// text (bracket text), cf (configuration files), 1cd (databases).
// Usage: make_seeds <seeds-folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/bracket_text_builder.h"
#include "support/container_builder.h"
#include "support/input_walk.h"
#include "support/table_builder.h"

namespace idscout::testing {
namespace {

constexpr char kMetadataName[] = "3b1e7c4a-52d0-4c41-9f7e-2a6d8c0b5e19";

// A main metadata file: the property list at [0, 3, 1, 1] with its format
// number, the name and synonyms at [1, 1] and the version at [15].
std::string metadata_text() {
  return "{1,0,2,{0,{0,{16,{0,{0,1,\"Seed\",{2,\"en\",\"Seed\",\"ru\",\"Семя \"\"конфигурации\"\"\"}}},"
         "2,3,4,5,6,7,8,9,10,11,12,13,14,\"1.0.2.3\"}}}}";
}
std::string root_text() { return std::string("{2,") + kMetadataName + ",}"; }
std::string version_text(int format) { return "{{" + std::to_string(format) + ",0,{80316,0}}}"; }

std::vector<container_entry> configuration_files(int format) {
  return {{u"version", utf8_with_bom(version_text(format))},
          {u"root", utf8_with_bom(root_text())},
          {ascii_to_utf16(kMetadataName), utf8_with_bom(metadata_text())}};
}

// The older layout: "version" beside "metadata", a nested container holding
// "root" and the metadata file, stored uncompressed inside.
std::vector<container_entry> configuration_files_99() {
  std::vector<container_entry> inner = configuration_files(99);
  inner.erase(inner.begin());
  container_options plain;
  plain.compressed = false;
  return {{u"version", utf8_with_bom(version_text(99))}, {u"metadata", container_bytes(inner, plain)}};
}

std::vector<container_entry> placeholder_files() {
  std::vector<container_entry> files = configuration_files(216);
  files[0].content = utf8_with_bom("{{216,0,{80316,0}}}");
  files[2].content = utf8_with_bom("{1,0,2,{0,{0,{16,{0,{0,1,\"Stub\",{0}}},2,3,4,5,6,7,8,9,10,11,12,13,14,\"\"}}}}");
  return files;
}

std::vector<uint8_t> wide_container(const std::vector<container_entry>& files) {
  container_options wide;
  wide.width = container_width::wide;
  wide.upper_case_digits = true;
  return container_bytes(files, wide);
}

std::vector<uint8_t> two_part(const std::vector<container_entry>& stub, const std::vector<container_entry>& real) {
  std::vector<uint8_t> bytes = container_bytes(stub);
  std::vector<uint8_t> tail = wide_container(real);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Chains of several blocks, a free list and upper-case digits.
std::vector<uint8_t> scattered_container() {
  std::vector<container_entry> files = configuration_files(216);
  files[2].content_blocks = {40, 40, 200};
  files[1].header_blocks = {30, 64};
  container_options options;
  options.directory_blocks = {24, 24};
  options.free_blocks = {64, 100};
  options.upper_case_digits = true;
  options.revision = 3;
  return container_bytes(files, options);
}

std::vector<config_record> records_of(const std::vector<container_entry>& files) {
  std::vector<config_record> records;
  for (const container_entry& f : files) records.push_back({utf16_to_utf8(f.name), f.content});
  return records;
}

std::vector<config_record> records_99() {
  std::vector<config_record> records = records_of(configuration_files_99());
  records.insert(records.begin(), {"version", utf8_with_bom(version_text(80)), true});  // a deleted one first
  return records;
}

void write_seed(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

std::vector<uint8_t> utf16le_text(std::u16string_view text) {
  std::vector<uint8_t> bytes{0};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

void write_seeds(const std::filesystem::path& root) {
  const std::filesystem::path parser = root / "text";
  write_seed(parser, "version", fuzz_bytes_of_utf8(version_text(216)));
  write_seed(parser, "root", fuzz_bytes_of_utf8(root_text()));
  write_seed(parser, "metadata", fuzz_bytes_of_utf8(metadata_text()));
  write_seed(parser, "metadata-utf16", utf16le_text(utf8_to_utf16(metadata_text())));
  write_seed(parser, "values",
             fuzz_bytes_of_utf8("{-1.5e-3,12,-7,123:0123456789abcdef0123456789ABCDEF,#base64:QUJD\r\nREVG,"
                                "#data:AAAA,abc+/=,\"a\"\"b\",,{},{,},\r\n{\"\"}\t}"));
  const std::string description = utf16_to_utf8(description_spec{u"CONFIG", config_fields(true), {}, false, 3, 4, 0}.text());
  write_seed(parser, "description", fuzz_bytes_of_utf8(description));
  write_seed(parser, "generated", fuzz_bytes_of_utf8(utf16_to_utf8(generate_metadata_text(3000, 7))));

  // Configuration files of every layout.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"classic-216.cf", container_bytes(configuration_files(216))},
      {"classic-99.cf", container_bytes(configuration_files_99())},
      {"two-part.cf", two_part(placeholder_files(), configuration_files(216))},
      {"wide.cf", wide_container(configuration_files(216))},
      {"scattered.cf", scattered_container()},
  };
  for (const auto& [name, bytes] : files) write_seed(root / "cf", name, bytes);
  write_seed(root / "cf", "empty.cf", empty_container_bytes());

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> databases = {
      {"8.2.14.0-216.1CD", build_config_database(ver8_2_14_0, 4096, records_of(configuration_files(216)))},
      {"8.2.14.0-99.1CD", build_config_database(ver8_2_14_0, 4096, records_99())},
      {"8.3.8.0-216.1CD", build_config_database(ver8_3_8_0, 4096, records_of(configuration_files(216)))},
      {"8.3.8.0-99.1CD", build_config_database(ver8_3_8_0, 4096, records_99())},
      {"8.0.3.0-216.1CD", build_config_database(ver8_0_3_0, 4096, records_of(configuration_files(216)))},
  };
  for (const auto& [name, bytes] : databases) write_seed(root / "1cd", name, bytes);
}

}  // namespace
}  // namespace idscout::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <seeds-folder>\n";
    return 2;
  }
  try {
    idscout::testing::write_seeds(argv[1]);
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
  return 0;
}
