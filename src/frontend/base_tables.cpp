/*
 * Supplies the parts of table access that do not depend on the kind of base: a default count over
 * rows(), name comparison and the conversion of tick times to text.
 */
#include "frontend/base_tables.h"

#include <chrono>
#include <cstdio>

#include "platform/text.h"

namespace idscout {

std::optional<int64_t> base_tables::count_named(std::u16string_view table, std::u16string_view field,
                                                MessageRegistrator& registrator) {
  const std::u16string_view fields[] = {field};
  std::optional<std::vector<table_row>> found = rows(table, fields, registrator);
  // A missing table gives an empty result, while a table without named rows gives 0.
  if (!found) return std::nullopt;
  int64_t named = 0;
  for (const table_row& row : *found) named += row[0].present && !row[0].text.empty() ? 1 : 0;
  return named;
}

bool field_name_matches(std::u16string_view a, std::u16string_view b) {
  // One underscore at most is dropped from each name, so "__A" matches "_A" only if both still
  // agree afterwards, which they do not.
  if (!a.empty() && a.front() == u'_') a.remove_prefix(1);
  if (!b.empty() && b.front() == u'_') b.remove_prefix(1);
  return equal_ignore_case(a, b);
}

std::optional<std::u16string> ticks_text(int64_t ticks) {
  if (ticks < 0) return std::nullopt;
  using namespace std::chrono;
  // Fractions of a second are dropped. For 864000000 ticks this gives 86400 seconds, one whole
  // day, hence "0001-01-02T00:00:00".
  const int64_t seconds = ticks / 10000;
  const sys_days first = sys_days{year{1} / January / 1};
  const sys_days day = first + days{seconds / 86400};
  const year_month_day date{day};
  const int64_t in_day = seconds % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  return ascii_to_utf16(text);
}

}  // namespace idscout
