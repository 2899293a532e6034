// The infobase's statements as the drivers' dialects write them, without a
// server: a made-up dialect (bracket quoting, casts as CAST(… AS …), a
// leading TOP, a list of names as IN) shows the statements' shapes apart
// from PostgreSQL's; PostgreSQL's own statements keep their text, and name
// every function, operator, type and table with its schema.
#include "server/infobase_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <regex>

#include "server/postgresql/postgresql_dialect.h"

namespace idscout {
namespace {

// A dialect of the test's own, of a DBMS that quotes names in brackets.
class bracket_sql : public sql_dialect {
 public:
  // A closing bracket inside the name is doubled so that it can't end the quoting early: a]b
  // becomes [a]]b]. The second is_empty case rests on this.
  std::string identifier(const std::string& name) const override {
    std::string text = "[";
    for (char c : name) text += c == ']' ? std::string("]]") : std::string(1, c);
    return text + "]";
  }
  // Doubles each single quote, so it's becomes N'it''s'. The N prefix is part of the expected
  // texts, as in N'config'.
  std::string literal(const std::string& text) const override {
    std::string quoted = "N'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
  }
  // The name goes through identifier(), so a table's name is quoted by the same rule as a
  // column's.
  std::string table(const std::string& table) const override { return "dbo." + identifier(table); }
  // Upper-cases the name and adds no schema, so lower comes out as LOWER. PostgreSQL's dialect
  // writes pg_catalog.lower for the same call, which lets the expected texts show that function
  // names pass through the dialect.
  std::string function(const std::string& name) const override {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
  }
  // The operator stays bare here, where PostgreSQL's dialect wraps it as OPERATOR(pg_catalog.<=).
  std::string op(const std::string& op) const override { return op; }
  // A type that is neither text nor int4 is written as VARBINARY(MAX), which is how the summary's
  // row gets its typed NULL for the bytes column.
  std::string cast(const std::string& value, sql_type type) const override {
    const char* name = type == sql_type::text ? "NVARCHAR(MAX)" : type == sql_type::int4 ? "INT" : "VARBINARY(MAX)";
    return "CAST(" + value + " AS " + name + ")";
  }
  std::string byte_length(const std::string& value) const override { return "DATALENGTH(" + value + ")"; }
  // The number is written as given; the statements count from 1, so the first name sent is @P1.
  std::string parameter(size_t number) const override { return "@P" + std::to_string(number); }
  // The items are finished SQL expressions and are not quoted here. A comma goes before each item
  // but the first, so two items give value IN (a, b).
  std::string equals_any(const std::string& value, const std::vector<std::string>& items) const override {
    std::string text = value + " IN (";
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
    return text + ")";
  }
  // Yields the number 1 when the query finds nothing and 0 when it finds a row, where PostgreSQL's
  // NOT EXISTS yields a boolean.
  std::string no_rows(const std::string& query) const override {
    return "CASE WHEN EXISTS (" + query + ") THEN 0 ELSE 1 END";
  }
  // Style 126 is the ISO form with a T between date and time, and 19 characters cut it after the
  // seconds, as in 2024-03-05T06:07:08.
  std::string time_text(const std::string& value) const override { return "CONVERT(NVARCHAR(19), " + value + ", 126)"; }
  // The bound stands between SELECT and the columns, so the text ends in a space. PostgreSQL's
  // bound is the LIMIT at the statement's end, so a statement has to ask the dialect for both a
  // head and a tail.
  std::string limit_head(size_t rows) const override { return "TOP (" + std::to_string(rows) + ") "; }
  // Empty because limit_head has already written the bound.
  std::string limit_tail(size_t) const override { return ""; }
};

// The tables a catalogue may find, each with the platform's columns.
const std::map<std::string, known_table>& all_tables() {
  // Each entry lists the column names and, in the same order, whether each holds bytes, so the two
  // lists must keep equal lengths. The key may differ from the table's name: v8users_nameless is a
  // second form of v8users without its name column, and a test puts one of the two keys in its
  // list.
  static const std::map<std::string, known_table> kTables = {
      {"config", {"config", {"filename", "partno", "binarydata"}, {false, false, true}}},
      {"configsave", {"configsave", {"filename", "modified", "partno", "binarydata"}, {false, false, false, true}}},
      {"ibversion", {"ibversion", {"platformversionreq"}, {false}}},
      {"v8users", {"v8users", {"name", "data"}, {false, true}}},
      {"v8users_nameless", {"v8users", {"data"}, {true}}},
      {"_extensionsinfo",
       {"_extensionsinfo", {"_idrref", "_extensionorder", "_extname", "_extdata"}, {true, false, false, true}}},
  };
  return kTables;
}

// The statements over the tables `found` of all_tables() (the key), in
// `dialect`.
struct statements_over {
  // The lookup owns its list of keys, moved into it, and returns pointers into the static map of
  // all_tables(), which stay valid after the call. A key that is not in that map makes at() throw,
  // so a misspelt key fails the test instead of passing for a table not found.
  statements_over(const sql_dialect& dialect, std::vector<std::string> found)
      : statements(dialect, [found = std::move(found)](const std::string& table) -> const known_table* {
          // Compares the table's own name, not the key, so v8users is found under v8users_nameless
          // too. The first match wins.
          for (const std::string& key : found) {
            const known_table& known = all_tables().at(key);
            if (known.name == table) return &known;
          }
          // A null pointer stands for a table the catalogue did not find.
          return nullptr;
        }) {}
  infobase_statements statements;
};

// Leaves out v8users_nameless, so that v8users is found with its name column and its users can be
// counted.
const std::vector<std::string> kEveryTable = {"config", "configsave", "ibversion", "v8users", "_extensionsinfo"};

// The statement is a function because the object it is asked of is built anew for each case from
// that case's found tables.
struct statement_case {
  const char* label;
  // Keys of all_tables(), not table names.
  std::vector<std::string> found;
  std::function<std::string(const infobase_statements&)> statement;
  std::string bracket;  // the text in the bracket dialect
};

// Takes the table straight from all_tables() by its key, so the case's found list has no say in
// which columns are known. The marks of which values are bytes are dropped here and have a test of
// their own.
std::string rows_of(const infobase_statements& statements, const std::string& table,
                    const std::vector<std::string>& columns, const std::string& order) {
  return statements.rows(all_tables().at(table), columns, order).text;
}

// Gives the text without the parameters, so a case built on it checks the placeholders and not the
// names sent for them.
std::string fetch_of(const infobase_statements& statements, const std::vector<server_request>& requests,
                     fetch_summary summary) {
  return statements.fetch(requests, summary).text;
}

// The size is sent beside the bytes, and the bytes only while all parts of one file name together
// stay within 268435456 bytes (256 MiB). The sum runs over the name's partition, so past that
// limit every part comes with NULL bytes but still tells its size.
const std::string kRecordColumns =
    "SELECT CAST(N'config' AS NVARCHAR(MAX)), CAST(filename AS NVARCHAR(MAX)), partno, DATALENGTH(binarydata), "
    "CASE WHEN SUM(DATALENGTH(binarydata)) OVER (PARTITION BY CAST(filename AS NVARCHAR(MAX))) <= 268435456 "
    "THEN binarydata END";
// Five typed NULLs stand in the places of a record's five columns, so that the summary can be
// joined to the records by UNION ALL, which needs equal column counts and matching types. The five
// summary values follow the closing comma, ten columns in all.
const std::string kSummaryRow =
    "SELECT CAST(NULL AS NVARCHAR(MAX)), CAST(NULL AS NVARCHAR(MAX)), CAST(NULL AS INT), CAST(NULL AS INT), "
    "CAST(NULL AS VARBINARY(MAX)), ";

// Each expected text is the whole statement, compared character for character, so a change of
// spacing or column order in the statements must be carried over here.
const statement_case kCases[] = {
    {"is_empty", kEveryTable, [](const infobase_statements& s) { return s.is_empty("config"); },
     "SELECT CASE WHEN EXISTS (SELECT 1 FROM dbo.[config]) THEN 0 ELSE 1 END"},
    {"is_empty of a name with a bracket", {}, [](const infobase_statements& s) { return s.is_empty("a]b"); },
     "SELECT CASE WHEN EXISTS (SELECT 1 FROM dbo.[a]]b]) THEN 0 ELSE 1 END"},
    {"rows: text, a missing column, bytes, ordered",
     kEveryTable,
     [](const infobase_statements& s) {
       // The last column is a mask with one bit per requested column, by position: _extname is
       // first and adds 1, _extdata is third and adds 4. The missing column between them is sent
       // as a typed NULL and adds no term, but keeps its place, so the third column's bit stays 4.
       return rows_of(s, "_extensionsinfo", {"_extname", "missing", "_extdata"}, "_extensionorder");
     },
     "SELECT TOP (100001) CASE WHEN DATALENGTH(CAST([_extname] AS NVARCHAR(MAX))) <= 16777216 THEN "
     "CAST([_extname] AS NVARCHAR(MAX)) END, CAST(NULL AS NVARCHAR(MAX)), CASE WHEN DATALENGTH([_extdata]) <= "
     "16777216 THEN [_extdata] END, CAST((0 + CASE WHEN DATALENGTH(CAST([_extname] AS NVARCHAR(MAX))) > 16777216 "
     "THEN 1 ELSE 0 END + CASE WHEN DATALENGTH([_extdata]) > 16777216 THEN 4 ELSE 0 END) AS INT) FROM "
     "dbo.[_extensionsinfo] ORDER BY [_extensionorder]"},
    {"rows: an empty column name, an order that is no column",
     kEveryTable, [](const infobase_statements& s) { return rows_of(s, "ibversion", {""}, "nothing"); },
     "SELECT TOP (100001) CAST(NULL AS NVARCHAR(MAX)), CAST((0) AS INT) FROM dbo.[ibversion]"},
    {"fetch: two names of config",
     kEveryTable,
     [](const infobase_statements& s) {
       // Both sides of the comparison are lowered, so a name is matched whatever its case.
       return fetch_of(s, {{"config", {"root", "version"}}}, fetch_summary::without);
     },
     kRecordColumns +
         " FROM dbo.[config] WHERE LOWER(CAST(filename AS NVARCHAR(MAX))) IN (LOWER(CAST(@P1 AS NVARCHAR(MAX))), "
         "LOWER(CAST(@P2 AS NVARCHAR(MAX)))) ORDER BY 1, 2, 3"},
    {"fetch: tables not found and requests without names are passed over, what is missing of the summary is null",
     {"config", "ibversion", "v8users_nameless", "_extensionsinfo"},
     [](const infobase_statements& s) {
       // Only config is read: configsave and params are not among the found tables. In the
       // summary, the missing configsave turns the saved count and its time into NULLs, and a
       // v8users without a name column does the same to the user count. The records' part carries
       // five NULLs of its own to match the summary's row.
       return fetch_of(s, {{"configsave", {}}, {"params", {"x"}}, {"config", {"root"}}}, fetch_summary::with);
     },
     kRecordColumns +
         ", CAST(NULL AS INT), CAST(NULL AS INT), CAST(NULL AS INT), CAST(NULL AS NVARCHAR(MAX)), CAST(NULL AS INT) "
         "FROM dbo.[config] WHERE LOWER(CAST(filename AS NVARCHAR(MAX))) IN (LOWER(CAST(@P1 AS NVARCHAR(MAX)))) "
         "UNION ALL " +
         kSummaryRow +
         "(SELECT TOP (1) CAST([platformversionreq] AS INT) FROM dbo.[ibversion]), CAST(NULL AS INT), "
         "CAST(NULL AS INT), CAST(NULL AS NVARCHAR(MAX)), (SELECT CAST(COUNT(*) AS INT) FROM dbo.[_extensionsinfo]) "
         "ORDER BY 1, 2, 3"},
    {"fetch: the summary alone, every table found",
     kEveryTable, [](const infobase_statements& s) { return fetch_of(s, {}, fetch_summary::with); },
     kSummaryRow +
         "(SELECT TOP (1) CAST([platformversionreq] AS INT) FROM dbo.[ibversion]), (SELECT CAST(COUNT(*) AS INT) "
         "FROM dbo.[v8users] WHERE CAST([name] AS NVARCHAR(MAX)) <> N''), (SELECT CAST(COUNT(DISTINCT "
         "CAST([filename] AS NVARCHAR(MAX))) AS INT) FROM dbo.[configsave]), (SELECT CONVERT(NVARCHAR(19), "
         "MAX([modified]), 126) FROM dbo.[configsave]), (SELECT CAST(COUNT(*) AS INT) FROM dbo.[_extensionsinfo]) "
         "ORDER BY 1, 2, 3"},
    {"fetch: nothing to ask", kEveryTable,
     [](const infobase_statements& s) { return fetch_of(s, {{"params", {}}}, fetch_summary::without); }, ""},
};

TEST(InfobaseStatements, ADialectOfItsOwnWritesTheSameShapes) {
  const bracket_sql dialect;
  for (const statement_case& c : kCases) {
    // Names the case in a failure, since all of them share the one comparison below.
    SCOPED_TRACE(c.label);
    const statements_over over(dialect, c.found);
    EXPECT_EQ(c.statement(over.statements), c.bracket);
  }
}

// One mark per requested column, in the order asked. An empty or unknown column name is marked as
// not bytes, in keeping with the text NULL sent in its place.
TEST(InfobaseStatements, RowsTellWhichValuesAreBytes) {
  const bracket_sql dialect;
  const statements_over over(dialect, kEveryTable);
  const rows_statement statement =
      over.statements.rows(all_tables().at("_extensionsinfo"), {"_idrref", "_extname", "", "nothing"}, "");
  EXPECT_EQ(statement.binary, (std::vector<bool>{true, false, false, false}));
}

// The params table is not found, so its name is neither sent nor numbered: a'b becomes the third
// parameter, not the fourth. Numbering it by its place in the requests would bind the wrong value.
TEST(InfobaseStatements, AFetchSendsTheNamesAsParametersInTheirOrder) {
  const bracket_sql dialect;
  const statements_over over(dialect, kEveryTable);
  const fetch_statement statement = over.statements.fetch(
      {{"config", {"root", "version"}}, {"params", {"skipped"}}, {"configsave", {"a'b"}}}, fetch_summary::without);
  EXPECT_EQ(statement.parameters, (std::vector<std::string>{"root", "version", "a'b"}));
  EXPECT_EQ(statement.names, 3u);
  EXPECT_NE(statement.text.find("IN (LOWER(CAST(@P3 AS NVARCHAR(MAX))))"), std::string::npos) << statement.text;
  // The quote in the name would make it visible if it were pasted into the text unchanged.
  EXPECT_EQ(statement.text.find("a'b"), std::string::npos) << statement.text;
}

// PostgreSQL's statements, text as the driver sends them.
TEST(InfobaseStatements, PostgreSqlKeepsItsStatements) {
  const statements_over over(postgresql_dialect(), kEveryTable);
  // A double quote in the name is doubled, PostgreSQL's counterpart of the bracket case.
  EXPECT_EQ(over.statements.is_empty("a\"b"), "SELECT NOT EXISTS (SELECT 1 FROM public.\"a\"\"b\")");
  // A text column is measured after its cast to text, a bytes column as it is. The mask's terms
  // are 1 for name and 2 for data, and the row bound stands at the end as LIMIT.
  EXPECT_EQ(rows_of(over.statements, "v8users", {"name", "data"}, "name"),
            "SELECT CASE WHEN pg_catalog.octet_length(\"name\"::pg_catalog.text) OPERATOR(pg_catalog.<=) 16777216 "
            "THEN \"name\"::pg_catalog.text END, CASE WHEN pg_catalog.octet_length(\"data\") OPERATOR(pg_catalog.<=) "
            "16777216 THEN \"data\" END, (0 OPERATOR(pg_catalog.+) CASE WHEN "
            "pg_catalog.octet_length(\"name\"::pg_catalog.text) OPERATOR(pg_catalog.>) 16777216 THEN 1 ELSE 0 END "
            "OPERATOR(pg_catalog.+) CASE WHEN pg_catalog.octet_length(\"data\") OPERATOR(pg_catalog.>) 16777216 THEN "
            "2 ELSE 0 END)::pg_catalog.int4 FROM public.\"v8users\" ORDER BY \"name\" LIMIT 100001");
  EXPECT_EQ(fetch_of(over.statements, {{"config", {"root"}}}, fetch_summary::without),
            "SELECT 'config'::pg_catalog.text, filename::pg_catalog.text, partno, "
            "pg_catalog.octet_length(binarydata), CASE WHEN pg_catalog.sum(pg_catalog.octet_length(binarydata)) "
            "OVER (PARTITION BY filename::pg_catalog.text) OPERATOR(pg_catalog.<=) 268435456 THEN binarydata END "
            "FROM public.\"config\" WHERE pg_catalog.lower(filename::pg_catalog.text) OPERATOR(pg_catalog.=) ANY "
            "(ARRAY[pg_catalog.lower($1::pg_catalog.text)]) ORDER BY 1, 2, 3");
}

// `text` with its string constants and quoted names each replaced by "x".
std::string without_quoted(const std::string& text) {
  // A doubled quote is taken as part of the constant or name it stands in, so 'a''b' is replaced
  // once. Without this step, a parenthesis or operator sign inside quotes could be mistaken for
  // SQL by the searches below.
  static const std::regex kQuoted(R"('([^']|'')*'|"([^"]|"")*")");
  return std::regex_replace(text, kQuoted, "x");
}

// Every function called, type cast to, operator applied and table read in
// PostgreSQL's statements is named with its schema: pg_catalog's, or
// public for the infobase's tables.
TEST(InfobaseStatements, PostgreSqlQualifiesEveryFunctionOperatorTypeAndTable) {
  const statements_over over(postgresql_dialect(), kEveryTable);
  // Chosen to cover the statements' parts between them: the emptiness check, rows with bytes, text
  // and missing columns, records joined with a summary, and the summary alone.
  const std::vector<std::string> statements = {
      over.statements.is_empty("config"),
      rows_of(over.statements, "_extensionsinfo", {"_idrref", "_extname", "", "x"}, "_extensionorder"),
      fetch_of(over.statements, {{"config", {"root", "version"}}, {"configsave", {"a"}}}, fetch_summary::with),
      fetch_of(over.statements, {}, fetch_summary::with),
  };
  // Needs the parenthesis right after the word, so keywords written with a space before it, such
  // as EXISTS ( or ANY (, are not taken for calls.
  static const std::regex kCall(R"(([A-Za-z_][A-Za-z_0-9.]*)\()");
  static const std::regex kCastTo(R"(::([A-Za-z_0-9.]+))");
  static const std::regex kFrom(R"(FROM ([^ ]+))");
  static const std::regex kOperator(R"(OPERATOR\(pg_catalog\.[=<>+]+\))");
  int calls = 0;
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement);
    const std::string text = without_quoted(statement);
    for (std::sregex_iterator at(text.begin(), text.end(), kCall), end; at != end; ++at, ++calls) {
      const std::string name = (*at)[1];
      // OPERATOR is PostgreSQL's syntax for a qualified operator and matches the pattern of a
      // call, but it has no schema itself.
      EXPECT_TRUE(name.starts_with("pg_catalog.") || name == "OPERATOR") << name;
    }
    for (std::sregex_iterator at(text.begin(), text.end(), kCastTo), end; at != end; ++at) {
      EXPECT_TRUE(std::string((*at)[1]).starts_with("pg_catalog.")) << (*at)[1];
    }
    // Counted per statement, so that one in which the pattern finds no table fails instead of
    // passing unchecked.
    int tables = 0;
    for (std::sregex_iterator at(text.begin(), text.end(), kFrom), end; at != end; ++at, ++tables) {
      EXPECT_EQ(std::string((*at)[1]).substr(0, 7), "public.") << (*at)[1];
    }
    EXPECT_GT(tables, 0);
    // Once each qualified operator is replaced by a plain word, any of the signs = < > + still in
    // the text belongs to an operator without its schema. The star is not searched for, as
    // count(*) uses it.
    const std::string bare = std::regex_replace(text, kOperator, "op");
    EXPECT_EQ(bare.find_first_of("=<>+"), std::string::npos) << bare;
  }
  // Guards against a pattern that has stopped matching, which would leave the loops above with
  // nothing to check. The count runs over all the statements and includes the OPERATOR matches.
  EXPECT_GT(calls, 20);
}

}  // namespace
}  // namespace idscout
