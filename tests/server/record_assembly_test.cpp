// The PostgreSQL driver's checks of a fetch's rows, over row data as the
// client library gives it, without a server: whatever a hostile server
// sends (rows out of order, rows not asked for, more rows or bytes than
// asked, values of the wrong size), the fetch ends with one reason or the
// record's own state, and never keeps more than it may.
#include "server/postgresql/record_assembly.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/memory_budget.h"
#include "platform/text.h"

namespace idscout {
namespace {

using cell = std::optional<std::string>;
using row = std::vector<cell>;

// Four bytes, the highest first, as PostgreSQL sends an int4 in binary form: 80313 gives 00 01 39
// B9. The braces build the string from the four characters, so zero bytes are kept and the length
// is 4.
std::string int4(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A record's row: table config, `name`, part `part`, its bytes `bytes`
// (their size beside them; NULL bytes when `bytes` is empty).
row part_row(const std::string& name, int part, const cell& bytes) {
  // With no bytes the size is still given, as 3, the way a server reports a part it left out for
  // its size. Two such parts make the 6 expected by TooLargeToSend. An empty string is not the
  // same as no bytes: it is sent with size 0.
  return {cell("config"), cell(name), cell(int4(static_cast<uint32_t>(part))),
          cell(int4(static_cast<uint32_t>(bytes ? bytes->size() : 3))), bytes};
}

// `r` with the summary's five columns, all NULL.
row with_summary_columns(row r) {
  // The cells added past the five of a record are empty optionals, which stand for NULL.
  r.resize(10);
  return r;
}

// The summary's row: 80313 required, 2 users, 3 saved at `saved_at`, 1
// extension.
row summary_row(const std::string& saved_at) {
  // The first five cells, a record's columns, are all NULL, which sets this row apart from a
  // record's. TableNull shows that a missing table name alone is not enough.
  return {std::nullopt, std::nullopt, std::nullopt, std::nullopt,    std::nullopt,
          int4(80313),  int4(2),      int4(3),      cell(saved_at), int4(1)};
}

// What one record must look like once the fetch has ended well; the table is not listed because
// every expected record is of config.
struct expected_record {
  std::string name;
  server_record::state status;
  std::string bytes;
  // The sum of the sizes the server reported, which may exceed the bytes kept: a broken record of
  // two parts of 2 bytes has size 4 and no bytes.
  uint64_t size;
  int64_t part;  // broken: the first part out of place
  // The column whose NULL spoiled the record, partno or binarydata; empty for the other states.
  std::string field;
};

// The rows are fed in order, and when one is to be refused it must be the last, since the test
// counts them. The two bounds are high enough by default not to matter; the cases about too many
// rows or bytes lower one of them.
struct fetch_case {
  const char* label;
  std::vector<row> rows;
  fetch_summary summary = fetch_summary::without;
  uint64_t most_bytes = 1 << 20;
  size_t most_rows = 100;
  std::u16string problem;  // empty: the fetch ends well
  std::vector<expected_record> records;
};

// GoogleTest finds this by the argument's namespace and prints the label; without it a failing
// case would be shown as a dump of the structure's bytes.
void PrintTo(const fetch_case& c, std::ostream* out) { *out << c.label; }

// The names are asked for in lower case, and PartsInOrder answers one of them as ROOT, so a row is
// matched to its request whatever the case, and the record keeps the name as the server spelt it.
const std::vector<server_request> kRequests = {{"config", {"version", "root"}}};
using state = server_record::state;

class RecordAssembly : public ::testing::TestWithParam<fetch_case> {};

TEST_P(RecordAssembly, TakesWhatWasAskedForAndEndsAtTheFirstRowThatWasNot) {
  const fetch_case& c = GetParam();
  // Each case gets an assembly of its own, because the counts of rows and bytes build up over a
  // fetch.
  record_assembly assembly(kRequests, c.summary, c.most_bytes,
                           c.most_rows);
  std::u16string problem;
  size_t taken = 0;
  for (const row& r : c.rows) {
    // A missing value stays missing and does not become an empty string; the two lead to different
    // results.
    std::vector<row_cell> cells;
    for (const cell& value : r) cells.push_back(value ? row_cell(*value) : std::nullopt);
    // The row is counted before its cells are looked at, so one past the bound is refused whatever
    // it holds. With a bound of 2, the third row of MoreRowsThanMayBe ends here and is never
    // taken.
    outcome took = assembly.count_row();
    if (took) took = assembly.take(cells);
    if (!took) {
      problem = took.error().text;
      break;
    }
    ++taken;
  }
  const bool refused_row = !problem.empty();
  // The fetch is finished only if no row was refused. Some faults can't be seen before this point:
  // in SummaryNeverSent every row is sound, and only the end shows that the summary did not come.
  result<server_fetch> fetched = refused_row ? result<server_fetch>(failure(problem)) : assembly.finish();
  EXPECT_EQ(fetched ? std::u16string() : fetched.error().text, c.problem);
  // Every case's rows before its last are sound: a row refused is its last.
  EXPECT_EQ(taken + (refused_row ? 1 : 0), c.rows.size());
  // A fetch that was to fail has no records to compare.
  if (!c.problem.empty()) return;
  ASSERT_TRUE(fetched);
  const std::vector<server_record>& records = fetched->records;
  // Fatal on a mismatch, because the loop indexes both lists by the same number.
  ASSERT_EQ(records.size(), c.records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(c.records[i].name);
    EXPECT_EQ(records[i].table, "config");
    EXPECT_EQ(records[i].name, c.records[i].name);
    EXPECT_EQ(records[i].status, c.records[i].status);
    EXPECT_EQ(std::string(records[i].bytes.begin(), records[i].bytes.end()), c.records[i].bytes);
    EXPECT_EQ(records[i].size, c.records[i].size);
    // The budget must be charged for exactly the bytes the record keeps. A broken record keeps
    // none, so what its earlier parts took has to be given back: PartMissing receives "ab" and
    // still ends with 0 held.
    EXPECT_EQ(records[i].held.bytes(), records[i].bytes.size());
    // The part number is compared for broken records alone; the numbers listed for other states
    // are not checked.
    if (c.records[i].status == state::broken) {
      EXPECT_EQ(records[i].part, c.records[i].part);
    }
    EXPECT_EQ(records[i].field, c.records[i].field);
  }
  // The summary comes exactly when it was asked for.
  ASSERT_EQ(fetched->summary.has_value(), c.summary == fetch_summary::with);
  // The values are those of summary_row, so a new case that ends well with a summary has to use
  // that row and the same time.
  if (c.summary == fetch_summary::with) {
    const server_summary& summary = *fetched->summary;
    EXPECT_EQ(summary.platform_required, 80313);
    EXPECT_EQ(summary.users, 2);
    EXPECT_EQ(summary.saved, 3);
    EXPECT_EQ(summary.saved_at, "2024-03-05T06:07:08");
    EXPECT_EQ(summary.extensions, 1);
  }
}

// The reason for a row of the wrong shape: a column missing, a NULL table name, a number that is
// not four bytes long, a second summary, or a summary time of 65 characters.
const std::u16string kWrongColumns = u"Сервер прислал не те столбцы, что запрошены";
// The reason for a row of the right shape with the wrong content: a table or name outside
// kRequests, or bytes whose length differs from the size sent beside them, as 3 bytes announced as
// 5.
const std::u16string kNotAsked = u"Сервер прислал строку, которая не запрошена";

// Each label becomes part of a test's name, so it must be unique and made of letters and digits.
// In MoreBytesThanAsked the bound is 5: the first part's 4 bytes fit, and the second would bring
// them to 8. In RowsOutOfOrder a row of version comes back after root has begun, and the fetch
// ends there, since a record's rows must follow one another.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordAssembly,
    ::testing::Values(
        fetch_case{"PartsInOrder",
                   {part_row("version", 0, "ab"), part_row("version", 1, "cd"), part_row("ROOT", 0, "r")},
                   fetch_summary::without, 1 << 20, 100, u"",
                   {{"version", state::found, "abcd", 4, 2, ""}, {"ROOT", state::found, "r", 1, 1, ""}}},
        fetch_case{"PartMissing", {part_row("version", 0, "ab"), part_row("version", 2, "cd")}, fetch_summary::without, 1 << 20, 100,
                   u"", {{"version", state::broken, "", 4, 2, ""}}},
        fetch_case{"PartNumberNull",
                   {part_row("version", 0, "ab"), row{cell("config"), cell("version"), std::nullopt, int4(2), cell("cd")}},
                   fetch_summary::without, 1 << 20, 100, u"", {{"version", state::null_value, "", 2, 1, "partno"}}},
        fetch_case{"BytesNull",
                   {row{cell("config"), cell("version"), int4(0), std::nullopt, std::nullopt}}, fetch_summary::without, 1 << 20, 100,
                   u"", {{"version", state::null_value, "", 0, 0, "binarydata"}}},
        fetch_case{"TooLargeToSend", {part_row("version", 0, std::nullopt), part_row("version", 1, std::nullopt)},
                   fetch_summary::without, 1 << 20, 100, u"", {{"version", state::too_large, "", 6, 0, ""}}},
        fetch_case{"RowsOutOfOrder",
                   {part_row("version", 0, "a"), part_row("root", 0, "r"), part_row("version", 1, "b")}, fetch_summary::without,
                   1 << 20, 100, u"Сервер прислал строки записи не по порядку", {}},
        fetch_case{"NameNotAsked", {part_row("version", 0, "a"), part_row("metadata", 0, "m")}, fetch_summary::without, 1 << 20, 100,
                   kNotAsked, {}},
        fetch_case{"TableNotAsked", {row{cell("params"), cell("version"), int4(0), int4(1), cell("a")}}, fetch_summary::without,
                   1 << 20, 100, kNotAsked, {}},
        fetch_case{"BytesOtherThanTheirSize", {row{cell("config"), cell("version"), int4(0), int4(5), cell("abc")}},
                   fetch_summary::without, 1 << 20, 100, kNotAsked, {}},
        fetch_case{"NameNull", {row{cell("config"), std::nullopt, int4(0), int4(1), cell("a")}}, fetch_summary::without, 1 << 20, 100,
                   u"Сервер прислал NULL в поле filename таблицы config", {}},
        fetch_case{"TableNull", {row{std::nullopt, cell("version"), int4(0), int4(1), cell("a")}}, fetch_summary::without, 1 << 20,
                   100, kWrongColumns, {}},
        fetch_case{"NumberOfTheWrongSize", {row{cell("config"), cell("version"), cell("\x01"), int4(1), cell("a")}},
                   fetch_summary::without, 1 << 20, 100, kWrongColumns, {}},
        fetch_case{"ColumnsMissing", {row{cell("config"), cell("version"), int4(0)}}, fetch_summary::without, 1 << 20, 100,
                   kWrongColumns, {}},
        fetch_case{"MoreRowsThanMayBe",
                   {part_row("version", 0, "a"), part_row("version", 1, "b"), part_row("version", 2, "c")}, fetch_summary::without,
                   1 << 20, 2, u"Сервер прислал больше строк, чем их может быть", {}},
        fetch_case{"MoreBytesThanAsked", {part_row("version", 0, "abcd"), part_row("version", 1, "efgh")}, fetch_summary::without, 5,
                   100, u"Сервер прислал больше байт, чем запрошено", {}},
        fetch_case{"WithSummary",
                   {with_summary_columns(part_row("version", 0, "v")), summary_row("2024-03-05T06:07:08")}, fetch_summary::with,
                   1 << 20, 100, u"", {{"version", state::found, "v", 1, 1, ""}}},
        fetch_case{"SummaryNeverSent", {with_summary_columns(part_row("version", 0, "v"))}, fetch_summary::with, 1 << 20, 100,
                   u"Сервер прислал не то, что запрошено", {}},
        fetch_case{"SummaryTwice", {summary_row("2024-03-05T06:07:08"), summary_row("2024-03-05T06:07:08")}, fetch_summary::with,
                   1 << 20, 100, kWrongColumns, {}},
        fetch_case{"SummaryTimeOversized", {summary_row(std::string(65, '9'))}, fetch_summary::with, 1 << 20, 100, kWrongColumns, {}},
        fetch_case{"SummaryRowWithoutItsColumns", {part_row("version", 0, "v")}, fetch_summary::with, 1 << 20, 100, kWrongColumns,
                   {}}),
    [](const ::testing::TestParamInfo<fetch_case>& info) { return std::string(info.param.label); });

// The rows of a table other than the file tables (_extensionsinfo): a value
// per column, then the mask of those the server left out for their size.
TEST(ValueRows, KeepsEachValueAsSentAndNoneLargerThanTheLimit) {
  // Three columns, the middle one of bytes. A sound row has one cell more than this list, the
  // mask.
  const std::vector<bool> binary = {false, true, false};
  const std::string largest(kMaxServerValueSize, 'x');
  const std::string larger(kMaxServerValueSize + 1, 'x');
  // Bit i of the mask speaks for column i, so 0b110 marks the second and third values as left out
  // for their size. A mask that is NULL or not four bytes long marks nothing, and the row is still
  // taken. A value one byte past the limit fails the whole row, whatever the mask says.
  const struct {
    const char* label;
    row cells;
    std::u16string problem;
    std::vector<std::pair<bool, std::string>> values;  // present, bytes
    std::vector<bool> oversized;
  } cases[] = {
      {"Values", {cell("Исправления"), cell(std::string("\x00\x01", 2)), std::nullopt, int4(0)}, u"",
       {{true, "Исправления"}, {true, std::string("\x00\x01", 2)}, {false, ""}}, {false, false, false}},
      {"LeftOutForTheirSize", {cell("a"), std::nullopt, std::nullopt, int4(0b110)}, u"",
       {{true, "a"}, {false, ""}, {false, ""}}, {false, true, true}},
      {"MaskUnreadable", {cell("a"), std::nullopt, std::nullopt, cell("\x01")}, u"",
       {{true, "a"}, {false, ""}, {false, ""}}, {false, false, false}},
      {"AtTheLimit", {cell(largest), std::nullopt, std::nullopt, std::nullopt}, u"",
       {{true, largest}, {false, ""}, {false, ""}}, {false, false, false}},
      {"PastTheLimit", {cell("a"), cell(larger), std::nullopt, int4(0)}, u"Сервер прислал больше байт, чем запрошено", {}, {}},
      {"ColumnMissing", {cell("a"), cell("b"), int4(0)}, u"Сервер прислал не те столбцы, что запрошены", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<row_cell> cells;
    for (const cell& value : c.cells) cells.push_back(value ? row_cell(*value) : std::nullopt);
    const result<std::vector<server_value>> taken = take_value_row(cells, binary);
    EXPECT_EQ(taken ? std::u16string() : taken.error().text, c.problem);
    // Goes on to the next case, as a refused row has no values to compare.
    if (!c.problem.empty()) continue;
    ASSERT_TRUE(taken);
    const std::vector<server_value>& values = *taken;
    ASSERT_EQ(values.size(), binary.size());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i].present, c.values[i].first) << i;
      EXPECT_EQ(std::string(values[i].bytes.begin(), values[i].bytes.end()), c.values[i].second) << i;
      // A missing value is not marked as bytes even in a bytes column, as with the middle value of
      // LeftOutForTheirSize.
      EXPECT_EQ(values[i].binary, values[i].present && binary[i]) << i;
      EXPECT_EQ(values[i].oversized, c.oversized[i]) << i;
    }
  }
}

// Each value of such a row is held against the job's memory budget as it is
// taken, and given back with it: a row the job cannot hold under the budget
// ends with the budget's report, however many rows came before it.
TEST(ValueRows, EachValueIsHeldAgainstTheMemoryBudget) {
  memory_budget budget(memory_budget::kLeastBytes);  // a job may hold 12 MiB
  // take_value_row is handed no budget, so the values are charged through this job, which has to
  // be alive while rows are taken.
  budget_job job(&budget, 0);
  const std::vector<bool> binary = {true, false};
  // 8 MiB: one such value fits in the job's 12 MiB, two make 16 and do not.
  const std::string value(8 << 20, 'x');
  const std::vector<row_cell> cells = {row_cell(value), std::nullopt, std::nullopt};
  // Kept in a variable that can be changed, because the values hold their share of the budget as
  // long as they live, and the test needs to release them later.
  result<std::vector<server_value>> first = take_value_row(cells, binary);
  ASSERT_TRUE(first) << utf16_to_utf8(first.error().text);
  // The two NULL cells cost nothing; the charge is the one value's 8388608 bytes.
  EXPECT_EQ(budget.held(), value.size());
  // The same row is refused now only because the first is still held.
  result<std::vector<server_value>> second = take_value_row(cells, binary);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text.rfind(u"Превышен бюджет памяти", 0), 0u) << utf16_to_utf8(second.error().text);
  // Destroying the values gives their bytes back. That the count falls to 0 also shows that the
  // refused row left no charge behind.
  first->clear();
  EXPECT_EQ(budget.held(), 0u);
  // The row that was refused a moment ago fits again, so a refusal does not spoil the job for
  // later rows.
  EXPECT_TRUE(take_value_row(cells, binary));
}

}  // namespace
}  // namespace idscout
