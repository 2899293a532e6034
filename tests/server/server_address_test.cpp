// What idscout-scan takes for a server address, and the addresses shown
// without their passwords by the build that has no client library to rebuild them.
#include "server/server_address.h"

#include <gtest/gtest.h>

namespace idscout {
namespace {

TEST(ServerAddress, TellsAddressesFromPaths) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"postgresql://db01/acc", true},
      {u"POSTGRES://u@db01:5433", true},
      {u"host=db01 dbname=acc", true},
      {u"  dbname = acc", true},
      {u"user=scan", true},
      {u"service=inventory", true},
      {u"hostaddr=10.0.0.5", true},
      {u"/srv/bases/host=x.1cd", false},
      {u"C:\\bases\\1Cv8.1CD", false},
      {u"hostname=db01", false},
      {u"postgresql:/db01", false},
      {u"", false},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(is_server_address(text), address) << std::string(text, text + std::char_traits<char16_t>::length(text));
  }
}

TEST(ServerAddress, PasswordsCutOutOfTheText) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://scan:Secret1@db01:5433/acc?sslmode=require", "postgresql://scan@db01:5433/acc?sslmode=require"},
      {"postgresql://db01/acc?password=Secret1&connect_timeout=3", "postgresql://db01/acc?connect_timeout=3"},
      {"postgres://scan:Secret1@db01", "postgres://scan@db01"},
      {"postgresql://db01", "postgresql://db01"},
      {"host=db01 password=Secret1 dbname=acc", "host=db01 dbname=acc"},
      {"host=db01 password = 'Sec ret\\' 1' dbname=acc", "host=db01 dbname=acc"},
      {"password=Secret1", ""},
  };
  for (const auto& [address, shown] : cases) {
    EXPECT_EQ(address_without_password_text(address), shown) << address;
  }
}

}  // namespace
}  // namespace idscout
