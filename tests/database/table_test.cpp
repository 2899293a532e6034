/*
 * Gives table descriptions to the table constructor and checks what comes out: the reports, the
 * fields and their offsets, the record count and the index starts. A valid CONFIG description
 * serves as the base, and a test replaces the elements it is about. Where objects are opened, the
 * page numbers come from an objects_database, and the table must be opened over that same
 * database. The constructor gathers failures, and testing::report_opening hands them to the
 * report_recorder alive at that moment, so the recorder has to exist before that call.
 */
#include "database/table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "platform/text.h"
#include "support/report_recorder.h"
#include "support/table_builder.h"

namespace idscout {
namespace {

using testing::catalogue_builder;
using testing::objects_database;
using testing::opened_database;
using testing::report_recorder;

// A CONFIG description made of its six elements; rows below replace one.
struct parts {
  // The quotes belong to the value, since text() inserts it as it stands; a test can thus write 7
  // and get a name that is no string.
  std::u16string name = u"\"CONFIG\"";
  // A field is its name, type, NULL flag (0 or 1), length, precision and case sensitivity, CS or
  // CI.
  std::u16string fields = u"{\"Fields\",{\"FILENAME\",\"NVC\",0,128,0,\"CS\"},{\"BINARYDATA\",\"I\",1,0,0,\"CI\"}}";
  // An index is its name and type, then one pair of field name and length for each field in it.
  std::u16string indexes = u"{\"Indexes\",{\"PK\",1,{\"FILENAME\",128}}}";
  // The flag is a string, "0" or "1"; a bare number here is a fault.
  std::u16string lock = u"{\"Recordlock\",\"0\"}";
  // Pages of the data, blob and index objects, in that order; 0 means there is none.
  std::u16string files = u"{\"Files\",0,0,0}";

  std::u16string text() const {
    // The literal 0 is the second of the six elements. The line break after it matters to a test
    // below, which searches for the comma, 0, comma and line break together.
    return u"{" + name + u",0,\n" + fields + u",\n" + indexes + u",\n" + lock + u",\n" + files + u"}";
  }
};

// Each of these helpers replaces one element and keeps the defaults for the rest. The new text is
// not checked, so it can be faulty on purpose.
parts with_name(std::u16string v) { parts p; p.name = std::move(v); return p; }
parts with_fields(std::u16string v) { parts p; p.fields = std::move(v); return p; }
parts with_indexes(std::u16string v) { parts p; p.indexes = std::move(v); return p; }
parts with_lock(std::u16string v) { parts p; p.lock = std::move(v); return p; }
parts with_files(std::u16string v) { parts p; p.files = std::move(v); return p; }

// CONFIG of two fields A and B, no indexes, a record lock (a 34-byte record)
// and its data in the first object of `base`.
parts locked_two_fields(const objects_database& base) {
  // The 34 bytes are the deleted marker (1), the VERSION field that the record lock adds (8), A (2
  // + 2 * 10 = 22) and B (3).
  parts p = with_fields(u"{\"Fields\",{\"A\",\"NVC\",0,10,0,\"CS\"},{\"B\",\"N\",0,5,0,\"CS\"}}");
  // The default index names FILENAME, a field this description no longer has, and would be
  // refused.
  p.indexes = u"{\"Indexes\"}";
  p.lock = u"{\"Recordlock\",\"1\"}";
  // The page number belongs to this database, so the table must be opened over the same one.
  p.files = u"{\"Files\"," + base.page_text(0) + u",0,0}";
  return p;
}

// The texts are passed in directly, so this number just labels the description. Table reports show
// it in hexadecimal, the parser's path in decimal.
constexpr uint32_t kBlock = 300;  // 0x12C

struct error_case {
  std::u16string text;
  std::string report;  // the one report, as "text | name = value | …"
};

std::string fields_of(const std::string& one_field) {
  return "{\"Fields\"," + one_field + "}";
}

TEST(TableDescription, EveryFaultIsReportedWithItsParametersAndResetsTheTable) {
  // The suffixes grow with what is known: the block from the start, the table once its name is
  // read, the index once its own name is read.
  const std::string b = " | Блок = 0x12C";
  const std::string bt = b + " | Таблица = CONFIG";
  const std::string pk = bt + " | Индекс = PK";
  auto f = [](const char* field) { return utf8_to_utf16(fields_of(field)); };
  // Rows follow the order in which the elements stand. Positions in reports count from one, and
  // field types, flags and field names are compared with case, so nvc, cs and filename are faults.
  // A length must fit int32_t and not be negative: 2147483648 and -1 get the same report as a
  // string does. One report is expected for each row, so reading has to stop at the first fault.
  const error_case cases[] = {
      {u"{\"CONFIG\"},{\"X\"}", "Ошибка разбора текста описания таблицы. Количество узлов не равно 1." + b + " | Узлов = 2"},
      {u"{\"CONFIG\",0}", "Ошибка разбора текста описания таблицы. Количество узлов не равно 6." + b + " | Узлов = 2"},
      {with_name(u"7").text(), "Ошибка получения имени таблицы. Узел не является строкой." + b},
      {with_fields(u"\"Fields\"").text(), "Ошибка получения полей таблицы. Узел не является деревом." + bt},
      {with_fields(u"{\"Fields\"}").text(), "Ошибка получения полей таблицы. Нет узлов описаня полей." + bt},
      {with_fields(u"{1,{\"A\",\"L\",0,0,0,\"CS\"}}").text(),
       "Ошибка получения полей таблицы. Ожидаемый узел Fields не является строкой." + bt},
      {with_fields(u"{\"fields\",{\"A\",\"L\",0,0,0,\"CS\"}}").text(),
       "Ошибка получения полей таблицы. Узел не Fields." + bt + " | Узел = fields"},
      {with_fields(u"{\"Fields\",{\"A\",\"L\",0,0,0,\"CS\"},{\"B\",\"L\",0,0,0}}").text(),
       "Ошибка получения узла очередного поля таблицы. Количество узлов поля не равно 6." + bt +
           " | Номер поля = 2 | Узлов = 5"},
      {with_fields(f("{5,\"L\",0,0,0,\"CS\"}")).text(),
       "Ошибка получения имени поля таблицы. Узел не является строкой." + bt + " | Номер поля = 1"},
      {with_fields(f("{\"A\",5,0,0,0,\"CS\"}")).text(),
       "Ошибка получения типа поля таблицы. Узел не является строкой." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"nvc\",0,10,0,\"CS\"}")).text(),
       "Неизвестный тип поля таблицы." + bt + " | Поле = A | Тип поля = nvc"},
      {with_fields(f("{\"A\",\"NVC\",\"0\",10,0,\"CS\"}")).text(),
       "Ошибка получения признака NULL поля таблицы. Узел не является числом." + bt + " | Поле = A | Тип поля = NVC"},
      {with_fields(f("{\"A\",\"NVC\",2,10,0,\"CS\"}")).text(),
       "Неизвестное значение признака NULL поля таблицы." + bt + " | Поле = A | Признак NULL = 2"},
      {with_fields(f("{\"A\",\"NVC\",0,\"10\",0,\"CS\"}")).text(),
       "Ошибка получения длины поля таблицы. Узел не является числом." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"NVC\",0,2147483648,0,\"CS\"}")).text(),
       "Ошибка получения длины поля таблицы. Узел не является числом." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"B\",0,-1,0,\"CS\"}")).text(),
       "Ошибка получения длины поля таблицы. Узел не является числом." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"N\",0,10,\"0\",\"CS\"}")).text(),
       "Ошибка получения точности поля таблицы. Узел не является числом." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"N\",0,10,0,1}")).text(),
       "Ошибка получения регистрочувствительности поля таблицы. Узел не является строкой." + bt + " | Поле = A"},
      {with_fields(f("{\"A\",\"N\",0,10,0,\"cs\"}")).text(),
       "Неизвестное значение регистрочувствительности поля таблицы." + bt +
           " | Поле = A | Регистрочувствительность = cs"},
      {with_indexes(u"\"Indexes\"").text(), "Ошибка получения индексов таблицы. Узел не является деревом." + bt},
      {with_indexes(u"{}").text(), "Ошибка получения индексов таблицы. Нет узлов описаня индексов." + bt},
      {with_indexes(u"{1,{\"PK\",1,{\"FILENAME\",128}}}").text(),
       "Ошибка получения индексов таблицы. Ожидаемый узел Indexes не является строкой." + bt},
      {with_indexes(u"{\"indexes\",{\"PK\",1,{\"FILENAME\",128}}}").text(),
       "Ошибка получения индексов таблицы. Узел не Indexes." + bt + " | Узел = indexes"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1}}").text(),
       "Ошибка получения очередного индекса таблицы. Нет узлов описаня полей индекса." + bt + " | Номер индекса = 1"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{\"FILENAME\",128}},{2,1,{\"FILENAME\",128}}}").text(),
       "Ошибка получения имени индекса таблицы. Узел не является строкой." + bt + " | Номер индекса = 2"},
      {with_indexes(u"{\"Indexes\",{\"PK\",\"1\",{\"FILENAME\",128}}}").text(),
       "Ошибка получения типа индекса таблицы. Узел не является числом." + pk},
      {with_indexes(u"{\"Indexes\",{\"PK\",3,{\"FILENAME\",128}}}").text(),
       "Неизвестный тип индекса таблицы." + pk + " | Тип индекса = 3"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{\"FILENAME\",128},{\"BINARYDATA\"}}}").text(),
       "Ошибка получения очередного поля индекса таблицы. Количество узлов поля не равно 2." + pk +
           " | Номер поля индекса = 2 | Узлов = 1"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{1,128}}}").text(),
       "Ошибка получения имени поля индекса таблицы. Узел не является строкой." + pk + " | Номер поля индекса = 1"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{\"NOFIELD\",128}}}").text(),
       "Ошибка получения индекса таблицы. Не найдено поле таблицы по имени поля индекса." + pk +
           " | Поле индекса = NOFIELD"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{\"filename\",128}}}").text(),
       "Ошибка получения индекса таблицы. Не найдено поле таблицы по имени поля индекса." + pk +
           " | Поле индекса = filename"},
      {with_indexes(u"{\"Indexes\",{\"PK\",1,{\"FILENAME\",\"128\"}}}").text(),
       "Ошибка получения длины поля индекса таблицы. Узел не является числом." + pk + " | Поле индекса = FILENAME"},
      {with_lock(u"{\"Recordlock\"}").text(),
       "Ошибка получения типа блокировки таблицы. Количество узлов не равно 2." + bt},
      {with_lock(u"{1,\"0\"}").text(),
       "Ошибка получения типа блокировки таблицы. Ожидаемый узел Recordlock не является строкой." + bt},
      {with_lock(u"{\"RecordLock\",\"0\"}").text(),
       "Ошибка получения типа блокировки таблицы. Узел не Recordlock." + bt + " | Узел = RecordLock"},
      {with_lock(u"{\"Recordlock\",0}").text(), "Ошибка получения типа блокировки таблицы. Узел не является строкой." + bt},
      {with_lock(u"{\"Recordlock\",\"2\"}").text(),
       "Неизвестное значение типа блокировки таблицы." + bt + " | Тип блокировки = 2"},
      {with_files(u"{\"Files\",1,2}").text(), "Ошибка получения файлов таблицы. Количество узлов не равно 4." + bt},
      {with_files(u"{1,0,0,0}").text(),
       "Ошибка получения файлов таблицы. Ожидаемый узел Files не является строкой." + bt},
      {with_files(u"{\"files\",0,0,0}").text(), "Ошибка получения файлов таблицы. Узел не Files." + bt + " | Узел = files"},
      {with_files(u"{\"Files\",0,\"0\",0}").text(),
       "Ошибка получения файла таблицы. Узел не является числом." + bt + " | Номер файла = 2"},
      {with_files(u"{\"Files\",0,0,99999999999}").text(),
       "Ошибка получения файла таблицы. Узел не является числом." + bt + " | Номер файла = 3"},
  };
  for (const error_case& c : cases) {
    report_recorder recorder;
    // A null database is enough: these faults are found before an object is opened.
    table t(nullptr, c.text, kBlock);
    testing::report_opening(t);
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{c.report}) << utf16_to_utf8(c.text);
    EXPECT_TRUE(t.bad());
    // Even a fault in the last element, Files, leaves nothing of the fields and indexes read
    // before it.
    EXPECT_EQ(t.field_count(), 0);
    EXPECT_EQ(t.index_count(), 0);
    EXPECT_EQ(t.record_length(), 0);
    EXPECT_FALSE(t.recordlock());
  }
}

TEST(TableDescription, SyntaxErrorIsReportedByTheParserWithTheBlockPathThenByTheTable) {
  report_recorder recorder;
  // The second closing brace is one too many. The parser reports it first, and the table then adds
  // that its text could not be parsed.
  table t(nullptr, u"{\"CONFIG\",0}}", kBlock);
  testing::report_opening(t);
  ASSERT_EQ(recorder.lines().size(), 2u);
  EXPECT_NE(recorder.lines()[0].find("Путь = Блок 300"), std::string::npos) << recorder.lines()[0];
  EXPECT_EQ(recorder.lines()[1], "Ошибка разбора текста описания таблицы. | Блок = 0x12C");
  EXPECT_TRUE(t.bad());
}

TEST(TableDescription, OtherTablesStopAfterTheNameWithoutReport) {
  for (const std::u16string name : {u"\"PARAMS\"", u"\"CONFIGSAVE\""}) {
    report_recorder recorder;
    parts p = with_name(name);
    p.lock = u"{\"Recordlock\",0}";  // faulty, but never examined
    table t(nullptr, p.text(), kBlock);
    testing::report_opening(t);
    EXPECT_TRUE(recorder.lines().empty());
    // Stopping after the name is no failure, yet such a table has no fields to serve and so counts
    // as bad.
    EXPECT_TRUE(t.bad());
    EXPECT_EQ(t.name(), name.substr(1, name.size() - 2));
    EXPECT_EQ(t.field_count(), 0);
  }
  report_recorder recorder;
  // An empty text has no name to judge; it gives a bad table and no report.
  table empty(nullptr, u"", kBlock);
  testing::report_opening(empty);
  EXPECT_TRUE(recorder.lines().empty());
  EXPECT_TRUE(empty.bad());
}

// Every description is parsed whole but built only as deep as the name, and
// CONFIG's parsed again in full: the parser's reports come once, from deep in
// the text too, before the table's own.
TEST(TableDescription, ParserReportsComeOnceWhateverTheName) {
  // The unknown value is 0 with the blank after it, hence the two blanks before the bar.
  const std::string unknown = "Ошибка формата потока. Неизвестный тип значения. | Значение = 0  | Путь = Блок 300";
  const std::string bt = " | Блок = 0x12C | Таблица = CONFIG";
  parts config_files = with_files(u"{\"Files\",0,0,0 }");
  parts other_files = config_files;
  other_files.name = u"\"PARAMS\"";
  // The x stands where the parser expects a separator. It is inside the fields, which are not
  // built for PARAMS, but the whole text is still parsed.
  parts other_fields = with_fields(u"{\"Fields\",{\"A\" x}}");
  other_fields.name = u"\"PARAMS\"";
  // Here report holds all the lines in the order expected, joined by line breaks.
  const error_case cases[] = {
      {other_files.text(), unknown},
      {config_files.text(), unknown + "\nОшибка получения файла таблицы. Узел не является числом." + bt +
                                " | Номер файла = 3"},
      {other_fields.text(),
       "Ошибка формата потока. Ошибочный символ в режиме ожидания разделителя. | Символ = x | Код символа = 0x78 | "
       "Путь = Блок 300\nОшибка разбора текста описания таблицы. | Блок = 0x12C"},
  };
  for (const error_case& c : cases) {
    report_recorder recorder;
    table t(nullptr, c.text, kBlock);
    testing::report_opening(t);
    std::string lines;
    for (const std::string& line : recorder.lines()) lines += (lines.empty() ? "" : "\n") + line;
    EXPECT_EQ(lines, c.report) << utf16_to_utf8(c.text);
    EXPECT_TRUE(t.bad());
    EXPECT_EQ(t.field_count(), 0);
  }
}

// A table read in full is built in full at once when its text begins with
// its name (blanks before and inside allowed): the parser's reports come
// once and its fields are read.
TEST(TableDescription, WantedTableIsReadTheSameHoweverItsTextBegins) {
  const std::string unknown = "Ошибка формата потока. Неизвестный тип значения. | Значение = 0  | Путь = Блок 300";
  // The names to read in full besides CONFIG, which needs no entry. The match ignores case: params
  // in a row below is read as well.
  const std::vector<std::u16string> wanted = {u"PARAMS"};
  struct start_case {
    std::u16string name;    // as written after the opening brace
    std::u16string opening;  // what comes before the name
  };
  const start_case cases[] = {
      {u"\"CONFIG\"", u"{"},
      {u"\"PARAMS\"", u"{"},
      {u"\"params\"", u"{ \r\n\t"},
      {u" \"CONFIG\"", u"\r\n{\n"},
  };
  for (const start_case& c : cases) {
    std::u16string text = with_name(c.name).text();
    text.replace(0, 1, c.opening);
    // The first match is the second element, right after the name, so the fields and files stay as
    // they were.
    text.replace(text.find(u",0,\n"), 4, u",0 ,\n");  // an unknown value the table never examines
    report_recorder recorder;
    table t(nullptr, text, kBlock, wanted);
    testing::report_opening(t);
    const std::vector<std::string> lines = recorder.lines();
    ASSERT_FALSE(lines.empty()) << utf16_to_utf8(text);
    EXPECT_EQ(lines.front(), unknown) << utf16_to_utf8(text);
    // The default description names no objects, so reports about them may follow; the parser's
    // must be first and occur once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), unknown), 1) << utf16_to_utf8(text);
    // Two fields show that the table was built in full and not left at its name.
    ASSERT_EQ(t.field_count(), 2) << utf16_to_utf8(text);
    EXPECT_EQ(t.field_by_number(1).value()->name(), u"BINARYDATA");
  }
}

// What a table meets weighs by whose it is: a fault found before the name is
// known, and every fault of CONFIG, decides; a fault of another table read in
// full, in its description or its objects, only adds to what is known.
TEST(TableFailures, WeighByTheTableTheyBelongTo) {
  // 100 bytes hold two records of 34 and 32 bytes more, which gives the object rows their failure.
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(100)});
  const std::vector<std::u16string> wanted = {u"PARAMS"};
  const parts unnamed = with_name(u"7");
  parts params_field = with_fields(u"{\"Fields\",{\"A\",\"XX\",0,1,0,\"CS\"}}");
  params_field.name = u"\"PARAMS\"";
  const parts config_field = with_fields(u"{\"Fields\",{\"A\",\"XX\",0,1,0,\"CS\"}}");
  parts params_length = locked_two_fields(base);  // 100 bytes of 34-byte records
  params_length.name = u"\"PARAMS\"";
  const parts config_length = locked_two_fields(base);
  struct weight_case {
    const char* label;
    std::u16string text;
    const char* failure;  // the one failure's text
    failure_weight weight;
  };
  const weight_case cases[] = {
      {"NameNotAString", unnamed.text(), "Ошибка получения имени таблицы. Узел не является строкой.",
       failure_weight::deciding},
      {"OtherTablesField", params_field.text(), "Неизвестный тип поля таблицы.", failure_weight::incidental},
      {"ConfigsField", config_field.text(), "Неизвестный тип поля таблицы.", failure_weight::deciding},
      {"OtherTablesObject", params_length.text(), "Длина таблицы не кратна длине записи.",
       failure_weight::incidental},
      {"ConfigsObject", config_length.text(), "Длина таблицы не кратна длине записи.", failure_weight::deciding},
  };
  for (const weight_case& c : cases) {
    table t(base.db(), c.text, kBlock, wanted);
    // The weight is not part of the report text, so the failures are read from the table directly.
    const std::vector<weighed_failure>& met = t.opening_failures().all();
    ASSERT_EQ(met.size(), 1u) << c.label;
    EXPECT_EQ(utf16_to_utf8(met[0].met.text), c.failure) << c.label;
    EXPECT_EQ(met[0].weight, c.weight) << c.label;
  }
}

// The objects of a table made with object_opening::later are opened by open_objects,
// as the constructor opens them otherwise, with the same reports.
TEST(TableObjects, ObjectsOpenedLaterAreTheSame) {
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(100)});
  const parts p = locked_two_fields(base);
  std::vector<std::string> reports;
  uint32_t records = 0;
  {
    // This recorder ends with the block, before the next one starts, so the reports of the two
    // tables stay apart.
    report_recorder at_once_reports;
    table at_once(base.db(), p.text(), kBlock);
    testing::report_opening(at_once);
    reports = at_once_reports.lines();
    records = at_once.record_count();
  }
  ASSERT_EQ(reports.size(), 1u);  // the length that is no multiple of the record's
  report_recorder now;
  table later(base.db(), p.text(), kBlock, {}, object_opening::later);
  testing::report_opening(later);
  EXPECT_TRUE(now.lines().empty());
  // The description is in order, but without its data object the table counts as bad until
  // open_objects has run.
  EXPECT_TRUE(later.bad());
  EXPECT_EQ(later.data_object(), nullptr);
  // The pages stand in the order data, blob, index, with 0 for none; open_objects empties the
  // list.
  EXPECT_EQ(later.object_pages(), (std::vector<uint32_t>{base.page(0), 0, 0}));
  later.open_objects();
  // The first call had nothing to report, so the lines now hold just what opening the objects
  // added.
  testing::report_opening(later);
  EXPECT_EQ(now.lines(), reports);
  EXPECT_FALSE(later.bad());
  EXPECT_EQ(later.record_count(), records);
  ASSERT_NE(later.data_object(), nullptr);
  EXPECT_TRUE(later.object_pages().empty());
  // A table of another name names no objects to open.
  table other(base.db(), with_name(u"\"OTHER\"").text(), kBlock, {}, object_opening::later);
  testing::report_opening(other);
  EXPECT_TRUE(other.object_pages().empty());
}

TEST(TableDescription, LowerCaseNameIsParsedInFullAndNoDataObjectLeavesItBad) {
  report_recorder recorder;
  // The name is matched without regard to case, and the reports keep it as written.
  table t(nullptr, with_name(u"\"config\"").text(), kBlock);
  testing::report_opening(t);
  // The default has an index but names no objects. The report on the index comes first, then the
  // one on the missing data.
  EXPECT_EQ(recorder.lines(),
            (std::vector<std::string>{
                "В таблице есть индексы, однако файл индексов отсутствует. | Блок = 0x12C | Таблица = config | "
                "Количество индексов = 1",
                "Отсутствует файл данных таблицы. | Блок = 0x12C | Таблица = config"}));
  EXPECT_TRUE(t.bad());
  ASSERT_EQ(t.field_count(), 2);  // fields are kept
  EXPECT_EQ(t.field_by_number(1).value()->name(), u"BINARYDATA");
  EXPECT_EQ(t.field_by_number(1).value()->type(), type_image);
  EXPECT_TRUE(t.field_by_number(1).value()->nullable());
  EXPECT_FALSE(t.field_by_number(1).value()->case_sensitive());
  EXPECT_TRUE(t.field_by_number(0).value()->case_sensitive());
  EXPECT_EQ(t.field_by_number(0).value()->length(), 128);
  ASSERT_EQ(t.index_count(), 1);
  EXPECT_EQ(t.index_at(0).name(), u"PK");
  EXPECT_TRUE(t.index_at(0).index_type());
  ASSERT_EQ(t.index_at(0).index_field_count(), 1);
  // The index points to the table's own field object, not to a copy, so the addresses must be
  // equal.
  EXPECT_EQ(t.index_at(0).index_fields()[0].target, t.field_by_number(0).value());
  EXPECT_EQ(t.index_at(0).index_fields()[0].length, 128u);
}

TEST(TableLayout, VersionFieldsFirstAndAtLeastFiveBytes) {
  struct row {
    const char* label;
    std::u16string fields;
    std::u16string lock;
    std::vector<std::pair<std::u16string, int32_t>> offsets;  // in field order
    int32_t record_length;
  };
  // Offset 0 is the deleted marker, so the first field starts at 1. In the first row VERSION takes
  // 1 to 8, A 22 bytes from 9 to 30 and B 3 bytes from 31 to 33, in all 34. RV takes 16 bytes, so
  // A moves to 17 and the record is 17 + 22 = 39. In the third row B is nullable and takes one
  // byte more: 23 + 4 = 27. A lone L needs 1 + 1 = 2 bytes, which is raised to 5.
  const row rows[] = {
      {"record lock adds VERSION first",
       u"{\"Fields\",{\"A\",\"NVC\",0,10,0,\"CS\"},{\"B\",\"N\",0,5,0,\"CS\"}}", u"\"1\"",
       {{u"A", 9}, {u"B", 31}, {u"VERSION", 1}}, 34},
      {"an RV field goes first and no VERSION is added",
       u"{\"Fields\",{\"A\",\"NVC\",0,10,0,\"CS\"},{\"R\",\"RV\",0,0,0,\"CS\"}}", u"\"1\"",
       {{u"A", 17}, {u"R", 1}}, 39},
      {"no record lock, no VERSION", u"{\"Fields\",{\"A\",\"NVC\",0,10,0,\"CS\"},{\"B\",\"N\",1,5,0,\"CS\"}}", u"\"0\"",
       {{u"A", 1}, {u"B", 23}}, 27},
      {"a lone L field gives 5", u"{\"Fields\",{\"A\",\"L\",0,0,0,\"CS\"}}", u"\"0\"", {{u"A", 1}}, 5},
  };
  // 340 is ten records of 34 bytes and 68 of 5; with 39 and 27 a remainder is left, which does not
  // make the table bad.
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(340)});
  for (const row& r : rows) {
    parts p = with_fields(r.fields);
    p.indexes = u"{\"Indexes\"}";
    p.lock = u"{\"Recordlock\"," + r.lock + u"}";
    p.files = u"{\"Files\"," + base.page_text(0) + u",0,0}";
    report_recorder recorder;
    table t(base.db(), p.text(), kBlock);
    testing::report_opening(t);
    EXPECT_FALSE(t.bad()) << r.label;
    // An added VERSION counts as a field and comes last by number, though its offset is the
    // lowest.
    ASSERT_EQ(t.field_count(), static_cast<int32_t>(r.offsets.size())) << r.label;
    for (int32_t i = 0; i < t.field_count(); ++i) {
      EXPECT_EQ(t.field_by_number(i).value()->name(), r.offsets[static_cast<size_t>(i)].first) << r.label;
      EXPECT_EQ(t.field_by_number(i).value()->offset(), r.offsets[static_cast<size_t>(i)].second) << r.label << " " << i;
    }
    EXPECT_EQ(t.record_length(), r.record_length) << r.label;
    // The flag follows the description even when an RV field makes VERSION needless.
    EXPECT_EQ(t.recordlock(), r.lock == u"\"1\"") << r.label;
    EXPECT_EQ(t.record_count(), 340u / static_cast<uint32_t>(r.record_length)) << r.label;
  }
}

TEST(TableLayout, VersionFieldHasTheHiddenVersionType) {
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(34)});
  const parts p = locked_two_fields(base);
  table t(base.db(), p.text(), kBlock);
  testing::report_opening(t);
  // A and B have the numbers 0 and 1, so the added field has 2.
  const field* version = t.field_by_number(2).value();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->type(), type_hidden_version);
  EXPECT_FALSE(version->nullable());
  EXPECT_FALSE(version->case_sensitive());
  EXPECT_EQ(version->size_in_record(), 8);
}

TEST(TableLayout, RecordTooLongForItsLengthIsRefused) {
  report_recorder recorder;
  // Each field takes 2 + 2 * 1073741823 = 2147483648 bytes. Two of them and the marker make
  // 4294967297, which in 32 bits would wrap to 1, so the sum has to be wider.
  parts p = with_fields(
      u"{\"Fields\",{\"A\",\"NVC\",0,1073741823,0,\"CS\"},{\"B\",\"NVC\",0,1073741823,0,\"CS\"}}");
  p.indexes = u"{\"Indexes\"}";
  table t(nullptr, p.text(), kBlock);
  testing::report_opening(t);
  EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Ошибка получения полей таблицы. Длина записи больше допустимой. | "
                                                       "Блок = 0x12C | Таблица = CONFIG | Длина записи = 4294967297"});
  EXPECT_TRUE(t.bad());
  EXPECT_EQ(t.record_length(), 0);

  // Within 32 bits but longer than the whole file: no buffer may be sized by it.
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(100)});
  const uint64_t file_bytes = uint64_t{base.db()->page_count} * base.db()->page_size;
  // A record of one NVC field takes 1 + 2 * units + 2 bytes. Solving for units gives the longest
  // field that fits the file, and one unit more is the first that does not: with an even file
  // size, the records are one byte below and one byte above it.
  for (uint64_t units : {(file_bytes - 1 - 2) / 2, (file_bytes - 1 - 2) / 2 + 1}) {
    report_recorder fits;
    p.fields = u"{\"Fields\",{\"A\",\"NVC\",0," + decimal_text(units) + u",0,\"CS\"}}";
    p.files = u"{\"Files\"," + base.page_text(0) + u",0,0}";
    table u(base.db(), p.text(), kBlock);
    testing::report_opening(u);
    const uint64_t record = 1 + 2 * units + 2;
    // A record that fits is accepted although the object holds just 100 bytes; the limit is the
    // file, not the table's data.
    EXPECT_EQ(u.bad(), record > file_bytes) << record;
    if (record > file_bytes) {
      EXPECT_EQ(fits.lines(), std::vector<std::string>{"Ошибка получения полей таблицы. Длина записи больше "
                                                       "допустимой. | Блок = 0x12C | Таблица = CONFIG | Длина записи = " +
                                                       std::to_string(record)});
    }
  }
}

TEST(TableObjects, RecordCountAndLengthMismatch) {
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(100)});
  const parts p = locked_two_fields(base);
  report_recorder recorder;
  table t(base.db(), p.text(), kBlock);
  testing::report_opening(t);
  EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Длина таблицы не кратна длине записи. | Блок = 0x12C | "
                                                       "Таблица = CONFIG | Длина таблицы = 100 | Длина записи = 34"});
  // The mismatch is reported, but the two whole records still count, so the table stays good.
  EXPECT_FALSE(t.bad());
  EXPECT_EQ(t.record_count(), 2u);
  ASSERT_NE(t.data_object(), nullptr);
  EXPECT_EQ(t.blob_object(), nullptr);
  EXPECT_EQ(t.index_object(), nullptr);
}

TEST(TableObjects, IndexObjectWithoutIndexesIsReportedAndTheTableStaysGood) {
  // An empty data object is still an object: the table is not bad for having no records.
  objects_database base(ver8_2_14_0, {std::vector<uint8_t>(), std::vector<uint8_t>(4096)});
  parts p;
  p.indexes = u"{\"Indexes\"}";
  p.files = u"{\"Files\"," + base.page_text(0) + u",0," + base.page_text(1) + u"}";
  report_recorder recorder;
  table t(base.db(), p.text(), kBlock);
  testing::report_opening(t);
  EXPECT_EQ(recorder.lines(),
            std::vector<std::string>{"В таблице нет индексов, однако присутствует файл индексов. | Блок = 0x12C | "
                                     "Таблица = CONFIG | Блок индексов = " +
                                     utf16_to_utf8(hex_text(base.page(1)))});
  EXPECT_FALSE(t.bad());
  EXPECT_NE(t.index_object(), nullptr);
}

std::vector<uint8_t> index_file(size_t length, std::vector<uint32_t> entries) {
  std::vector<uint8_t> bytes(length);
  // Entry 0 is the first free page and entry i + 1 tells where index i starts, each a 32-bit
  // number. The rest stays zero, and length must have room for the entries.
  for (size_t i = 0; i < entries.size(); ++i) testing::store_u32(bytes, 4 * i, entries[i]);
  return bytes;
}

TEST(TableObjects, IndexObjectHeaderChecks) {
  struct row {
    const char* label;
    db_ver version;
    std::vector<uint8_t> index;
    std::vector<std::string> reports;  // after "Ошибка чтения индексов. "
    // one for each index; 0 where the start was refused
    std::vector<uint64_t> starts;
  };
  const std::string t = " | Таблица = CONFIG";
  // For 8.2.14 a start is a byte offset that must be a multiple of 0x1000 and lie inside the file;
  // for 8.3.8 it is a page number, so 1 means 4096. Page 2 of a file of 8192 bytes would begin at
  // 8192, just past the end. A bad length or free page leaves both starts at 0. A bad start
  // affects its own index: the next one is still checked, as the row with two reports shows, and a
  // good one is kept, as in the last row.
  const row rows[] = {
      {"length not a page multiple", ver8_2_14_0, index_file(4097, {0, 0, 0}),
       {"Длина файла индексов не кратна размеру страницы" + t + " | Длина файла индексов = 0x1001"}, {0, 0}},
      {"free page beyond", ver8_2_14_0, index_file(8192, {2, 0, 0}),
       {"Индекс первого свободного блока за пределами файла индексов" + t +
        " | Длина файла индексов = 0x2000 | Индекс свободной страницы = 0x2"},
       {0, 0}},
      {"byte offsets", ver8_2_14_0, index_file(12288, {0, 0x1000, 0x2000}), {}, {0x1000, 0x2000}},
      {"byte offset beyond and not aligned", ver8_2_14_0, index_file(8192, {1, 0x2000, 0x800}),
       {"Указанное смещение индекса за пределами файла индексов" + t +
            " | Длина файла индексов = 0x2000 | Номер индекса = 1 | Смещение индекса = 0x2000",
        "Указанное смещение индекса не кратно 0x1000" + t +
            " | Длина файла индексов = 0x2000 | Номер индекса = 2 | Смещение индекса = 0x800"},
       {0, 0}},
      {"page numbers", ver8_3_8_0, index_file(12288, {0, 1, 2}), {}, {4096, 8192}},
      {"page number beyond", ver8_3_8_0, index_file(8192, {0, 1, 2}),
       {"Указанное смещение индекса за пределами файла индексов" + t +
        " | Длина файла индексов = 8192 | Номер индекса = 2 | Смещение индекса = 8192"},
       {4096, 0}},
  };
  for (const row& r : rows) {
    objects_database base(r.version, {std::vector<uint8_t>(), r.index});
    parts p;
    p.indexes = u"{\"Indexes\",{\"PK\",1,{\"FILENAME\",128}},{\"BYDATA\",0,{\"BINARYDATA\",0},{\"FILENAME\",10}}}";
    p.files = u"{\"Files\"," + base.page_text(0) + u",0," + base.page_text(1) + u"}";
    report_recorder recorder;
    table tbl(base.db(), p.text(), kBlock);
    testing::report_opening(tbl);
    std::vector<std::string> expected;
    for (const std::string& s : r.reports) expected.push_back("Ошибка чтения индексов. " + s);
    EXPECT_EQ(recorder.lines(), expected) << r.label;
    // A fault in the index object costs index starts, not the table, since the data object is
    // there.
    EXPECT_FALSE(tbl.bad()) << r.label;
    ASSERT_EQ(tbl.index_count(), 2) << r.label;
    EXPECT_EQ(tbl.index_at(0).start(), r.starts[0]) << r.label;
    EXPECT_EQ(tbl.index_at(1).start(), r.starts[1]) << r.label;
    EXPECT_EQ(tbl.index_at(1).index_field_count(), 2) << r.label;
  }
}

TEST(TableObjects, DescriptionReadFromItsObjectAsUtf16) {
  parts p;
  p.name = u"\"CONFIG\"";
  p.indexes = u"{\"Indexes\"}";
  // The field name has code units above 0xFF, so losing the high bytes would show in the name.
  p.fields = u"{\"Fields\",{\"ИМЯ\",\"NVC\",0,10,0,\"CS\"}}";
  const std::u16string text = p.text();
  // Two bytes for each UTF-16 unit, without a byte order mark.
  std::vector<uint8_t> bytes(2 * text.size());
  for (size_t i = 0; i < text.size(); ++i) testing::store_u16(bytes, 2 * i, text[i]);
  objects_database base(ver8_2_14_0, {bytes});
  report_recorder recorder;
  // This constructor reads the text from the object at the page, and the page number takes the
  // place of kBlock in the reports.
  table t(base.db(), base.page(0));
  testing::report_opening(t);
  EXPECT_EQ(t.description(), text);
  ASSERT_EQ(t.field_count(), 1);
  EXPECT_EQ(t.field_by_number(0).value()->name(), u"ИМЯ");
  // Files 0,0,0: the description was accepted up to the missing data object.
  EXPECT_EQ(recorder.lines(), std::vector<std::string>{"Отсутствует файл данных таблицы. | Блок = " +
                                                       utf16_to_utf8(hex_text(base.page(0))) + " | Таблица = CONFIG"});
}

}  // namespace
}  // namespace idscout
