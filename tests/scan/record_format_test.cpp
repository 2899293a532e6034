// The record formats of idscout-scan: escaping of tab-separated values, and one
// record with every kind of value in each format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scan/record_format.h"

namespace idscout::scan {
namespace {

TEST(TsvEscape, EscapesBackslashTabAndLineBreaksOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain Текст", "plain Текст"},
      {"a\tb", "a\\tb"},
      {"a\nb\r\n", "a\\nb\\r\\n"},
      {"C:\\Bases\\", "C:\\\\Bases\\\\"},
      {"\\t", "\\\\t"},  // a backslash and a letter stay apart from an escaped tab
  };
  for (const auto& [raw, escaped] : cases) EXPECT_EQ(tsv_escape(raw), escaped) << raw;
}

scan_record identified_with_report() {
  scan_record record;
  record.path = u"/srv/Базы\tA/1Cv8.1CD";
  record.list_entry = u"Бух";
  record.kind = input_kind::database;
  record.status = record_status::identified;
  record.layout = "8.3.8.0";
  record.page_size = 16384;
  record.name = u"Бухгалтерия";
  record.synonym = u"Бухгалтерия \"предприятия\"";
  record.version = u"3.0.1";
  record.vendor = u"Фирма \"1С\"";
  record.compatibility_mode = u"8.3.14";
  record.reports.push_back({Error, u"Ошибка формата потока.\nВторая строка", {{u"Позиция", u"17"}, {u"Путь", u"a\\b"}}});
  record.reports.push_back({Warning, u"Ещё", {}});
  return record;
}

scan_record failed_without_findings() {
  scan_record record;
  record.path = u"/srv/x.cf";
  record.kind = input_kind::configuration_file;
  record.reports.push_back({Error, u"Ошибка чтения файла", {{u"Файл", u"/srv/x.cf"}}});
  return record;
}

TEST(RecordFormat, TextLineShowsTheAnswerOrTheFirstReportsFirstLine) {
  EXPECT_EQ(text_line(identified_with_report()), u"/srv/Базы\tA/1Cv8.1CD [Бух]: Бухгалтерия \"предприятия\" (3.0.1)");
  EXPECT_EQ(text_line(failed_without_findings()), u"/srv/x.cf: <Error> Ошибка чтения файла");
  scan_record multi_line = identified_with_report();
  multi_line.status = record_status::failed;
  EXPECT_EQ(text_line(multi_line), u"/srv/Базы\tA/1Cv8.1CD [Бух]: <Error> Ошибка формата потока.");
  scan_record report;
  report.path = u"/srv/Отчет.erf";
  report.kind = input_kind::external_report;
  report.status = record_status::identified;
  report.name = u"Отчет";
  report.synonym = u"Отчет по продажам";
  EXPECT_EQ(text_line(report), u"/srv/Отчет.erf: Отчет по продажам");
}

TEST(RecordFormat, TsvRowHoldsEveryColumnEscaped) {
  EXPECT_EQ(tsv_header(),
            "path\tlist_entry\tkind\tstatus\tlayout\tpage_size\tname\tsynonym\tversion\tvendor\tcompatibility_mode\t"
            "reports\n");
  EXPECT_EQ(tsv_row(identified_with_report()),
            "/srv/Базы\\tA/1Cv8.1CD\tБух\tdatabase\tidentified\t8.3.8.0\t16384\tБухгалтерия\t"
            "Бухгалтерия \"предприятия\"\t3.0.1\tФирма \"1С\"\t8.3.14\t"
            "<Error> Ошибка формата потока.\\nВторая строка\\n\\tПозиция = 17\\n\\tПуть = a\\\\b\\n<Warning> Ещё\n");
  EXPECT_EQ(tsv_row(failed_without_findings()),
            "/srv/x.cf\t\tconfiguration_file\tfailed\t\t\t\t\t\t\t\t<Error> Ошибка чтения файла\\n\\tФайл = /srv/x.cf\n");
}

TEST(RecordFormat, JsonLineHoldsTheKeysInOrderWithNulls) {
  EXPECT_EQ(json_line(failed_without_findings()),
            "{\"path\":\"/srv/x.cf\",\"list_entry\":null,\"kind\":\"configuration_file\",\"status\":\"failed\","
            "\"layout\":null,\"page_size\":null,\"name\":null,\"synonym\":null,\"version\":null,\"vendor\":null,"
            "\"compatibility_mode\":null,\"reports\":[{\"kind\":\"Error\",\"text\":\"Ошибка чтения файла\",\"parameters\":{\"Файл\":\"/srv/x.cf\"}}]}\n");
  nlohmann::json parsed = nlohmann::json::parse(json_line(identified_with_report()));
  EXPECT_EQ(parsed["path"], "/srv/Базы\tA/1Cv8.1CD");
  EXPECT_EQ(parsed["list_entry"], "Бух");
  EXPECT_EQ(parsed["page_size"], 16384);
  EXPECT_EQ(parsed["synonym"], "Бухгалтерия \"предприятия\"");
  EXPECT_EQ(parsed["vendor"], "Фирма \"1С\"");
  EXPECT_EQ(parsed["compatibility_mode"], "8.3.14");
  EXPECT_EQ(parsed["reports"][0]["parameters"]["Путь"], "a\\b");
  EXPECT_EQ(parsed["reports"][1]["kind"], "Warning");
  EXPECT_EQ(parsed["reports"][1]["parameters"], nlohmann::json::object());
}

TEST(RecordFormat, SkippedAndKindlessRecords) {
  scan_record skipped;
  skipped.path = u"/home/u/ibases.v8i";
  skipped.list_entry = u"ERP";
  skipped.status = record_status::skipped;
  skipped.reports.push_back({Info, u"Информационная база на сервере не читается", {{u"База", u"ERP"}}});
  EXPECT_EQ(text_line(skipped), u"/home/u/ibases.v8i [ERP]: <Info> Информационная база на сервере не читается");
  nlohmann::json parsed = nlohmann::json::parse(json_line(skipped));
  EXPECT_EQ(parsed["status"], "skipped");
  EXPECT_TRUE(parsed["kind"].is_null());
  EXPECT_TRUE(record_is_clean(skipped));
  EXPECT_FALSE(record_is_clean(failed_without_findings()));
  EXPECT_FALSE(record_is_clean(identified_with_report()));
}

}  // namespace
}  // namespace idscout::scan
