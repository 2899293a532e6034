// The reader of a cluster registry: the entries it gives, the reports of a
// damaged registry, and the addresses made from its entries.
#include "scan/cluster_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.h"
#include "server/postgresql/postgresql_driver.h"
#include "support/cluster_registry_builder.h"
#include "support/configuration_fixture.h"

namespace idscout::scan {
namespace {

using testing::registry_entry_model;

// Keeps the reports in their order and drops their kind and parameters, so comparing two lists
// checks wording and order alone.
std::vector<std::u16string> report_texts(const std::vector<report>& reports) {
  std::vector<std::u16string> texts;
  for (const report& problem : reports) texts.push_back(problem.text);
  return texts;
}

// The first entry has a non-empty field after its user. The whole address is compared further
// down, so that field leaking into it would fail the test.
TEST(ClusterRegistry, ReadsEveryEntryAndNeverItsPassword) {
  const std::vector<uint8_t> file = testing::cluster_registry_file({
      {"Бухгалтерия", "PostgreSQL", "db01 port=5433", "acc_db", "usr1cv8", "c2VjcmV0LXNlY3JldC1zZWNyZXQtc2VjcmV0LXNlYw==", {}},
      {"ERP", "MSSQLServer", "sql01", "erp", "sa", "", {}},
  });
  cluster_registry registry = read_cluster_registry(file);
  // The macro evaluates the message only when the check fails, that is when there is a problem to
  // show, so front() is not called on an empty list.
  EXPECT_TRUE(registry.problems.empty()) << utf16_to_utf8(registry.problems.front().text);
  EXPECT_EQ(registry.cluster, u"Локальный кластер");
  ASSERT_EQ(registry.infobases.size(), 2u);
  const registry_infobase& first = registry.infobases[0];
  EXPECT_EQ(first.name, u"Бухгалтерия");
  EXPECT_EQ(first.dbms, u"PostgreSQL");
  // The entry stores the server as one field, "db01 port=5433". The reader splits it into the host
  // before the space and the port after "port=".
  EXPECT_EQ(first.db_server, u"db01");
  EXPECT_EQ(first.db_port, u"5433");
  EXPECT_EQ(first.db_name, u"acc_db");
  EXPECT_EQ(first.db_user, u"usr1cv8");
  EXPECT_EQ(registry_address(first, postgresql_driver()), "host=db01 port=5433 dbname=acc_db user=usr1cv8");
  EXPECT_EQ(registry.infobases[1].dbms, u"MSSQLServer");
  // "sql01" names no port, so the field stays unset instead of holding a default.
  EXPECT_FALSE(registry.infobases[1].db_port);
}

// Plain values go into the address bare. A space calls for single quotes, and a quote or backslash
// inside them gets a backslash before it: it's becomes 'it\'s'. The port is unset here, so the
// address has no port key.
TEST(ClusterRegistry, AddressQuotesWhatWouldBreakIt) {
  registry_infobase infobase;
  infobase.db_server = u"db 01";
  infobase.db_name = u"it's";
  infobase.db_user = u"a\\b";
  EXPECT_EQ(registry_address(infobase, postgresql_driver()), "host='db 01' dbname='it\\'s' user='a\\\\b'");
  // An empty host must stay visible as ''. libpq allows blanks after the equals sign, so a bare
  // "host= dbname=..." would take the next word as the host. The eighth character compared is the
  // space before the next key.
  infobase.db_server.clear();
  EXPECT_EQ(registry_address(infobase, postgresql_driver()).substr(0, 8), "host='' ");
}

TEST(ClusterRegistry, DamageIsReportedAndTheRestRead) {
  struct damage {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t infobases;
    // The reports expected first, in this order; further ones are allowed.
    std::vector<std::u16string> problems;
  };
  const registry_entry_model good{"Касса", "PostgreSQL", "db01", "cash", "u", "", {}};
  registry_entry_model broken = good;
  // Well-formed bracket text with too few fields: it parses, and only this entry is lost.
  broken.raw = "{1f2e3d4c-0000-4000-8000-000000000009,\"Обрывок\"}";
  registry_entry_model not_list = good;
  not_list.raw = "17";
  // Cut inside the third entry: the two before it are read.
  std::vector<uint8_t> cut = testing::cluster_registry_file({good, good, good});
  const std::string third = "6f1c2a3b-4d5e-4f60-8a7b-000000000003";
  // Keeps ten characters of the third entry's identifier, "6f1c2a3b-4". This relies on the builder
  // giving that entry this identifier: if it were not found, the resize would lengthen the file
  // instead of cutting it.
  cut.resize(std::search(cut.begin(), cut.end(), third.begin(), third.end()) - cut.begin() + 10);
  // Broken inside the second entry (a stray brace and an unterminated string
  // in the first do not hide the others): the first and the third are read.
  registry_entry_model quoted = good;
  quoted.name = "Касса \"{главная}\"";
  registry_entry_model stray = good;
  // The letters after the closing quote break the bracket text itself, so the report is the one
  // for a damaged text, not the one for missing fields.
  stray.raw = "{1f2e3d4c-0000-4000-8000-00000000000a,\"Обрывок\"junk}";
  const std::vector<damage> cases = {
      {"an entry without its fields", testing::cluster_registry_file({good, broken, good}), 2,
       {u"Запись информационной базы в реестре кластера не разобрана: нет имени, СУБД, сервера, базы данных или "
        u"пользователя"}},
      {"an entry that is no list", testing::cluster_registry_file({not_list, good}), 1,
       {u"Запись информационной базы в реестре кластера не является списком"}},
      {"a wrong count", testing::cluster_registry_file({good}, 3), 1,
       {u"Число информационных баз в реестре кластера не равно числу записей"}},
      {"a cut text", cut, 2,
       {u"Реестр кластера не разобран целиком: прочитаны записи до места ошибки"}},
      {"a damaged entry between good ones", testing::cluster_registry_file({quoted, stray, good}), 2,
       {u"Реестр кластера не разобран целиком: прочитаны записи до места ошибки"}},
      {"no bracket text", testing::encoded_text("[ibases]\r\nConnect=File=\"C:\\\\b\";"), 0,
       {u"Реестр кластера не разобран: в нем нет списка информационных баз"}},
      {"empty", {}, 0, {u"Реестр кластера не разобран: в нем нет списка информационных баз"}},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.what);
    cluster_registry registry = read_cluster_registry(c.bytes);
    EXPECT_EQ(registry.infobases.size(), c.infobases);
    std::vector<std::u16string> texts = report_texts(registry.problems);
    // Checked before the resize, so that the resize can only shorten the list and not pad it with
    // empty texts.
    ASSERT_GE(texts.size(), c.problems.size());
    texts.resize(c.problems.size());
    EXPECT_EQ(texts, c.problems);
  }
}

// The whole last component of the path must match, after either kind of slash or with no folder at
// all. An extra suffix or prefix makes it another file.
TEST(ClusterRegistry, FileNameIsTheRegistrysInAnyCase) {
  EXPECT_TRUE(is_cluster_registry(u"/home/usr1cv8/.1cv8/1C/1cv8/reg_1541/1CV8Clst.lst"));
  EXPECT_TRUE(is_cluster_registry(u"C:\\srvinfo\\reg_1541\\1cv8clst.LST"));
  EXPECT_TRUE(is_cluster_registry(u"1CV8CLST.lst"));
  EXPECT_FALSE(is_cluster_registry(u"/reg/1CV8Clst.lst.bak"));
  EXPECT_FALSE(is_cluster_registry(u"/reg/x1CV8Clst.lst"));
}

}  // namespace
}  // namespace idscout::scan
