#include "support/input_walk.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "container/configuration_part.h"
#include "container/container_format.h"
#include "container/zip.h"
#include "database/common.h"
#include "database/database.h"
#include "database/field.h"
#include "database/table.h"
#include "dump/config_folder.h"
#include "dump/dump_contents.h"
#include "dump/token_tree.h"
#include "frontend/entry_point.h"
#include "frontend/identification.h"
#include "frontend/identify_database.h"
#include "frontend/tree_positions.h"
#include "messages/failure_report.h"
#include "messages/messager.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/parser.h"

#if defined(_WIN32)
#include <process.h>
#define IDSCOUT_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define IDSCOUT_PROCESS_ID getpid()
#endif

namespace idscout::testing {

namespace {

// Nested catalogs are walked this deep; the program itself goes one level down.
constexpr int kMaxNesting = 4;
// Records of CONFIG read by a database walk, so that a walk stays linear.
constexpr uint32_t kMaxRecords = 64;

void note_content(walk_summary& summary, int64_t bytes) {
  summary.largest_content = std::max(summary.largest_content, bytes);
}

void walk_catalog(v8catalog& catalog, int depth, walk_summary& summary) {
  ++summary.catalogs;
  for (v8file* file = catalog.first_file(); file != nullptr; file = file->next()) {
    ++summary.files;
    if (catalog.find_file(file->name()) == nullptr) summary.consistent = false;
    if (load_file_tree(*file).root != nullptr) ++summary.trees;
    try {
      memory_stream content;
      file->read_all(content);
      note_content(summary, content.size());
      if (depth < kMaxNesting) {
        if (v8catalog* nested = file->as_catalog()) walk_catalog(*nested, depth + 1, summary);
      }
    } catch (const fault&) {
      ++summary.faults;
    }
    try {
      file->unload_content();
    } catch (const fault&) {
      ++summary.faults;
    }
  }
}

void walk_root(std::span<const uint8_t> bytes, content_coding coding, walk_summary& summary) {
  auto data = std::make_unique<memory_stream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  v8catalog root(std::move(data), coding);
  std::unique_ptr<v8catalog> part = open_configuration_part(root);
  if (part != nullptr) walk_catalog(*part, 0, summary);
  part.reset();
  walk_catalog(root, 0, summary);
}

std::u16string native_path(const std::filesystem::path& path) {
#if defined(_WIN32)
  return path.u16string();
#else
  return utf8_to_utf16(path.string());
#endif
}

}  // namespace

scratch_file::scratch_file(const std::string& extension) {
  std::filesystem::path folder = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) folder = std::filesystem::temp_directory_path();
  path_ = folder / ("idscout-fuzz-" + std::to_string(IDSCOUT_PROCESS_ID) + extension);
}

scratch_file::~scratch_file() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

const std::filesystem::path& scratch_file::write(std::span<const uint8_t> bytes) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path_;
}

std::u16string fuzz_text(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  std::span<const uint8_t> rest = bytes.subspan(1);
  if (bytes[0] == 0) return code_units_le(rest.data(), rest.size() / 2);
  return utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
}

std::vector<uint8_t> fuzz_bytes_of_utf8(std::string_view text) {
  std::vector<uint8_t> bytes{1};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::unique_ptr<tree> parse_fuzz_text(std::span<const uint8_t> bytes) {
  return parse_bracket_text(fuzz_text(bytes), u"fuzz").root;
}

bool tree_is_consistent(const tree& root) {
  std::vector<const tree*> pending{&root};
  while (!pending.empty()) {
    const tree* node = pending.back();
    pending.pop_back();
    int32_t forward = 0;
    const tree* last = nullptr;
    for (const tree* child = node->first_child(); child != nullptr; child = child->next_sibling()) {
      if (child->parent_node() != node || child->prev_sibling() != last) return false;
      if (forward < 4 && node->child_at(forward) != child) return false;  // a few, or the check turns quadratic
      ++forward;
      last = child;
      pending.push_back(child);
    }
    if (forward != node->child_count() || last != node->last_child()) return false;
  }
  return true;
}

walk_summary walk_container(std::span<const uint8_t> bytes) {
  walk_summary summary;
  walk_root(bytes, content_coding::deflated, summary);
  walk_root(bytes, content_coding::stored, summary);
  return summary;
}

walk_summary walk_database(std::span<const uint8_t> bytes, const scratch_file& file) {
  walk_summary summary;
  const std::u16string path = native_path(file.write(bytes));
  {
    // The inventory as idscout-scan reads it: the tables besides CONFIG, their
    // rows and blobs, extensions' zipped information and manifests.
    identification found;
    found.kind = input_kind::database;
    discarding_registrator quiet;
    try {
      identify_database_at(path, quiet, {open_mode::read_only, inventory_reading::read}, found);
    } catch (const fault&) {
      ++summary.faults;
    }
  }
  T_1CD database(path);  // what the opening meets is dropped, as the walk's reports are
  if (!database.is_open() || database.table_config == nullptr) return summary;
  ++summary.catalogs;
  table& config = *database.table_config;
  std::vector<uint8_t> record(static_cast<size_t>(config.record_length()));
  const uint32_t count = std::min(config.record_count(), kMaxRecords);
  failures dropped;
  for (uint32_t i = 0; i < count && config.read_record(i, record.data(), dropped) != nullptr; ++i) {
    ++summary.files;
    for (int32_t n = 0; n < config.field_count(); ++n) {
      const field& column = *config.field_by_number(n).value();
      column.value_presentation(record);
      const std::optional<blob_location> blob = column.blob_of(record);
      if (!blob) continue;
      memory_stream packed;
      config.read_blob(packed, blob->first_block, blob->length, blob_target::emptied, dropped);
      note_content(summary, packed.size());
      try {
        memory_stream inflated;
        packed.seek(0);
        inflate_stream(packed, inflated);
        note_content(summary, inflated.size());
        if (std::optional<std::u16string> text = decode_marked_text(inflated.bytes())) {
          if (parse_bracket_text(*text, config.name() + u":" + column.name()).root != nullptr) ++summary.trees;
        } else if (looks_like_container(inflated)) {
          v8catalog nested(inflated, content_coding::stored);
          walk_catalog(nested, 1, summary);
        }
      } catch (const fault&) {
        ++summary.faults;
      }
    }
  }
  return summary;
}

walk_summary walk_dump(std::span<const uint8_t> bytes, MessageRegistrator& registrator) {
  walk_summary summary;
  memory_stream file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  config_folder folder(file);
  // A failure as the identification reports it, the file named first.
  const auto report = [&](failure met) {
    met.parameters.insert(met.parameters.begin(), failure_parameter{u"Файл", u"fuzz.dt"});
    report_failure(registrator, met);
  };
  if (const outcome opened = folder.open(); !opened) {
    report(opened.error());
    return summary;
  }
  ++summary.catalogs;
  // The record's tree, or null; a defect of its content counts as a fault.
  auto record_tree = [&](std::u16string_view name) -> std::unique_ptr<tree> {
    const record_lookup found = folder.find(name);
    for (const failure& defect : found.met.all()) report(defect);
    if (found.status == lookup_status::failed) ++summary.faults;
    if (found.status != lookup_status::found) return nullptr;
    ++summary.files;
    note_content(summary, static_cast<int64_t>(found.record->data.size()));
    try {
      std::vector<uint8_t> content;
      inflate_raw(found.record->data, content);
      note_content(summary, static_cast<int64_t>(content.size()));
      std::optional<std::u16string> text = decode_marked_text(content);
      if (!text) return nullptr;
      std::unique_ptr<tree> root = parse_bracket_text(std::move(*text), found.record->head.name).root;
      if (root != nullptr) ++summary.trees;
      return root;
    } catch (const fault&) {
      ++summary.faults;
      return nullptr;
    }
  };
  record_tree(u"version");
  record_tree(u"metadata");
  std::unique_ptr<tree> root = record_tree(u"root");
  if (const tree* guid = root ? node_of_type(root.get(), {0, 1}, nt_guid) : nullptr) record_tree(guid->value_text());
  // The rest of the dump as an inventory reads it: folders, Users, the
  // DataBase rows, and the token stream kept in every binary value of them.
  try {
    const dump_contents contents = read_dump_contents(file, {u"ExtensionsInfo", u"_Reference7"});
    for (const auto& [name, table] : contents.tables) {
      for (const token_node& row : table.rows) {
        ++summary.files;
        for (const token_node& value : row.items) {
          std::vector<uint8_t> binary;
          if (!value.binary_value(binary)) continue;
          try {
            parse_token_bytes(binary, size_t{1} << 20);
            ++summary.trees;
          } catch (const fault&) {
            ++summary.faults;
          }
        }
      }
    }
  } catch (const fault&) {
    ++summary.faults;
  }
  return summary;
}

identify_outcome identify_input(std::span<const uint8_t> bytes, const scratch_file& file, const std::string& charset) {
  std::ostringstream out;
  Messager sink(out, charset);
  identify_outcome outcome;
  std::ostringstream err;
  outcome.exit_code = run_idscout({u"idscout", native_path(file.write(bytes))}, sink, err);
  outcome.output = out.str();
  return outcome;
}

bool is_clean_outcome(const identify_outcome& outcome) {
  if (outcome.exit_code == 0) return !outcome.output.empty();
  if (outcome.exit_code == 1) {
    return outcome.output.find("<Error> ") != std::string::npos ||
           outcome.output.find("<Warning> ") != std::string::npos;
  }
  return false;
}

const scratch_file& fuzz_scratch(const std::string& extension) {
  static const scratch_file file(extension);
  return file;
}

}  // namespace idscout::testing
