// Name lookups whose answer depends on ICU's upper-casing rules: the locale's
// and those that change a text's length.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>

#include "container/catalog.h"
#include "container/catalog_file.h"
#include "platform/text.h"
#include "support/container_builder.h"

namespace idscout {
namespace {

using testing::bytes_of;
using testing::container_bytes;

// Sets ICU's default locale for the life of the object.
class default_locale {
 public:
  explicit default_locale(const char* name) : saved_(icu::Locale::getDefault()) { set(icu::Locale(name)); }
  ~default_locale() { set(saved_); }

 private:
  static void set(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(locale, status);
  }
  icu::Locale saved_;
};

v8catalog catalog_of(std::initializer_list<std::u16string> names) {
  std::vector<testing::container_entry> entries;
  for (const std::u16string& name : names) entries.push_back({name, bytes_of(utf16_to_utf8(name))});
  return v8catalog(std::make_unique<memory_stream>(container_bytes(entries, testing::uncompressed())),
                   content_coding::stored);
}

// The ASCII shortcut and the full upper-casing meet: a name whose capitals are
// longer ("ß" becomes "SS") is found by an ASCII name, and the other way round,
// by the first lookups (which walk the files) and by later ones (indexed).
TEST(CatalogNames, AsciiAndFullUpperCasingFindTheSameFiles) {
  v8catalog catalog = catalog_of({u"Straße", u"MASSE"});
  const std::pair<std::u16string, std::u16string> queries[] = {
      {u"STRASSE", u"Straße"}, {u"strasse", u"Straße"}, {u"straße", u"Straße"}, {u"maße", u"MASSE"}, {u"STRASS", u""}};
  for (int round = 0; round < 4; ++round) {
    for (const auto& [query, name] : queries) {
      v8file* found = catalog.find_file(query);
      EXPECT_EQ(found == nullptr ? u"" : found->name(), name) << utf16_to_utf8(query) << " round " << round;
    }
  }
}

// Under a Turkic locale "i" upper-cases to "İ", so "version" and "VERSION"
// are different names there, as to_upper says, while "VERSİON" is the same.
TEST(CatalogNames, TurkicLocaleKeepsDottedAndDotlessI) {
  default_locale turkish("tr_TR");
  ASSERT_FALSE(plain_ascii_upper_case());
  v8catalog catalog = catalog_of({u"version", u"ROOT"});
  for (int round = 0; round < 3; ++round) {  // walked, then indexed
    EXPECT_NE(catalog.find_file(u"version"), nullptr);
    EXPECT_NE(catalog.find_file(u"VERSİON"), nullptr);
    EXPECT_EQ(catalog.find_file(u"VERSION"), nullptr);
    EXPECT_NE(catalog.find_file(u"root"), nullptr);
  }
}

TEST(CatalogNames, OtherLocalesUpperCaseAsciiPlainly) {
  for (const char* name : {"en_US", "ru_RU", "lt_LT", "el_GR", "nl_NL"}) {
    default_locale other(name);
    EXPECT_TRUE(plain_ascii_upper_case()) << name;
    v8catalog catalog = catalog_of({u"version"});
    EXPECT_NE(catalog.find_file(u"VERSION"), nullptr) << name;
  }
}

}  // namespace
}  // namespace idscout
