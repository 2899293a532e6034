// Identifications running at once on several threads of one process: each
// gives exactly what it gives alone, reports included, whatever the others
// read meanwhile. The ThreadSanitizer build runs these tests too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "frontend/identification.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::configuration_model;
using testing::file_layout;

struct input {
  std::u16string path;
  input_kind kind;
};

configuration_model model_numbered(int n, int format) {
  configuration_model cfg;
  cfg.format = format;
  cfg.version = "1.0." + std::to_string(n);
  cfg.synonyms = testing::synonym_list({{"en", "Inventory " + std::to_string(n)}, {"ru", "Учёт " + std::to_string(n)}});
  cfg.object_files = static_cast<size_t>(n % 4);
  cfg.metadata_size = static_cast<size_t>(n % 3) * 20000;
  return cfg;
}

// Files of every layout, answered and failing, each a little different, so
// that every result tells which file it came from.
std::vector<input> write_inputs(const testing::temp_dir& dir) {
  std::vector<input> inputs;
  auto add = [&](const std::string& name, input_kind kind, const std::vector<uint8_t>& bytes) {
    inputs.push_back({utf8_to_utf16(dir.write(name, bytes).string()), kind});
  };
  const file_layout layouts[] = {file_layout::classic, file_layout::two_part, file_layout::wide};
  const std::tuple<db_ver, uint32_t> families[] = {
      {ver8_0_3_0, 4096}, {ver8_2_14_0, 4096}, {ver8_3_8_0, 4096}, {ver8_3_8_0, 8192}, {ver8_3_8_0, 65536}};
  int n = 0;
  for (int format : {216, 99}) {
    for (file_layout layout : layouts) {
      ++n;
      add("c" + std::to_string(n) + ".cf", input_kind::configuration_file,
          testing::configuration_file(model_numbered(n, format), layout));
    }
    for (const auto& [version, page] : families) {
      ++n;
      testing::config_database_model db;
      db.version = version;
      db.page_size = page;
      db.records = testing::configuration_records(model_numbered(n, format));
      db.other_tables = static_cast<size_t>(n % 3);
      add("d" + std::to_string(n) + ".1CD", input_kind::database, testing::config_database(db));
    }
  }
  // A nested container packed in more than one read piece: its pieces are
  // read on the read pool while the inflation goes on.
  configuration_model big = model_numbered(++n, 99);
  big.object_files = 800;
  big.object_file_size = 4000;
  add("big-nested.cf", input_kind::configuration_file, testing::configuration_file(big));
  // Reports of the parser, of the container and database readers, and a fault.
  configuration_model broken;
  broken.synonyms = "{2,\"ru\"}";
  add("broken-synonym.cf", input_kind::configuration_file, testing::configuration_file(broken));
  std::vector<testing::container_entry> files = testing::configuration_files({});
  files[0].content = testing::encoded_text("{{216,0}}}");
  add("parse-error.cf", input_kind::configuration_file, testing::configuration_file(files));
  files = testing::configuration_files(model_numbered(0, 99));
  for (testing::container_entry& e : files)
    if (e.name == u"metadata") e.raw_content = std::vector<uint8_t>{0x07, 0xFF, 0x00};
  add("fault.cf", input_kind::configuration_file, testing::configuration_file(files));
  testing::config_database_model db;
  db.records = testing::configuration_records({});
  db.records[0].raw_blob = std::vector<uint8_t>{0xFF, 0xFE, 0x07};
  add("not-deflate.1CD", input_kind::database, testing::config_database(db));
  std::vector<uint8_t> short_page = testing::config_database(db);
  short_page.push_back(0);
  add("short-page.1CD", input_kind::database, short_page);
  add("garbage.cf", input_kind::configuration_file, std::vector<uint8_t>(3000, 0x5A));
  add("garbage.1CD", input_kind::database, std::vector<uint8_t>(3000, 0x5A));
  inputs.push_back({utf8_to_utf16((dir.path() / "absent.1CD").string()), input_kind::database});
  inputs.push_back({utf8_to_utf16((dir.path() / "absent.cf").string()), input_kind::configuration_file});
  return inputs;
}

TEST(IdentificationThreads, EachResultEqualsTheSingleThreadedOne) {
  testing::temp_dir dir;
  const std::vector<input> inputs = write_inputs(dir);
  std::vector<identification> alone;
  for (const input& in : inputs) alone.push_back(identify_file(in.path, in.kind, {open_mode::read_only}));
  size_t answered = 0;
  for (const identification& found : alone) answered += found.identified() ? 1 : 0;
  ASSERT_EQ(answered, 17u) << "the fixtures do not answer as they should";
  ASSERT_EQ(alone.size() - answered, 9u);

  constexpr size_t kThreads = 8;
  constexpr size_t kRounds = 3;
  std::atomic<size_t> mismatches{0};
  std::atomic<size_t> done{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at a different file, so that different readers run at once.
      for (size_t round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          const size_t k = (i + t * 3 + round) % inputs.size();
          if (identify_file(inputs[k].path, inputs[k].kind, {open_mode::read_only}) != alone[k]) ++mismatches;
          ++done;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(done.load(), kThreads * kRounds * inputs.size());
  EXPECT_EQ(mismatches.load(), 0u);
}

}  // namespace
}  // namespace idscout
