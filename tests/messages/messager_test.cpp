/*
 * Drives Messager through print_with, which gives it a string stream and a charset, and compares
 * the exact bytes written and the error flag; the last test calls to_console_text directly, where
 * the length limit shows without tags or line ends.
 */
#include "messages/messager.h"

#include <gtest/gtest.h>

#include <sstream>

namespace idscout {
namespace {

struct printed {
  std::string output;
  bool error_reported;
};

template <class Action>
printed print_with(const std::string& charset, Action action) {
  std::ostringstream out;
  // A new sink for each call keeps an error flag set by one table row from reaching the next.
  Messager sink(out, charset);
  action(sink);
  return {out.str(), sink.error_reported};
}

TEST(Messager, TagsAndErrorFlagByKind) {
  struct row {
    MessageKind kind;
    const char* tag;
    bool sets_flag;
  };
  // Warning sets the flag as Error does; kinds cast from 0 and 7 print the bare text and leave it
  // clear.
  const row rows[] = {
      {Plain, "", false},           {Warning, "<Warning> ", true}, {Info, "<Info> ", false},
      {Error, "<Error> ", true},    {Wait, "<Wait> ", false},      {Hint, "<Hint> ", false},
      {MessageKind(0), "", false},  {MessageKind(7), "", false},
  };
  for (const row& r : rows) {
    printed p = print_with("UTF-8", [&](Messager& s) { s.AddMessage(u"text", r.kind, nullptr); });
    EXPECT_EQ(p.output, std::string(r.tag) + "text\n") << r.kind;
    EXPECT_EQ(p.error_reported, r.sets_flag) << r.kind;
  }
}

TEST(Messager, ParameterLinesInPairOrderWithEmptyValueKept) {
  printed p = print_with("UTF-8", [](Messager& s) {
    s.AddError(u"Ошибка формата потока. Лишняя закрывающая скобка }.", u"Позиция", u"17", u"Путь", u"CONFIG:root",
               u"Пусто", u"");
  });
  EXPECT_EQ(p.output,
            "<Error> Ошибка формата потока. Лишняя закрывающая скобка }.\n"
            "\tПозиция = 17\n\tПуть = CONFIG:root\n\tПусто = \n");
  EXPECT_TRUE(p.error_reported);
}

TEST(Messager, FivePairsAndMultiLineText) {
  printed p = print_with("UTF-8", [](Messager& s) {
    s.AddError(u"a\nb", u"1", u"v1", u"2", u"v2", u"3", u"v3", u"4", u"v4", u"5", u"v5");
  });
  EXPECT_EQ(p.output, "<Error> a\nb\n\t1 = v1\n\t2 = v2\n\t3 = v3\n\t4 = v4\n\t5 = v5\n");
}

TEST(Messager, StatusPrintsNothing) {
  printed p = print_with("UTF-8", [](Messager& s) { s.ReportStatus(u"Чтение таблиц 0"); });
  EXPECT_EQ(p.output, "");
  EXPECT_FALSE(p.error_reported);
}

TEST(Messager, CodePageLackingACharacterPrintsQuestionMark) {
  // CP866 has Cyrillic but not the euro sign or CJK.
  printed p = print_with("IBM866", [](Messager& s) { s.AddMessage(u"Яa€中", Plain, nullptr); });
  // The literal is split because a hex escape takes every hex digit after it, so the letter a
  // would join \x9F.
  EXPECT_EQ(p.output, "\x9F" "a??\n");
}

TEST(Messager, TextCutAt1023BytesOnCharacterBoundary) {
  std::u16string text(600, u'Ж');  // 2 bytes each in UTF-8
  std::string cut = to_console_text(text, "UTF-8");
  // 511 letters fill 1022 bytes; the 512th would end at byte 1024, past the limit, so it is
  // dropped whole rather than halved.
  EXPECT_EQ(cut.size(), 1022u);
  EXPECT_EQ(to_console_text(std::u16string(2000, u'x'), "UTF-8").size(), 1023u);
  EXPECT_EQ(to_console_text(std::u16string(2000, u'Ж'), "IBM866").size(), 1023u);
}

}  // namespace
}  // namespace idscout
