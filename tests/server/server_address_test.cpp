// What idscout-scan takes for a server address, and the addresses shown
// without their passwords by the build that has no client library to rebuild them.
#include "server/server_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Every spelling of a password that any reader could take for one: the text
// shown keeps the rest, and the password is what the client library reads.
TEST(ServerAddress, PasswordsCutOutOfTheText) {
  struct spelling {
    const char* address;
    const char* shown;
    std::string password;  // as address_passwords reads it; "" for none
  };
  const spelling cases[] = {
      {"postgresql://scan:Secret1@db01:5433/acc?sslmode=require", "postgresql://scan@db01:5433/acc?sslmode=require",
       "Secret1"},
      {"postgresql://db01/acc?password=Secret1&connect_timeout=3", "postgresql://db01/acc?connect_timeout=3", "Secret1"},
      {"postgresql://db01/acc?connect_timeout=3&PassWord=Secret1", "postgresql://db01/acc?connect_timeout=3", "Secret1"},
      {"postgresql://db01/acc?pass%77ord=Sec%72et1", "postgresql://db01/acc", "Secret1"},
      {"postgres://scan:Secret1@db01", "postgres://scan@db01", "Secret1"},
      {"POSTGRESQL://scan:Secret1@db01/acc", "POSTGRESQL://scan@db01/acc", "Secret1"},
      // A literal '%', '@' or '/' in the password: the last '@' ends it.
      {"postgresql://inventory:50%off@db01/buh", "postgresql://inventory@db01/buh", "50%off"},
      {"postgresql://u:p@ss/w@db01/buh", "postgresql://u@db01/buh", "p@ss/w"},
      {"postgresql://u:Secret1@[/buh", "postgresql://u@[/buh", "Secret1"},
      {"postgresql://u:Secret1@[]/buh", "postgresql://u@[]/buh", "Secret1"},
      {"postgresql://u:Sec%00ret@db01/buh", "postgresql://u@db01/buh", std::string("Sec\0ret", 7)},
      {"postgresql://db01", "postgresql://db01", ""},
      {"host=db01 password=Secret1 dbname=acc", "host=db01 dbname=acc", "Secret1"},
      {"host=db01 PASSWORD=Secret1 dbname=acc", "host=db01 dbname=acc", "Secret1"},
      {"host=db01 Password  =\tSecret1 dbname=acc", "host=db01 dbname=acc", "Secret1"},
      {"host=db01 password = 'Sec ret\\' 1' dbname=acc", "host=db01 dbname=acc", "Sec ret' 1"},
      {"host=db01 password=Sec\\ ret1 dbname=acc", "host=db01 dbname=acc", "Sec ret1"},
      {"password=Secret1", "", "Secret1"},
      // Text that reads as no address: nothing after a password-like word.
      {"host=db01 'password'=Secret1", "host=db01 '", ""},
      {"host=db01 password Secret1", "host=db01", ""},
      {"host=db01 pass%77ord=Secret1", "host=db01", ""},
      {"host=db01 dbname=acc options='-c x=1 password=Secret1'", "host=db01 dbname=acc options='-c x=1", ""},
      {"host=db01 Pwd=Secret1", "host=db01", ""},
      {"host=db01 password='Secret1", "host=db01", "Secret1"},
  };
  for (const spelling& one : cases) {
    SCOPED_TRACE(one.address);
    EXPECT_EQ(address_without_password(one.address), one.shown);
    const std::vector<std::string> found = address_passwords(one.address);
    if (one.password.empty()) {
      EXPECT_TRUE(found.empty());
    } else {
      EXPECT_EQ(found, std::vector<std::string>{one.password});
    }
  }
}

// The client library's reasons for addresses it cannot parse quote the
// address: what is shown keeps none of it.
TEST(ServerAddress, UnparsedAddressReasonQuotesNothing) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {"invalid percent-encoded token: \"50%off\"\n", u"Адрес не разобран: invalid percent-encoded token: \"…\""},
      {"missing \"=\" after \"Secret1\" in connection info string\n",
       u"Адрес не разобран: missing \"…\" in connection info string"},
      {"invalid connection option \"PASSWORD\"\n", u"Адрес не разобран: invalid connection option \"…\""},
      {"неверный параметр соединения «Secret1»\n", u"Адрес не разобран: неверный параметр соединения \"…\""},
      {"unterminated quoted string in connection info string\nSecret1", u"Адрес не разобран: unterminated quoted string in connection info string"},
      {"no quotes but password=Secret1", u"Адрес не разобран: no quotes but"},
      {"IPv6 host address may not be empty in URI: \"postgresql://u:Secret1@[]\n\t\"\n",
       u"Адрес не разобран: IPv6 host address may not be empty in URI: \"…\""},
      {"invalid URI: \"postgresql://u:Secret1\n", u"Адрес не разобран: invalid URI: \"…\""},
  };
  for (const auto& [message, reason] : cases) {
    EXPECT_EQ(unparsed_address_reason(message), reason) << message;
  }
}

// The library's verbose messages, as the plain form shows them, with the
// server's SQLSTATEs taken out.
TEST(ServerAddress, VerboseMessagesGiveTheirCodes) {
  struct message {
    const char* verbose;
    const char* plain;
    std::vector<std::string> codes;
  };
  const message cases[] = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  53300: sorry, too many clients already\n"
       "LOCATION:  InitProcess, proc.c:363\n",
       "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients already\n",
       {"53300"}},
      {"ВАЖНО:  53300: оставшиеся слоты подключений зарезервированы\nПОЛОЖЕНИЕ:  InitPostgres, postinit.c:910\n",
       "ВАЖНО:  оставшиеся слоты подключений зарезервированы\n", {"53300"}},
      {"FATAL:  28P01: password authentication failed for user \"x\"\n", "FATAL:  password authentication failed for user \"x\"\n",
       {"28P01"}},
      {"could not connect: No such file or directory", "could not connect: No such file or directory\n", {}},
      {"FATAL:  5330: short\nDETAIL:  a, b.c:1 kept, as it is no location", "FATAL:  5330: short\n", {}},
  };
  for (const message& one : cases) {
    SCOPED_TRACE(one.verbose);
    std::vector<std::string> codes;
    const std::string plain = plain_server_message(one.verbose, codes);
    EXPECT_EQ(plain.substr(0, std::string(one.plain).size()), one.plain);
    EXPECT_EQ(codes, one.codes);
  }
}

TEST(ServerAddress, StatementTimeoutOfTheOptions) {
  const std::pair<const char*, double> cases[] = {
      {"", 300},
      {"-c statement_timeout=1500", 1.5},
      {"-c statement_timeout=2s -c work_mem=4MB", 2},
      {"--statement-timeout=3min", 180},
      {"-c statement_timeout=1h -c statement_timeout=700ms", 0.7},
      {"-c statement_timeout='5s'", 5},
      {"-c statement_timeout=0", 0},
      {"-c statement_timeout=99999999999999999999999d", 2147483.647},
      {"-c statement_timeout=5 parsecs", 0.005},
      {"-c statement_timeout=5weeks", 300},
      {"-c statement_timeout=", 300},
  };
  for (const auto& [options, seconds] : cases) {
    EXPECT_DOUBLE_EQ(statement_timeout_seconds(options, 300), seconds) << options;
  }
}

}  // namespace
}  // namespace idscout
