// The reader of the client's list of bases: each case is a list's text and
// what the reader makes of it, summarised one line per base and per problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "scan/base_list.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"

namespace idscout::scan {
namespace {

using testing::bytes_of;
using testing::encoded_text;
using testing::text_encoding;

// Only the three kinds named here get a word of their own. A report of another kind comes out as
// "Other" and so fails the comparison with the expected text.
std::string kind_text(MessageKind kind) {
  return kind == Warning ? "Warning" : kind == Info ? "Info" : kind == Error ? "Error" : "Other";
}

// Gives the kind, the text and then each parameter in its stored order, as in "Warning ... |
// Строка = 2". Parameter order is therefore part of what the cases check.
std::string report_summary(const report& problem) {
  std::string line = kind_text(problem.kind) + " " + utf16_to_utf8(problem.text);
  for (const report_parameter& parameter : problem.parameters) {
    line += " | " + utf16_to_utf8(parameter.name) + " = " + utf16_to_utf8(parameter.value);
  }
  return line;
}

// One line per base, "[name] kind folder", its problems indented below it;
// the list's own problems follow, each after "! ".
std::string summary(const base_list& list) {
  std::string text;
  for (const list_base& base : list.bases) {
    // Indexed by the numeric value of connection_kind: the words must stay in the order of the
    // enumerators, and a new enumerator needs a word here or the lookup reads past the array.
    const char* kinds[] = {"file", "server", "web", "unknown"};
    text += "[" + utf16_to_utf8(base.name) + "] " + kinds[static_cast<int>(base.connection)];
    // A server or web base prints its kind alone, so the line for [ERP] ends at "server".
    if (base.connection == connection_kind::file) text += " " + utf16_to_utf8(base.folder);
    text += "\n";
    for (const report& problem : base.problems) text += "  " + report_summary(problem) + "\n";
  }
  for (const report& problem : list.problems) text += "! " + report_summary(problem) + "\n";
  return text;
}


// A list as the platform's client writes it: a file base, a group, a base on a
// server and one on a web server, with the keys the client adds.
constexpr std::string_view kClientList =
    "[Бухгалтерия]\r\n"
    "Connect=File=\"C:\\Базы\\Бух\";\r\n"
    "ID=0f1b7d3c-1111-2222-3333-444455556666\r\n"
    "OrderInList=1\r\nFolder=/Отделы\r\nOrderInTree=1\r\nExternal=0\r\n"
    "ClientConnectionSpeed=Normal\r\nApp=Auto\r\nWA=1\r\nVersion=8.3\r\n"
    "\r\n"
    "[Отделы]\r\nID=aa\r\nOrderInTree=2\r\nFolder=/\r\n"
    "[ERP]\r\nConnect=Srvr=\"app01\";Ref=\"erp\";\r\nUsr=Администратор\r\nPwd=sekret-one\r\n"
    "[Web]\r\nConnect=ws=\"https://example.org/base\";\r\n";

// Shared by the four encodings of kClientList, which must all read alike. [Отделы] has no Connect
// line, so it is a group and gives no line. No problem lines appear either, so every key the
// client writes, Usr and Pwd included, must be known to the reader.
constexpr std::string_view kClientListSummary =
    "[Бухгалтерия] file C:\\Базы\\Бух\n"
    "[ERP] server\n"
    "[Web] web\n";

// The list is held as raw bytes, not text, because decoding is part of what is tested: marks,
// UTF-16 in both byte orders and malformed sequences.
struct list_case {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string expected;
};

// GoogleTest finds this overload through the argument's namespace and shows the case name where it
// would otherwise dump the object's bytes.
void PrintTo(const list_case& c, std::ostream* out) { *out << c.name; }

class BaseList : public ::testing::TestWithParam<list_case> {};

TEST_P(BaseList, ReadsBasesAndReportsProblems) {
  const list_case& c = GetParam();
  // The whole summary is compared, so an extra report, a missing one, or one attached to the list
  // instead of its base fails the case.
  EXPECT_EQ(summary(read_base_list(c.bytes)), c.expected);
}

// Puts the UTF-8 byte order mark before the text. The mark must not become part of the first line,
// or "[Бухгалтерия]" would no longer open a section.
std::vector<uint8_t> with_utf8_mark(std::string_view text) {
  std::vector<uint8_t> bytes{0xEF, 0xBB, 0xBF};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseList,
    ::testing::Values(
        list_case{"ClientListInUtf8", bytes_of(kClientList), std::string(kClientListSummary)},
        list_case{"ClientListWithUtf8Mark", with_utf8_mark(kClientList), std::string(kClientListSummary)},
        list_case{"ClientListInUtf16LE", encoded_text(kClientList, text_encoding::utf16le), std::string(kClientListSummary)},
        list_case{"ClientListInUtf16BE", encoded_text(kClientList, text_encoding::utf16be), std::string(kClientListSummary)},
        list_case{"EmptyList", {}, ""},
        list_case{"OnlyGroups", bytes_of("[A]\nFolder=/\n[B]\n"), ""},
        list_case{"BareLineFeedsBlanksAndComments",
                  bytes_of("; a comment\n  [A]  \n  Connect = File=\"/srv/a\" ;  \n# another\n"), "[A] file /srv/a\n"},
        list_case{"DoubledQuotesAndKeysInAnyCase",
                  bytes_of("[A]\nconnect=file=\"/srv/\"\"q\"\"\";LOCALE=\"ru\";\n"), "[A] file /srv/\"q\"\n"},
        list_case{"UnquotedFolder", bytes_of("[A]\nConnect=File=/srv/a;\n"), "[A] file /srv/a\n"},
        list_case{"FileWinsOverServerWhateverTheOrder",
                  bytes_of("[A]\nConnect=Srvr=\"x\";File=\"/srv/a\";\n"), "[A] file /srv/a\n"},
        list_case{"UnterminatedQuoteKeepsTheRest", bytes_of("[A]\nConnect=File=\"/srv/a;\n"),
                  "[A] file /srv/a;\n"
                  "  Warning Строка соединения списка баз с неправильными кавычками | Строка = 2\n"},
        list_case{"TextAfterTheClosingQuote", bytes_of("[A]\nConnect=File=\"/srv/a\"x;\n"),
                  "[A] file /srv/a\n"
                  "  Warning Строка соединения списка баз с неправильными кавычками | Строка = 2\n"},
        list_case{"ConnectionOfNoKnownKind", bytes_of("[A]\nConnect=Something=\"x\";\n"),
                  "[A] unknown\n"
                  "  Warning Строка соединения списка баз не называет ни File, ни Srvr, ни ws | Строка = 2\n"},
        list_case{"SecondConnectIsReportedAndIgnored",
                  bytes_of("[A]\nConnect=File=\"/srv/a\";\nConnect=File=\"/srv/b\";\n"),
                  "[A] file /srv/a\n"
                  "  Warning Повторная строка соединения в разделе списка баз | Строка = 3\n"},
        list_case{"BrokenLinesUnknownKeysAndLinesOutsideSections",
                  bytes_of("Folder=/\n[A]\nConnect=File=\"/srv/a\";\nno equals sign\nColour=blue\n[G]\nbroken\n"),
                  "[A] file /srv/a\n"
                  "  Warning Строка списка баз без знака = | Строка = 4\n"
                  "  Info Неизвестный ключ в списке баз | Ключ = Colour | Строка = 5\n"
                  "! Warning Строка списка баз вне раздела | Строка = 1\n"
                  "! Warning Строка списка баз без знака = | Строка = 7\n"},
        list_case{"SectionWithoutClosingBracket", bytes_of("[A\nConnect=File=\"/srv/a\";\n"),
                  "[A] file /srv/a\n"
                  "  Warning Имя раздела списка баз без закрывающей скобки | Строка = 1\n"},
        list_case{"BytesThatAreNotUtf8", bytes_of("[A\xFF]\nConnect=File=\"/srv/a\";\n"),
                  "[A\xEF\xBF\xBD] file /srv/a\n"
                  "! Warning Список баз содержит байты, не составляющие текст UTF-8\n"},
        list_case{"Utf16CutInsideACharacter",
                  [] {
                    std::vector<uint8_t> bytes = encoded_text("[A]\nConnect=File=\"/a\";", text_encoding::utf16le);
                    // One byte after whole two-byte units leaves half a unit at the end. The base
                    // read before it must survive, with the cut reported once for the list.
                    bytes.push_back(0x41);
                    return bytes;
                  }(),
                  "[A] file /a\n! Warning Список баз в UTF-16 обрывается посреди символа\n"}),
    [](const ::testing::TestParamInfo<list_case>& info) { return std::string(info.param.name); });

// Whatever the list does with its credentials, no value of a secret key
// reaches a report, even where the line around it is broken.
TEST(BaseListCredentials, NoPasswordReachesAReport) {
  // Every secret contains "sekret", so one search covers them all. They stand before any section,
  // inside a connection string, under three key names, in a repeated Connect with an open quote,
  // and in a Pwd with an open quote. The last Pwd has no equals sign at all.
  const std::string list =
      "Pwd=sekret-a\n"
      "[A]\nConnect=File=\"/srv/a\";Usr=\"u\";Pwd=\"sekret-b\";\n"
      "Pwd=sekret-c\nProxyPswd=sekret-d\nPassword=sekret-e\n"
      "Connect=File=\"sekret-f\n"
      "[B]\nConnect=Srvr=\"s\";Ref=\"r\";Pwd=\"sekret-g;\n"
      "[C]\nPwd\n";
  base_list read = read_base_list(bytes_of(list));
  std::string all = summary(read);
  EXPECT_EQ(all.find("sekret"), std::string::npos) << all;
  // [C] has no Connect, which leaves [A] and [B]. The assertion must come before bases[0] is
  // indexed.
  ASSERT_EQ(read.bases.size(), 2u);
  // The first Connect of [A] stands; the repeated one must not replace its folder.
  EXPECT_EQ(utf16_to_utf8(read.bases[0].folder), "/srv/a");
}

// A hostile list of endless broken lines keeps a bounded number of reports.
TEST(BaseListLimits, ProblemsAreCappedWithOneReportForTheRest) {
  std::string list = "[A]\nConnect=File=\"/a\";\n";
  // All the broken lines fall inside [A], so they count as problems of that base.
  for (int i = 0; i < 1000; ++i) list += "broken\n";
  base_list read = read_base_list(bytes_of(list));
  ASSERT_EQ(read.bases.size(), 1u);
  EXPECT_EQ(read.bases[0].problems.size(), 100u);
  ASSERT_EQ(read.problems.size(), 1u);
  // 1000 broken lines less the 100 kept with the base leave 900, given as a count in a single
  // report of the list.
  EXPECT_EQ(report_summary(read.problems[0]), "Warning Прочие ошибки списка баз не показаны | Количество = 900");
}

// The separator is an argument, so both path styles are checked on any platform. A folder that
// already ends with it must not get a second one.
TEST(FileBaseDatabase, JoinsTheFolderAndTheDatabaseName) {
  EXPECT_EQ(file_base_database(u"/srv/a", u'/'), u"/srv/a/1Cv8.1CD");
  EXPECT_EQ(file_base_database(u"C:\\Bases\\A\\", u'\\'), u"C:\\Bases\\A\\1Cv8.1CD");
  EXPECT_EQ(file_base_database(u"C:\\Bases\\A", u'\\'), u"C:\\Bases\\A\\1Cv8.1CD");
}

}  // namespace
}  // namespace idscout::scan
