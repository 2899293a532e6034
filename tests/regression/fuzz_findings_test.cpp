// Inputs on which the fuzz targets found a crash, a hang, a leak or a memory
// blow-up, kept in inputs/ and replayed through the same code paths; each must
// now end cleanly. Focused tests pin the sound behaviour behind some of them.
#include <gtest/gtest.h>

#include <fstream>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "platform/stream.h"
#include "support/container_builder.h"
#include "support/input_walk.h"
#include "support/report_recorder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// The code path an input is replayed through: the fuzz target that found it.
enum class reader { parser, container, database, cf, database_file, dump };

struct finding {
  const char* input;  // file name in tests/regression/inputs
  reader path;
  // For the whole program: the first line it prints; for a dump: its one
  // report, as report_recorder::lines() gives it.
  const char* first_report;
};

void PrintTo(const finding& f, std::ostream* out) { *out << f.input; }

std::vector<uint8_t> input_bytes(const std::string& name) {
  std::vector<uint8_t> bytes = testing::read_file(testing::source_dir() / "tests" / "regression" / "inputs" / name);
  if (bytes.empty()) throw std::runtime_error("missing regression input " + name);
  return bytes;
}

class FuzzFinding : public ::testing::TestWithParam<finding> {};

TEST_P(FuzzFinding, EndsCleanly) {
  const finding& f = GetParam();
  const std::vector<uint8_t> bytes = input_bytes(f.input);
  testing::report_recorder reports;
  switch (f.path) {
    case reader::parser: {
      std::unique_ptr<tree> root = testing::parse_fuzz_text(bytes);
      EXPECT_TRUE(root == nullptr || testing::tree_is_consistent(*root));
      break;
    }
    case reader::container:
      EXPECT_TRUE(testing::walk_container(bytes).consistent);
      break;
    case reader::database: {
      testing::scratch_file file(".1CD");
      testing::walk_summary summary = testing::walk_database(bytes, file);
      EXPECT_LE(summary.largest_content, int64_t{1} << 30);
      break;
    }
    case reader::dump: {
      testing::walk_summary summary = testing::walk_dump(bytes, reports);
      EXPECT_GT(summary.faults, 0);
      EXPECT_EQ(reports.lines(), std::vector<std::string>{f.first_report});
      break;
    }
    case reader::cf:
    case reader::database_file: {
      testing::scratch_file file(f.path == reader::cf ? ".cf" : ".1CD");
      testing::identify_outcome outcome = testing::identify_input(bytes, file);
      EXPECT_TRUE(testing::is_clean_outcome(outcome)) << outcome.exit_code << "\n" << outcome.output;
      EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), f.first_report);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Regression, FuzzFinding,
    ::testing::Values(
        // Closing a container whose revision is 0x7FFFFFFF after writing back a
        // content: the revision overflowed a signed 32-bit integer.
        finding{"container-revision-wrap", reader::container, ""},
        // The same through the whole program: a configuration file with a
        // content not yet stored and the largest revision.
        finding{"cf-revision-wrap", reader::cf, "<Error> Ошибка получения второй части файла конфигурации"},
        // A dump of 65 KB whose first item holds 64 Mi zeros before the Config
        // folder: read no further than the folder's start may lie.
        finding{"dump-inflate-bomb", reader::dump,
                "Ошибка разбора выгрузки. Папка Config не начинается в допустимых пределах. | Файл = fuzz.dt | "
                "Позиция = 1048577 | Предел = 1048576"},
        // A Config folder whose record list holds one small record 1.1 million
        // times and never closes: refused at the limit of items.
        finding{"dump-endless-list", reader::dump,
                "Ошибка разбора выгрузки. Слишком много элементов в списке. | Файл = fuzz.dt | "
                "Позиция = 36700166 | Предел = 1048576"}),
    [](const ::testing::TestParamInfo<finding>& info) {
      std::string name = info.param.input;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(FuzzFindingBehaviour, RevisionWrapsRoundAfterItsLargestValue) {
  testing::container_entry pending{u"pending", {}};
  pending.store_content = false;
  testing::container_options options;
  options.revision = INT32_MAX;
  memory_stream data(testing::container_bytes({{u"version", testing::bytes_of("v")}, pending}, options));
  {
    v8catalog catalog(data, content_coding::deflated);
    catalog.find_file(u"pending")->load_content();  // stored when the catalog closes
  }
  const std::vector<uint8_t>& bytes = data.bytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<uint8_t>{0, 0, 0, 0x80}));
}

}  // namespace
}  // namespace idscout
