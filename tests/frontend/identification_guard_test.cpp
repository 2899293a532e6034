// The one guard of every identification: whatever a reader raises becomes one
// Error report after the reports made before it, which are kept.
#include "frontend/identification_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "dump/dump_defect.h"
#include "frontend/identification.h"
#include "platform/fault.h"

namespace idscout {
namespace {

// Each case first adds a warning and then throws, so two reports are expected: the warning
// untouched at index 0 and the converted exception at index 1.
TEST(IdentificationGuard, EveryExceptionBecomesAReportAfterTheEarlierOnes) {
  const std::u16string address = u"user=scan dbname=buh host=db01";
  const std::u16string path = u"/srv/1Cv8.dt";
  struct exception_case {
    const char* what;
    std::function<void()> raise;
    report expected;
  };
  // The guard gets this text together with the name and value of the subject; the expected reports
  // repeat all three and add the reason as a second parameter.
  const std::u16string server_failure = u"Ошибка чтения информационной базы на сервере СУБД";
  // Both bad_alloc and length_error are told as a lack of memory, so the text "vector::reserve"
  // must not appear. Any handling of std::exception in general, which passes on what(), has to
  // come after these two.
  const exception_case cases[] = {
      {"fault",
       [] { throw fault(u"Файл оборван"); },
       {Error, server_failure, {{u"Адрес", address}, {u"Причина", u"Файл оборван"}}}},
      {"bad_alloc",
       [] { throw std::bad_alloc(); },
       {Error, server_failure, {{u"Адрес", address}, {u"Причина", u"Недостаточно памяти"}}}},
      {"length_error",
       [] { throw std::length_error("vector::reserve"); },
       {Error, server_failure, {{u"Адрес", address}, {u"Причина", u"Недостаточно памяти"}}}},
      {"other std::exception",
       [] { throw std::out_of_range("map::at"); },
       {Error, server_failure, {{u"Адрес", address}, {u"Причина", u"map::at"}}}},
  };
  for (const exception_case& c : cases) {
    std::vector<report> reports;
    report_collector collector(reports);
    guard_identification({server_failure, u"Адрес", address}, collector, [&] {
      collector.AddMessage(u"Ошибка чтения таблиц информационной базы кроме config", Warning, nullptr);
      c.raise();
    });
    ASSERT_EQ(reports.size(), 2u) << c.what;
    EXPECT_EQ(reports[0].text, u"Ошибка чтения таблиц информационной базы кроме config") << c.what;
    EXPECT_EQ(reports[1], c.expected) << c.what;
  }

  // A defect of a dump gives its own text, the subject, its position and its detail.
  const report dump_cases[][2] = {
      {{Error, u"Ошибка разбора выгрузки. Неизвестный тег.", {{u"Файл", path}, {u"Позиция", u"17"}, {u"Тег", u"0x7"}}}},
      {{Error, u"Ошибка распаковки выгрузки.", {{u"Файл", path}, {u"Позиция", u"0"}}}},
  };
  // The array holds plain `fault` objects, so position and detail must survive in the base type.
  // The first gives three parameters (file, 17, 0x7), the second, without a detail, only two. The
  // guard's own text is not used for either.
  const fault defects[] = {dump_defect(u"Ошибка разбора выгрузки. Неизвестный тег.", 17, u"Тег", u"0x7"),
                           dump_defect(u"Ошибка распаковки выгрузки.", 0)};
  for (size_t i = 0; i < std::size(defects); ++i) {
    std::vector<report> reports;
    report_collector collector(reports);
    guard_identification({u"Ошибка чтения файла", u"Файл", path}, collector, [&] { throw defects[i]; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], dump_cases[i][0]);
  }
}

// The guard converts only exceptions it knows. An int is none of them and must reach the caller
// unchanged, not vanish into a report.
TEST(IdentificationGuard, AStepThatEndsNormallyAddsNothingAndAForeignThrowPassesOn) {
  std::vector<report> reports;
  report_collector collector(reports);
  const std::u16string path = u"x.cf";
  bool ran = false;
  guard_identification({u"Ошибка чтения файла", u"Файл", path}, collector, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(reports.empty());
  EXPECT_THROW(guard_identification({u"Ошибка чтения файла", u"Файл", path}, collector, [] { throw 7; }), int);
}

}  // namespace
}  // namespace idscout
