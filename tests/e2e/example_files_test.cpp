// The example files shipped in examples/ are made by the fixture builders.
// Setting IDSCOUT_WRITE_EXAMPLES=1 makes this test write them anew; every run
// checks that the tool prints their lines and leaves them unchanged.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout::testing {
namespace {

// Both examples are built from this one model, so both rows below expect the same line. The
// Russian synonym stands second in the list, so that line also shows it being picked over the
// English one before it and over the name.
configuration_model example_configuration() {
  configuration_model cfg;
  cfg.name = "УчетСклада";
  cfg.synonyms = synonym_list({{"en", "Warehouse"}, {"ru", "Учёт склада"}});
  cfg.version = "1.2.3.4";
  cfg.object_files = 2;
  return cfg;
}

struct example {
  const char* file;
  std::vector<uint8_t> (*make)();
  const char* line;
};

// `make` is a plain function pointer, so the lambdas in these rows must capture nothing.
const example kExamples[] = {
    {"example.cf", [] { return configuration_file(example_configuration()); }, "Учёт склада (1.2.3.4)\n"},
    {"example.1cd",
     [] {
       config_database_model cfg;
       cfg.version = ver8_3_8_0;
       cfg.page_size = 4096;
       cfg.records = configuration_records(example_configuration());
       return config_database(cfg);
     },
     "Учёт склада (1.2.3.4)\n"},
};

TEST(ExampleFiles, PrintTheirLinesAndStayUnchanged) {
  // Only the presence of the variable counts: an empty value or 0 rewrites the files too.
  const bool rewrite = std::getenv("IDSCOUT_WRITE_EXAMPLES") != nullptr;
  for (const example& e : kExamples) {
    std::filesystem::path shipped = source_dir() / "examples" / e.file;
    if (rewrite) {
      temp_dir scratch;
      std::filesystem::copy_file(scratch.write(e.file, e.make()), shipped,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<uint8_t> bytes = read_file(shipped);
    ASSERT_FALSE(bytes.empty()) << shipped;
    temp_dir dir;
    // The tool gets a copy, so a run that did write to its input would fail the last check without
    // altering the shipped file.
    std::filesystem::path copy = dir.write(e.file, bytes);
    tool_result result = run_tool({copy.string()});
    EXPECT_EQ(result.output, console_bytes(e.line)) << e.file;
    EXPECT_EQ(result.exit_code, 0) << e.file;
    EXPECT_TRUE(read_file(copy) == bytes) << e.file << " was changed";
  }
}

}  // namespace
}  // namespace idscout::testing
