// Comparison with an earlier run (--compare): the earlier JSON Lines read
// back exactly or refused with the line named, and every kind of change.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/text.h"

#include "scan/record_format.h"
#include "scan/scan_comparison.h"
#include "scan/version_order.h"

namespace idscout::scan {
namespace {

// Checks reading and comparing on records built in memory, with no tool run and no files. base()
// makes an identified database record and lines_of() turns records into JSON Lines, which
// parse_earlier_scan reads back or refuses. compare_with_earlier is given records directly: it
// sets a change on each current one and appends the gone ones, and text_line, json_line and
// tsv_row then print the result. change_mark and compare_versions are also tested on their own.
scan_record base(std::u16string path, std::u16string version, std::u16string id) {
  scan_record record;
  record.path = std::move(path);
  record.kind = input_kind::database;
  record.status = record_status::identified;
  record.layout = "8.3.8.0";
  record.page_size = 8192;
  record.name = u"Бухгалтерия";
  record.synonym = u"Бухгалтерия <предприятия>";
  record.version = std::move(version);
  record.inventory.emplace();
  record.inventory->infobase_id = std::move(id);
  return record;
}

// No separator is added: json_line ends its record with a newline, which the line numbers expected
// below depend on.
std::string lines_of(const std::vector<scan_record>& records) {
  std::string text;
  for (const scan_record& r : records) text += json_line(r);
  return text;
}

TEST(EarlierScan, ReadsBackEveryFieldItsJsonWrote) {
  scan_record full = base(u"/srv/Базы\t1/1Cv8.1CD", u"3.0.1", u"cfbe17c0-1d5b-4008-8564-551d9a3788ba");
  full.list_entry = u"Бух \"главная\"";
  full.vendor = u"Фирма \"1С\"";
  full.compatibility_mode = u"8.3.14";
  full.reports = {{Warning, u"Расширение прочитано не полностью: Х", {{u"Причина", u"a\\b"}}}, {Info, u"Ещё", {}}};
  full.inventory->main_configuration = configuration_identity{u"Бух", u"Бух 2", u"3.0.2", u"Фирма", u"8.3.14", {}, {}};
  full.inventory->saved_at = u"2024-05-01T10:20:30";
  full.inventory->extensions = {{u"Исправления", u"Синоним", u"", 0, u"8.3.14"}, {u"Сломанное", {}, {}, 2, {}}};
  full.inventory->platform_required = u"8.3.13";
  full.inventory->users = 3;
  full.inventory->locale = u"ru_RU";
  scan_record failed;
  failed.path = u"/srv/x.cf";
  failed.reports = {{Error, u"Ошибка", {}}};
  scan_record extension = base(u"/srv/e.cfe", u"1", u"");
  extension.kind = input_kind::configuration_extension;
  extension.inventory.reset();
  extension.purpose = 1;
  const std::string written = lines_of({full, failed, extension});
  // The text already ends with a newline, so this adds an empty line and one holding only a
  // carriage return; both must be skipped.
  const result<earlier_scan> reading = parse_earlier_scan(written + "\n\r\n");
  ASSERT_TRUE(reading) << utf16_to_utf8(reading.error().text);
  // Writing the parsed records again and comparing the text covers the fields json_line writes
  // without listing them; a field it leaves out would not be noticed.
  EXPECT_EQ(lines_of(reading->records), written);
}

TEST(EarlierScan, LeavesOutTheRecordsItWroteAsGone) {
  std::vector<scan_record> records = {base(u"/a.1CD", u"1", u"x"), base(u"/b.1CD", u"1", u"y")};
  // A gone record stands for something that run did not find; if it were read back, the next
  // comparison could report it as gone again.
  records[1].change = record_change{change_kind::gone, {}, {}};
  const result<earlier_scan> reading = parse_earlier_scan(lines_of(records));
  ASSERT_TRUE(reading);
  ASSERT_EQ(reading->records.size(), 1u);
  EXPECT_EQ(reading->records[0].path, u"/a.1CD");
  EXPECT_FALSE(reading->records[0].change);
}

TEST(EarlierScan, RefusesWhatNoRunWrites) {
  const std::string good = json_line(base(u"/a.1CD", u"1", u"x"));
  const std::string record_without = [&] {
    std::string line = good;
    // The 22 characters are the key, the colon, the value and the comma (8 + 1 + 12 + 1), so what
    // remains is still valid JSON and the missing key is the one thing to report.
    line.replace(line.find("\"status\":\"identified\","), 22, "");
    return line;
  }();
  const std::pair<std::string, std::u16string> cases[] = {
      {"path\tlist_entry\tkind\n", u"строка 1: строка не JSON"},
      {"/srv/a.cf: Учёт (1.0)\n", u"строка 1: строка не JSON"},
      {good + "[1,2]\n", u"строка 2: строка не объект JSON"},
      {good + record_without, u"строка 2: нет ключа \"status\""},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":\"table\",\"status\":\"failed\",\"reports\":[]}",
       u"строка 1: неизвестное значение \"kind\": table"},
      {"{\"path\":7,\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[]}",
       u"строка 1: значение \"path\" не строка"},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[],\"page_size\":-1}",
       u"строка 1: значение \"page_size\" не целое число в допустимых пределах"},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[[[[[[]]]]]]}",
       u"строка 1: вложенность глубже, чем в записи"},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[{\"kind\":\"Error\"}]}",
       u"строка 1: нет ключа \"text\""},
      {"{\"path\":\"\xff\",\"list_entry\":null}", u"строка 1: строка не JSON"},
      {"{\"path\":null,\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[]}",
       u"строка 1: значение \"path\" null"},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":null,\"status\":null,\"reports\":[]}",
       u"строка 1: значение \"status\" null"},
      {"{\"path\":\"a\",\"list_entry\":null,\"kind\":null,\"status\":\"failed\",\"reports\":[{\"kind\":null,"
       "\"text\":\"x\",\"parameters\":{}}]}",
       u"строка 1: значение \"kind\" null"},
      {std::string(kMostEarlierLineBytes + 1, ' ') + "x", u"строка 1: строка длиннее 4 МБ"},
  };
  for (const auto& [bytes, problem] : cases) {
    const result<earlier_scan> reading = parse_earlier_scan(bytes);
    // Cut to 80 bytes because the last case is over 4 MB long.
    ASSERT_FALSE(reading) << bytes.substr(0, 80);
    EXPECT_EQ(utf16_to_utf8(reading.error().text), "не вывод idscout-scan --format json: " + utf16_to_utf8(problem))
        << bytes.substr(0, 80);
  }
}

TEST(CompareWithEarlier, GivesEveryChange) {
  const std::vector<scan_record> before = {
      base(u"/f/updated.1CD", u"3.0.149.30", u"id-1"), base(u"/f/same.1CD", u"1.0", u"id-2"),
      base(u"/f/moved.1CD", u"2.0", u"id-3"), base(u"/f/removed.1CD", u"1.0", u"id-4"),
      base(u"/f/copied.1CD", u"5.0", u"id-5")};
  earlier_scan earlier;
  earlier.records = before;
  // The id id-5 appears twice: its record at the old path is unchanged, so the one at /g/copy.1CD
  // is new and not moved. The id id-3 is found only at a new path, which makes that record moved.
  std::vector<scan_record> now = {base(u"/f/updated.1CD", u"3.0.150.22", u"id-1"), base(u"/f/same.1CD", u"1.0", u"id-2"),
                                  base(u"/g/moved.1CD", u"2.0", u"id-3"), base(u"/f/added.1CD", u"1.0", u"id-6"),
                                  base(u"/f/copied.1CD", u"5.0", u"id-5"), base(u"/g/copy.1CD", u"5.0", u"id-5")};
  now[0].inventory->extensions = {{u"Исправления", {}, u"1", 0, {}}};
  // Changes the list in place: six records go in, and the removed one is appended as the seventh.
  compare_with_earlier(now, earlier);
  ASSERT_EQ(now.size(), 7u);
  const change_kind kinds[] = {change_kind::changed,    change_kind::unchanged, change_kind::moved,
                               change_kind::new_record, change_kind::unchanged, change_kind::new_record,
                               change_kind::gone};
  for (size_t i = 0; i < now.size(); ++i) {
    ASSERT_TRUE(now[i].change) << i;
    EXPECT_EQ(now[i].change->kind, kinds[i]) << i;
  }
  EXPECT_EQ(now[0].change->fields,
            (std::vector<field_change>{{"version", "3.0.149.30", "3.0.150.22", true},
                                       {"extensions", "[]",
                                        R"([{"name":"Исправления","synonym":null,"version":"1","purpose":"patch","compatibility_mode":null}])",
                                        false}}));
  EXPECT_EQ(now[2].change->earlier_path, u"/f/moved.1CD");
  EXPECT_EQ(now[2].change->fields, (std::vector<field_change>{{"path", "/f/moved.1CD", "/g/moved.1CD", true}}));
  EXPECT_TRUE(now[3].change->fields.empty());
  EXPECT_EQ(now[6].path, u"/f/removed.1CD");
  EXPECT_EQ(now[6].version, u"1.0");

  EXPECT_EQ(text_line(now[0]), u"/f/updated.1CD: Бухгалтерия <предприятия> (3.0.150.22) [extensions: 1] "
                               u"[changed: version 3.0.149.30 → 3.0.150.22, extensions]");
  EXPECT_EQ(text_line(now[1]), u"/f/same.1CD: Бухгалтерия <предприятия> (1.0)");
  EXPECT_EQ(text_line(now[2]), u"/g/moved.1CD: Бухгалтерия <предприятия> (2.0) [moved: from /f/moved.1CD]");
  EXPECT_EQ(text_line(now[3]), u"/f/added.1CD: Бухгалтерия <предприятия> (1.0) [new]");
  EXPECT_EQ(text_line(now[6]), u"/f/removed.1CD: Бухгалтерия <предприятия> (1.0) [gone]");
  const nlohmann::json changed = nlohmann::json::parse(json_line(now[0]));
  EXPECT_EQ(changed["change"], "changed");
  // JSON and TSV list the names of the changed fields here, without their values.
  EXPECT_EQ(changed["changed_fields"], nlohmann::json::parse(R"(["version","extensions"])"));
  EXPECT_TRUE(tsv_row(now[0]).ends_with("\tchanged\tversion,extensions\n"));
  EXPECT_TRUE(tsv_row(now[6]).ends_with("\tgone\t\n"));
}

TEST(CompareWithEarlier, ShowsChangedValuesOnOneLine) {
  // A line break is shown as an escape and an empty value as a dash, so the mark stays on one
  // line.
  record_change change{change_kind::changed, {{"synonym", "a\nb", "", true}}, {}};
  EXPECT_EQ(change_mark(change), u" [changed: synonym a\\nb → —]");
  // U+202E reverses the direction of displayed text, so it is shown as an escape. The path field
  // is not repeated as a change, since the mark already says where the record moved from.
  change = {change_kind::moved, {{"path", "/old\u202e/path", "/new", true}}, u"/old\x202e/path"};
  EXPECT_EQ(change_mark(change), u" [moved: from /old\\u202E/path]");
  change.fields.push_back({"version", "1", "2", true});
  change.fields.push_back({"reports", "[]", "[{}]", false});
  EXPECT_EQ(change_mark(change), u" [moved: from /old\\u202E/path; changed: version 1 → 2, reports]");
}

TEST(VersionOrder, ComparesPartsAsNumbers) {
  // Parts compare as numbers: 9 is below 10 although text order puts 10 first, and 1.02 equals
  // 1.2. A version that runs out of parts comes first, as 8.3 before 8.3.1. Twenty nines do not
  // fit in 64 bits, yet must still compare below the 21-digit number. The result must be exactly
  // -1, 0 or 1, not just of the right sign.
  const std::tuple<std::u16string, std::u16string, int> cases[] = {
      {u"3.0.9", u"3.0.10", -1},     {u"3.0.10", u"3.0.9", 1}, {u"8.3", u"8.3.1", -1}, {u"1.02", u"1.2", 0},
      {u"", u"1", -1},               {u"2021-08-10", u"2021-08-09", 1},
      {u"99999999999999999999.1", u"100000000000000000000", -1}, {u"1.0a", u"1.0b", -1}, {u"1.0", u"1.0", 0},
  };
  for (const auto& [a, b, order] : cases) {
    EXPECT_EQ(compare_versions(a, b), order) << utf16_to_utf8(a) << " " << utf16_to_utf8(b);
  }
}

}  // namespace
}  // namespace idscout::scan
