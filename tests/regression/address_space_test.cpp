// Damaged files whose lengths reach past what a 32-bit program can address or
// count in a size_t: every build (the 32-bit Windows program among them) gives
// the same reports, since no length read from a file drives an allocation
// beyond what the file can back.
#include <gtest/gtest.h>

#include <functional>

#include "frontend/identification.h"
#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/table_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::container_entry;

constexpr int64_t kFiveGigabytes = (int64_t{5} << 30) + 7;

// A wide configuration file whose "version" content says it holds 5 GiB in a
// file of a few kilobytes.
std::vector<uint8_t> wide_content_claiming_gigabytes() {
  std::vector<container_entry> files = testing::configuration_files(testing::configuration_model{});
  testing::container_options options;
  options.width = testing::container_width::wide;
  testing::built_container built = testing::build_container(files, options);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].name != u"version") continue;
    testing::set_block_field(built.bytes, built.contents[i].first(), testing::block_field::data_length,
                             kFiveGigabytes, testing::container_width::wide);
  }
  return built.bytes;
}

// A configuration file whose "version" inflates to just over the limit of an
// inflated content.
std::vector<uint8_t> version_inflating_past_the_limit() {
  std::vector<container_entry> files = testing::configuration_files(testing::configuration_model{});
  for (container_entry& file : files) {
    if (file.name == u"version") file.raw_content = testing::deflated_zeros((uint64_t{1} << 30) + 1);
  }
  return testing::configuration_file(files);
}

// An 8.3.8.0 database whose CONFIG record "version" declares a blob of nearly
// 4 GiB, in a blob file of two blocks.
std::vector<uint8_t> blob_declaring_four_gigabytes() {
  testing::catalogue_builder builder(ver8_3_8_0, 4096);
  const std::vector<testing::field_model> fields = testing::config_fields(testing::config_layout::with_partno);
  testing::record_writer records(fields);
  records.begin_record();
  records.set(0, testing::string_value(u"version", 128));
  records.set(5, testing::blob_reference(1, 0xFFFFFFF0u));
  const uint32_t data = builder.add_object(records.bytes());
  std::vector<uint8_t> blob(3 * 256, 0x5A);
  testing::store_u32(blob, 256, 2);
  testing::store_u16(blob, 256 + 4, 250);
  testing::store_u32(blob, 512, 0);
  testing::store_u16(blob, 512 + 4, 250);
  const uint32_t blob_object = builder.file().add_object(blob);
  builder.add_description(testing::description_model{u"CONFIG", fields, {}, false, data, blob_object, 0}.text());
  return builder.bytes();
}

struct address_case {
  const char* name;
  input_kind kind;
  const char* file_name;
  std::function<std::vector<uint8_t>()> make;
  bool identified;
  std::vector<std::string> errors;  // the Error reports, in order, as report_line gives them
};

void PrintTo(const address_case& c, std::ostream* out) { *out << c.name; }

class AddressSpace : public ::testing::TestWithParam<address_case> {};

// The report as one line: its text and its parameters, the file's own path
// written as "<файл>".
std::string report_line(const report& message, const std::u16string& path) {
  std::u16string line = message.text;
  for (const report_parameter& parameter : message.parameters) {
    line += u"; " + parameter.name + u" = " + (parameter.value == path ? u"<файл>" : parameter.value);
  }
  return utf16_to_utf8(line);
}

TEST_P(AddressSpace, ReportsAreThoseOfEveryBuild) {
  const address_case& c = GetParam();
  testing::temp_dir dir;
  const std::u16string path = utf8_to_utf16(dir.write(c.file_name, c.make()).string());
  const identification found = identify_file(path, c.kind, {open_mode::read_only});
  EXPECT_EQ(found.identified(), c.identified);
  std::vector<std::string> errors;
  for (const report& message : found.messages) {
    if (message.kind == Error) errors.push_back(report_line(message, path));
  }
  EXPECT_EQ(errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Regression, AddressSpace,
    ::testing::Values(
        // The chain's blocks say what they carry; the length of the whole is
        // taken no further than the file reaches.
        address_case{"WideContentClaimingFiveGigabytes", input_kind::configuration_file, "claims.cf",
                     wide_content_claiming_gigabytes, true, {}},
        address_case{"ContentInflatingPastTheLimit", input_kind::configuration_file, "bomb.cf",
                     version_inflating_past_the_limit, false,
                     {"Ошибка чтения содержимого файла контейнера; Файл = version; Причина = Ошибка распаковки "
                      "данных: распакованные данные превышают 1 ГиБ",
                      "Ошибка разбора файла version конфигурации"}},
        address_case{"BlobDeclaringFourGigabytes", input_kind::database, "claims.1CD", blob_declaring_four_gigabytes,
                     false,
                     {"Несовпадение длины Blob-поля, указанного в записи, с длиной практически прочитанных данных; "
                      "Таблица = CONFIG; Длина поля = 4294967280; Прочитано = 500",
                      "Ошибка распаковки записи version в таблице CONFIG"}}),
    [](const ::testing::TestParamInfo<address_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace idscout
