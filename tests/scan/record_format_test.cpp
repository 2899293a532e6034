// The record formats of idscout-scan: escaping of tab-separated values, and one
// record with every kind of value in each format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "scan/record_format.h"

namespace idscout::scan {
namespace {

TEST(TsvEscape, EscapesBackslashTabLineBreaksAndUndecodableBytesOnly) {
  // Tabs and line breaks would split a column or a row. The backslash is doubled so that the
  // escaping can be undone. An undecodable byte is held in UTF-16 as 0xDC00 plus the byte, so
  // 0xDCC1 comes out as \xC1; 0xDC80 and 0xDCFF are the ends of that range.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"plain Текст", "plain Текст"},
      {u"a\tb", "a\\tb"},
      {u"a\nb\r\n", "a\\nb\\r\\n"},
      {u"C:\\Bases\\", "C:\\\\Bases\\\\"},
      {u"\\t", "\\\\t"},  // a backslash and a letter stay apart from an escaped tab
      {u"/srv/\xDCC1\xDCE1\xDCDA\xDCC1.cf", "/srv/\\xC1\\xE1\\xDA\\xC1.cf"},  // KOI8-R bytes of a name
      {u"\xDC80\xDCFF", "\\x80\\xFF"},
  };
  for (const auto& [raw, escaped] : cases) EXPECT_EQ(tsv_escape(raw), escaped) << escaped;
}

// One record with something to escape for each format: a tab in the path, quotes in the synonym, a
// line break in a report and a backslash in a parameter. The inventory stays unset, so its columns
// are empty. Tests that need a variant change their own copy.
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

// The status is not set here: the tests rely on a new record being failed until something marks it
// otherwise.
scan_record failed_without_findings() {
  scan_record record;
  record.path = u"/srv/x.cf";
  record.kind = input_kind::configuration_file;
  record.reports.push_back({Error, u"Ошибка чтения файла", {{u"Файл", u"/srv/x.cf"}}});
  return record;
}

TEST(RecordFormat, TextLineShowsTheAnswerOrTheMostSeriousReportsFirstLine) {
  // The synonym is shown, not the name, with the version in brackets. The report is cut at its
  // first line break, and its parameters are left out. The tab in the path is written as \t, while
  // the quotes stay as they are.
  EXPECT_EQ(text_line(identified_with_report()),
            u"/srv/Базы\\tA/1Cv8.1CD [Бух]: Бухгалтерия \"предприятия\" (3.0.1) <Error> Ошибка формата потока.");
  EXPECT_EQ(text_line(failed_without_findings()), u"/srv/x.cf: <Error> Ошибка чтения файла");
  scan_record multi_line = identified_with_report();
  // The name and version are still set in this copy, but a failed record shows only its report.
  multi_line.status = record_status::failed;
  EXPECT_EQ(text_line(multi_line), u"/srv/Базы\\tA/1Cv8.1CD [Бух]: <Error> Ошибка формата потока.");
  // With no version the brackets are dropped too, and an identified record with no reports ends
  // after its synonym.
  scan_record report;
  report.path = u"/srv/Отчет.erf";
  report.kind = input_kind::external_report;
  report.status = record_status::identified;
  report.name = u"Отчет";
  report.synonym = u"Отчет по продажам";
  EXPECT_EQ(text_line(report), u"/srv/Отчет.erf: Отчет по продажам");
}

TEST(RecordFormat, TextLineNamesTroubleByItsMostSeriousReport) {
  const report side_warning{Warning, u"Ошибка распаковки записи locale.inf в таблице PARAMS", {}};
  const report cause{Error, u"Не найдена запись version в таблице CONFIG\nвторая строка", {{u"Файл", u"b.1CD"}}};
  const report note{Info, u"Список баз прочитан", {}};
  struct line_case {
    record_status status;
    std::vector<report> reports;
    std::u16string line;
  };
  // Error outranks Warning, and Warning outranks Info, whatever the order of the reports. An
  // identified base shows its worst report only from Warning up, so a lone Info adds nothing. A
  // failed one shows its worst report even when that is an Info. A skipped one shows its first
  // report and then the worst trouble.
  const line_case cases[] = {
      // An identified base whose file disagrees with its header: the scan says so as idscout does.
      {record_status::identified, {cause}, u"b.1CD: Учет (1.0) <Error> Не найдена запись version в таблице CONFIG"},
      {record_status::identified, {side_warning, cause}, u"b.1CD: Учет (1.0) <Error> Не найдена запись version в таблице CONFIG"},
      {record_status::identified, {note, side_warning}, u"b.1CD: Учет (1.0) <Warning> Ошибка распаковки записи locale.inf в таблице PARAMS"},
      {record_status::identified, {note}, u"b.1CD: Учет (1.0)"},
      // A failed one shows its cause, not the side warning before it.
      {record_status::failed, {side_warning, cause}, u"b.1CD: <Error> Не найдена запись version в таблице CONFIG"},
      {record_status::failed, {note, side_warning}, u"b.1CD: <Warning> Ошибка распаковки записи locale.inf в таблице PARAMS"},
      {record_status::failed, {note}, u"b.1CD: <Info> Список баз прочитан"},
      {record_status::failed, {}, u"b.1CD: "},
      // A skipped one keeps the reason it was skipped first, its trouble after it.
      {record_status::skipped, {note, side_warning}, u"b.1CD: <Info> Список баз прочитан <Warning> Ошибка распаковки записи locale.inf в таблице PARAMS"},
  };
  for (const line_case& c : cases) {
    scan_record record;
    record.path = u"b.1CD";
    record.kind = input_kind::database;
    record.status = c.status;
    // Only an identified record gets a name and version here, since the failed and skipped lines
    // must be built from reports alone.
    if (c.status == record_status::identified) {
      record.name = u"Учет";
      record.synonym = u"Учет";
      record.version = u"1.0";
    }
    record.reports = c.reports;
    EXPECT_EQ(text_line(record), c.line);
  }
}

TEST(RecordFormat, TextLineIsOneLineThatSteersNoTerminal) {
  // Every control character in a name, and the name that would show a healthy
  // base while hiding its own error.
  std::u16string every_control;
  // Built character by character because the set starts with the null character, which would end a
  // plain string literal.
  for (char16_t c = 0; c < 0x20; ++c) every_control += c;
  // Past the ASCII controls: DEL, two controls of the 0x80 to 0x9F range, a right-to-left
  // override, a direction isolate and a line separator.
  every_control += u"\x7F\x85\x9B\u202E\u2066\u2028";
  const std::u16string escaped_controls =
      u"\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\t\\n\\x0B\\x0C\\r\\x0E\\x0F\\x10\\x11\\x12\\x13"
      u"\\x14\\x15\\x16\\x17\\x18\\x19\\x1A\\e\\x1C\\x1D\\x1E\\x1F\\x7F\\x85\\x9B\\u202E\\u2066\\u2028";
  // Printed raw, this name would erase the line, return to its start, draw a healthy base's line
  // and then switch to concealed text, hiding the error that follows.
  const std::u16string spoof = u"a\x1B[2K\rbases/Buh/1Cv8.1CD: Бухгалтерия (3.0.150.22)\x1B[8m.1cd";
  struct name_case {
    std::u16string path;
    std::u16string shown;
  };
  // The doubled backslashes of the Windows path keep a real backslash apart from one that starts
  // an escape. The last path holds undecodable bytes, which show as their values.
  const name_case cases[] = {
      {u"/srv/" + every_control + u".cf", u"/srv/" + escaped_controls + u".cf"},
      {spoof, u"a\\e[2K\\rbases/Buh/1Cv8.1CD: Бухгалтерия (3.0.150.22)\\e[8m.1cd"},
      {u"C:\\Базы\\1Cv8.1CD", u"C:\\\\Базы\\\\1Cv8.1CD"},
      {u"/srv/\xDCE2\xDCD5\xDCDB.1cd", u"/srv/\\xE2\\xD5\\xDB.1cd"},
  };
  for (const name_case& c : cases) {
    scan_record record;
    record.path = c.path;
    record.kind = input_kind::database;
    record.reports.push_back({Error, u"Не найдена запись version в таблице CONFIG", {{u"Файл", c.path}}});
    EXPECT_EQ(text_line(record), c.shown + u": <Error> Не найдена запись version в таблице CONFIG");
  }

  // Every value of the line, not the path alone.
  scan_record values;
  values.path = u"p";
  values.list_entry = u"Бух\nгалтерия";
  values.kind = input_kind::database;
  values.status = record_status::identified;
  values.name = u"n";
  values.synonym = u"Учет\x1B]0;title\x07";
  values.version = u"1.0\r";
  // The literal is split because a hex escape takes every hex digit after it: unsplit, \x9B would
  // run on into the 31.
  values.reports.push_back({Warning, u"Запись\x9B" u"31m", {}});
  configuration_identity main;
  main.synonym = u"Учет\x1B[1m";
  main.version = u"2.0";
  // The main configuration's synonym passes through the same escaping. Its bracket stands after
  // the base's own version and before the report.
  values.inventory.emplace().main_configuration = main;
  EXPECT_EQ(text_line(values), u"p [Бух\\nгалтерия]: Учет\\e]0;title\\x07 (1.0\\r) [pending: Учет\\e[1m (2.0)] "
                               u"<Warning> Запись\\x9B31m");
}

TEST(RecordFormat, NameThatIsNotUtf8KeepsItsBytesInEveryFormat) {
  // The same base under its name in CP1251 bytes and in KOI8-R bytes.
  const std::u16string cp1251 = u"/srv/\xDCC1\xDCF3\xDCF5.1CD";  // "Бух"
  const std::u16string koi8 = u"/srv/\xDCE2\xDCD5\xDCC8.1CD";    // "Бух"
  // Each path adds three strings in this order: the base64 of its bytes, the first TSV column and
  // the text line. The expected list below follows it.
  std::vector<std::string> shown;
  for (const std::u16string& path : {cp1251, koi8}) {
    scan_record record = failed_without_findings();
    record.path = path;
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json_line(record));
    // JSON text must be valid Unicode, so each undecodable byte becomes U+FFFD, three bytes in
    // UTF-8. Both paths then read the same here, and only path_bytes tells them apart.
    EXPECT_EQ(parsed["path"], "/srv/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.1CD");
    // This needs ordered_json, which keeps the keys as written; plain json would sort them.
    EXPECT_EQ(std::next(parsed.begin()).key(), "path_bytes");
    shown.push_back(parsed["path_bytes"].get<std::string>());
    // The first tab ends the path column, because a tab within a path is escaped.
    shown.push_back(tsv_row(record).substr(0, tsv_row(record).find('\t')));
    shown.push_back(utf16_to_utf8(text_line(record)));
  }
  // Each path is 5 + 3 + 4 = 12 bytes, so its base64 is 16 characters without padding. It encodes
  // the name's own bytes, not the replacement characters.
  EXPECT_EQ(shown, (std::vector<std::string>{"L3Nydi/B8/UuMUNE", "/srv/\\xC1\\xF3\\xF5.1CD",
                                             "/srv/\\xC1\\xF3\\xF5.1CD: <Error> Ошибка чтения файла",
                                             "L3Nydi/i1cguMUNE", "/srv/\\xE2\\xD5\\xC8.1CD",
                                             "/srv/\\xE2\\xD5\\xC8.1CD: <Error> Ошибка чтения файла"}));
  // Lengths that leave one and two bytes over a group of three.
  scan_record record = failed_without_findings();
  // One byte gives two padding signs, two bytes give one and three give none. The lone byte FF,
  // for instance, becomes /w==.
  for (const auto& [path, base64] : {std::pair<std::u16string, std::string>{u"\xDCFF", "/w=="},
                                     {u"a\xDCFF", "Yf8="}, {u"ab\xDCFF", "YWL/"}}) {
    record.path = path;
    EXPECT_EQ(nlohmann::json::parse(json_line(record))["path_bytes"], base64);
  }
}

TEST(RecordFormat, TsvRowHoldsEveryColumnEscaped) {
  // There are 21 columns, so a row holds 20 tabs however many of its values are missing.
  EXPECT_EQ(tsv_header(),
            "path\tlist_entry\tkind\tstatus\tlayout\tpage_size\tname\tsynonym\tversion\tvendor\tcompatibility_mode\t"
            "reports\tmain_configuration\textensions\tpurpose\tplatform_required\tusers\tlocale\tinfobase_id\t"
            "change\tchanged_fields\n");
  // All reports share one column. Each parameter follows on a line of its own after a tab, and the
  // joined text is then escaped, so those breaks show as \n and \t. The nine tabs before the line
  // end stand for the nine empty columns after the reports.
  EXPECT_EQ(tsv_row(identified_with_report()),
            "/srv/Базы\\tA/1Cv8.1CD\tБух\tdatabase\tidentified\t8.3.8.0\t16384\tБухгалтерия\t"
            "Бухгалтерия \"предприятия\"\t3.0.1\tФирма \"1С\"\t8.3.14\t"
            "<Error> Ошибка формата потока.\\nВторая строка\\n\\tПозиция = 17\\n\\tПуть = a\\\\b\\n<Warning> Ещё"
            "\t\t\t\t\t\t\t\t\t\n");
  EXPECT_EQ(tsv_row(failed_without_findings()),
            "/srv/x.cf\t\tconfiguration_file\tfailed\t\t\t\t\t\t\t\t<Error> Ошибка чтения файла\\n\\tФайл = /srv/x.cf"
            "\t\t\t\t\t\t\t\t\t\n");
}

TEST(RecordFormat, JsonLineHoldsTheKeysInOrderWithNulls) {
  // Compared as text, because parsing would lose the spacing and the final line break. A missing
  // value is written as null and its key is kept. path_bytes is null when the path decodes in
  // full.
  EXPECT_EQ(json_line(failed_without_findings()),
            "{\"path\":\"/srv/x.cf\",\"path_bytes\":null,\"list_entry\":null,\"kind\":\"configuration_file\",\"status\":\"failed\","
            "\"layout\":null,\"page_size\":null,\"name\":null,\"synonym\":null,\"version\":null,\"vendor\":null,"
            "\"compatibility_mode\":null,\"reports\":[{\"kind\":\"Error\",\"text\":\"Ошибка чтения файла\",\"parameters\":{\"Файл\":\"/srv/x.cf\"}}],"
            "\"main_configuration\":null,\"extensions\":null,\"purpose\":null,\"platform_required\":null,\"users\":null,"
            "\"locale\":null,\"infobase_id\":null,\"change\":null,\"changed_fields\":null}\n");
  // Lookups by key do not depend on order, so plain json will do here. The parsed path holds a
  // real tab and the parameter a single backslash: the TSV escapes are not used in JSON.
  nlohmann::json parsed = nlohmann::json::parse(json_line(identified_with_report()));
  EXPECT_EQ(parsed["path"], "/srv/Базы\tA/1Cv8.1CD");
  EXPECT_EQ(parsed["list_entry"], "Бух");
  EXPECT_EQ(parsed["page_size"], 16384);
  EXPECT_EQ(parsed["synonym"], "Бухгалтерия \"предприятия\"");
  EXPECT_EQ(parsed["vendor"], "Фирма \"1С\"");
  EXPECT_EQ(parsed["compatibility_mode"], "8.3.14");
  EXPECT_EQ(parsed["reports"][0]["parameters"]["Путь"], "a\\b");
  EXPECT_EQ(parsed["reports"][1]["kind"], "Warning");
  // A report without parameters gives an empty object, not null.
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
  // A skipped record with only an Info is clean. Being identified is not enough: the last record
  // below has a name and version but also an Error.
  EXPECT_TRUE(record_is_clean(skipped));
  EXPECT_FALSE(record_is_clean(failed_without_findings()));
  EXPECT_FALSE(record_is_clean(identified_with_report()));
}

// A base with a pending main configuration and two extensions, one read only
// as far as its row: every key of the inventory in each format.
scan_record base_with_inventory() {
  scan_record record = identified_with_report();
  // The fixture's reports are dropped so that the text line ends with the inventory.
  record.reports.clear();
  base_inventory& inventory = record.inventory.emplace();
  configuration_identity main;
  main.name = u"Бухгалтерия";
  // The line break tells the formats apart: the text line and the TSV column turn it into a space,
  // while JSON keeps it.
  main.synonym = u"Бухгалтерия\nпредприятия";
  main.version = u"3.0.2";
  main.vendor = u"Фирма \"1С\"";
  main.compatibility_mode = u"8.3.14";
  inventory.main_configuration = main;
  inventory.saved_at = u"2024-05-01T10:20:30";
  inventory.saved_records = 4;
  // The fourth value is the purpose as a number: 0 is written as patch, 1 as customization and 2
  // as add_on. The empty version here stays an empty string in JSON, while the unset one of the
  // next extension becomes null.
  inventory.extensions.push_back({u"Исправления", u"Исправления ошибок", u"", 0, u"8.3.14"});
  inventory.extensions.push_back({u"Сломанное", std::nullopt, std::nullopt, 2, std::nullopt});
  inventory.platform_required = u"8.3.13";
  inventory.users = 3;
  inventory.locale = u"ru_RU";
  inventory.infobase_id = u"cfbe17c0-1d5b-4008-8564-551d9a3788ba";
  return record;
}

TEST(RecordFormat, InventoryInEachFormat) {
  const scan_record record = base_with_inventory();
  // The count of extensions includes the one of which only the row was read.
  EXPECT_EQ(text_line(record), u"/srv/Базы\\tA/1Cv8.1CD [Бух]: Бухгалтерия \"предприятия\" (3.0.1) "
                               u"[pending: Бухгалтерия предприятия (3.0.2)] [extensions: 2]");
  const std::string row = tsv_row(record);
  // The two leading tabs enclose the empty reports column. The extensions appear as a count, the
  // purpose is empty for a base, and the two change columns close the row.
  EXPECT_NE(row.find("\t\tБухгалтерия предприятия (3.0.2)\t2\t\t8.3.13\t3\tru_RU\tcfbe17c0-1d5b-4008-8564-551d9a3788ba\t\t\n"),
            std::string::npos)
      << row;
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json_line(record));
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  // The last ten keys, from the reports on; those before them are covered by the exact comparison
  // in the test of the JSON line.
  const std::vector<std::string> tail(keys.end() - 10, keys.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"reports", "main_configuration", "extensions", "purpose",
                                            "platform_required", "users", "locale", "infobase_id", "change",
                                            "changed_fields"}));
  // The whole object is compared, so it also shows that saved_at is written there and
  // saved_records is not.
  EXPECT_EQ(parsed["main_configuration"],
            nlohmann::ordered_json::parse(R"({"name":"Бухгалтерия","synonym":"Бухгалтерия\nпредприятия","version":"3.0.2",
              "vendor":"Фирма \"1С\"","compatibility_mode":"8.3.14","saved_at":"2024-05-01T10:20:30"})"));
  EXPECT_EQ(parsed["extensions"], nlohmann::ordered_json::parse(R"([
      {"name":"Исправления","synonym":"Исправления ошибок","version":"","purpose":"patch","compatibility_mode":"8.3.14"},
      {"name":"Сломанное","synonym":null,"version":null,"purpose":"add_on","compatibility_mode":null}])"));
  EXPECT_TRUE(parsed["purpose"].is_null());
  EXPECT_EQ(parsed["platform_required"], "8.3.13");
  EXPECT_EQ(parsed["users"], 3);

  // A base that holds none: an empty list, no main configuration, nothing added to the line.
  scan_record bare = identified_with_report();
  bare.reports.clear();
  // An inventory that is present but empty differs from none: its extensions are an empty list,
  // while the extension file below, with no inventory, has null.
  bare.inventory.emplace();
  EXPECT_EQ(text_line(bare), u"/srv/Базы\\tA/1Cv8.1CD [Бух]: Бухгалтерия \"предприятия\" (3.0.1)");
  const nlohmann::json bare_json = nlohmann::json::parse(json_line(bare));
  EXPECT_EQ(bare_json["extensions"], nlohmann::json::array());
  EXPECT_TRUE(bare_json["main_configuration"].is_null());
  EXPECT_TRUE(bare_json["users"].is_null());

  // An extension file: its purpose; no list of extensions.
  scan_record extension = failed_without_findings();
  extension.kind = input_kind::configuration_extension;
  extension.purpose = 1;
  const nlohmann::json extension_json = nlohmann::json::parse(json_line(extension));
  EXPECT_EQ(extension_json["purpose"], "customization");
  EXPECT_TRUE(extension_json["extensions"].is_null());
  // Empty reports, main configuration and extensions come before the purpose, and six empty
  // columns follow it.
  EXPECT_NE(tsv_row(extension).find("\t\t\tcustomization\t\t\t\t\t\t\n"), std::string::npos);
}

}  // namespace
}  // namespace idscout::scan
