// The layer above the drivers of DBMSs, run without a server: a driver of the
// suite's own keeps its infobases in memory (as infobase_model describes
// them) behind the same seam as PostgreSQL's, and the identification, the
// inventory, a server's list and a cluster registry's entries run through
// it. The statements it counts are those each call would send, so that what
// the readers above ask for together is checked as on a live server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "frontend/identify_server.h"
#include "platform/text.h"
#include "scan/path_walker.h"
#include "server/postgresql/postgresql_driver.h"
#include "support/infobase_fixtures.h"
#include "server/store_driver.h"
#include "support/cluster_registry_builder.h"
#include "support/configuration_fixture.h"
#include "support/dump_builder.h"
#include "support/infobase_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::infobase_model;
using testing::infobase_of;
using testing::infobase_tables;
using testing::infobase_row;

// An array and not a pointer, so that sizeof counts its characters: sizeof kScheme - 1 drops the
// closing zero and gives 7, the length of the prefix that names_database and open cut by.
constexpr char kScheme[] = "memory:";

// One database of the memory server: an infobase's tables, and the system
// tables that are views in its schema instead.
struct memory_database {
  infobase_model model;
  // Compared exactly with the lower-case names that is_infobase lists; a name spelt otherwise here
  // would hide no table.
  std::vector<std::string> views;
};

// The columns of _extensionsinfo in the platform's layout.
const std::vector<std::string>& extension_columns() {
  // In the spelling that column returns and that rows looks its values up by, so a name changed
  // here has to be changed in rows too.
  static const std::vector<std::string> kColumns = {"_idrref",         "_extensionorder",     "_extname",
                                                    "_updatetime",     "_extensionusepurpose", "_extensionscope",
                                                    "_extensionzippedinfo", "_masternode", "_usedindistributedinfobase",
                                                    "_version"};
  return kColumns;
}

// Answers for one database out of the driver's memory. It holds references to the driver's map, to
// the database in it and to the statement counter, so the driver must outlive the store.
// is_infobase has to run first: it fills tables_, and until then has_table, column, fetch and rows
// find no table at all.
class memory_store : public infobase_store {
 public:
  memory_store(const std::map<std::string, memory_database>& databases, const memory_database& database,
               int& statements)
      : databases_(databases), database_(database), statements_(statements) {}

  // The names come in the map's order, sorted by name, which the list test relies on when it
  // expects accounting before scratch.
  result<std::vector<std::string>> databases() override {
    ++statements_;
    std::vector<std::string> names;
    for (const auto& [name, database] : databases_) names.push_back(name);
    return names;
  }

  // Besides its answer this call sets up the store: it works out which tables exist, and the calls
  // after it go by that list. The lookup counts as one statement, while has_table, other_relation
  // and column, which read what is already known, count none.
  result<bool> is_infobase() override {
    ++statements_;
    const infobase_model& model = database_.model;
    // Assigned and not appended, so a second call starts from a fresh list. Without system_tables
    // config stays alone and the answer is false.
    tables_ = {"config"};
    if (model.system_tables) {
      for (const char* table : {"params", "ibversion", "configsave", "configcas", "_extensionsinfo"}) tables_.push_back(table);
      if (model.users_table) tables_.push_back("v8users");
    }
    // Views go out after the whole list is built, so any table can be one. With config a view the
    // answer is false although params and ibversion are there; other_relation is what then tells
    // this case from a database that is no infobase.
    std::erase_if(tables_, [&](const std::string& table) { return is_view(table); });
    return has_table("config") && has_table("params") && has_table("ibversion");
  }

  bool has_table(const std::string& table) const override {
    return std::find(tables_.begin(), tables_.end(), table) != tables_.end();
  }

  // Answers for views only. A table that is merely absent gives no value, so a reader can tell
  // "missing" from "present, but something else". The word returned is what the test expects back
  // as the warning's parameter.
  std::optional<std::u16string> other_relation(const std::string& table) const override {
    if (is_view(table)) return u"представление";
    return std::nullopt;
  }

  // Finds a column whatever the case of the field and with or without one leading underscore on
  // either side: "ExtName" and "_EXTNAME" both give "_extname". The stored spelling is returned,
  // to be used in later calls such as rows. Tables with no list of their own here get the three
  // columns of the configuration tables.
  std::optional<std::string> column(const std::string& table, std::u16string_view field) const override {
    if (!has_table(table)) return std::nullopt;
    std::vector<std::string> columns = {"filename", "partno", "binarydata"};
    if (table == "_extensionsinfo") columns = extension_columns();
    if (table == "v8users") columns = {"id", "name", "descr"};
    if (table == "ibversion") columns = {"platformversionreq"};
    for (const std::string& name : columns) {
      std::u16string_view bare = field;
      if (!bare.empty() && bare.front() == u'_') bare.remove_prefix(1);
      if (equal_ignore_case(utf8_to_utf16(name[0] == '_' ? name.substr(1) : name), bare)) return name;
    }
    return std::nullopt;
  }

  // Counts one statement however many tables and names are asked for and whether or not the
  // summary is wanted; two calls where one would do therefore show in the counts the tests
  // compare. Records follow the order of the requests and of the names in each. An absent table or
  // name adds no record and is no failure.
  result<server_fetch> fetch(const std::vector<server_request>& requests, fetch_summary asked) override {
    ++statements_;
    std::vector<server_record> records;
    for (const server_request& request : requests) {
      if (!has_table(request.table)) continue;
      for (const std::string& wanted : request.names) {
        std::vector<infobase_row> parts;
        for (const infobase_row& row : rows_of(request.table)) {
          // Names match in any case, yet the record below takes the name as it is stored, not as
          // it was asked for.
          if (equal_ignore_case(utf8_to_utf16(row.name), utf8_to_utf16(wanted))) parts.push_back(row);
        }
        if (parts.empty()) continue;
        // Rows may be held in any order, so the parts are put in order of their number before they
        // are joined: 2, 0, 1 is read as 0, 1, 2.
        std::sort(parts.begin(), parts.end(), [](const infobase_row& a, const infobase_row& b) { return a.part < b.part; });
        server_record& record = records.emplace_back();
        record.table = request.table;
        record.name = parts.front().name;
        for (const infobase_row& part : parts) {
          record.bytes.insert(record.bytes.end(), part.data.begin(), part.data.end());
        }
        record.size = record.bytes.size();
      }
    }
    // No value tells the caller that the summary was not asked for. When it is asked for, a field
    // whose table is absent is left as server_summary starts it.
    if (asked == fetch_summary::without) return server_fetch{std::move(records), std::nullopt};
    server_summary summary;
    const infobase_model& model = database_.model;
    if (has_table("ibversion")) summary.platform_required = model.platform_required;
    if (has_table("v8users")) {
      // Users without a name are left out: "", "Иванов" and "Петров" count as 2.
      summary.users = static_cast<int32_t>(
          std::count_if(model.users.begin(), model.users.end(), [](const std::string& name) { return !name.empty(); }));
    }
    if (has_table("configsave")) {
      std::vector<std::string> names;
      for (const infobase_row& row : model.config_save) names.push_back(row.name);
      // A record in several parts has a row for each, all under one name, so names are counted and
      // not rows. std::unique drops only neighbours, hence the sort: a, b, a becomes a, a, b and
      // counts as 2.
      std::sort(names.begin(), names.end());
      summary.saved = static_cast<int32_t>(std::unique(names.begin(), names.end()) - names.begin());
      // std::unique moves names but does not shrink the vector, so empty still means that the
      // table had no rows.
      if (!names.empty()) summary.saved_at = testing::kInfobaseSavedAt;
    }
    if (has_table("_extensionsinfo")) summary.extensions = static_cast<int32_t>(model.extensions.size());
    return server_fetch{std::move(records), std::move(summary)};
  }

  // Only _extensionsinfo is served; another table, or this one when absent, gives no rows and
  // counts no statement. The last argument is not used: rows come in the order of the model.
  result<std::vector<std::vector<server_value>>> rows(const std::string& table, const std::vector<std::string>& columns,
                                                      const std::string&) override {
    std::vector<std::vector<server_value>> found;
    if (table != "_extensionsinfo" || !has_table(table)) return found;
    ++statements_;
    // Numbers the extensions from 1 by their place in the model, so the first has "1" as its
    // _extensionorder.
    int order = 0;
    for (const testing::extension_row_model& extension : database_.model.extensions) {
      const std::map<std::string, std::vector<uint8_t>> values = {
          {"_extensionorder", text_bytes(std::to_string(++order))},
          {"_extname", text_bytes(extension.name)},
          {"_extensionusepurpose", text_bytes(std::to_string(extension.purpose))},
          {"_extensionzippedinfo", extension.zipped}};
      // One cell for each column asked for, in the caller's order. A column with no value in the
      // table above keeps its default cell, so the positions of the others do not shift.
      std::vector<server_value>& row = found.emplace_back(columns.size());
      for (size_t i = 0; i < columns.size(); ++i) {
        const auto value = values.find(columns[i]);
        if (value == values.end()) continue;
        // The flag in the middle is set for the zipped column alone; the other values are the
        // bytes of their text, numbers included.
        row[i] = server_value{true, columns[i] == "_extensionzippedinfo", value->second};
      }
    }
    return found;
  }

  // Goes by rows_of, which knows the four tables of records; any other name counts as empty, even
  // v8users or _extensionsinfo with contents in the model.
  result<bool> is_empty(const std::string& table) override {
    ++statements_;
    return rows_of(table).empty();
  }

  // The driver's running total over the stores it has opened, not the count of this store alone.
  int statements() const override { return statements_; }
  server_failure last_failure() const override { return server_failure::other; }

 private:
  static std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

  bool is_view(const std::string& table) const {
    return std::find(database_.views.begin(), database_.views.end(), table) != database_.views.end();
  }

  // Returns a reference, so the answer for an unknown table has to be a static vector: a local one
  // would be gone when the caller reads it.
  const std::vector<infobase_row>& rows_of(const std::string& table) const {
    static const std::vector<infobase_row> kNone;
    const infobase_model& model = database_.model;
    if (table == "config") return model.config;
    if (table == "configsave") return model.config_save;
    if (table == "configcas") return model.config_cas;
    if (table == "params") return model.params;
    return kNone;
  }

  const std::map<std::string, memory_database>& databases_;
  const memory_database& database_;
  int& statements_;
  // Empty until is_infobase fills it, then without the views.
  std::vector<std::string> tables_;
};

// A DBMS of the suite's own: addresses "memory:" (a server) and
// "memory:NAME" (its database NAME), the registry's DBMS "MemoryDBMS".
// It counts the statements of every store it opened, and the stores.
class memory_driver : public store_driver {
 public:
  // Open stores refer to elements of this map. Adding a database leaves those references valid, as
  // std::map does not move its elements; removing one that is open would not.
  std::map<std::string, memory_database> held;  // by name
  // Mutable because open is const and yet hands each store a reference to this counter to raise.
  // Tests set it to 0 before the call they measure.
  mutable int statements = 0;
  mutable int opened = 0;

  std::string layout() const override { return "Memory"; }
  bool takes_address(std::u16string_view text) const override { return text.starts_with(u"memory:"); }
  bool takes_registry_dbms(std::u16string_view dbms) const override { return dbms == u"MemoryDBMS"; }
  // Only the database's name is used; the server in the entry is dropped, so db01 with accounting
  // becomes "memory:accounting".
  std::string registry_address(const registered_database& database) const override {
    return kScheme + database.database;
  }
  // A database given in the target wins over the address: "memory:" with accounting is shown as
  // "memory:accounting", the path the list test expects.
  std::u16string shown_address(const server_target& target) const override {
    return utf8_to_utf16(target.database ? kScheme + *target.database : target.address);
  }
  // Anything past the 7 characters of the scheme is a database's name: "memory:" is a server,
  // "memory:a" a database.
  bool names_database(const std::string& address) const override { return address.size() > sizeof kScheme - 1; }
  using store_driver::open;
  result<std::unique_ptr<infobase_store>> open(const server_target& target, server_failure& kind) const override {
    kind = server_failure::other;
    // The argument of value_or is evaluated even when the target has a database, and substr throws
    // if the address is shorter than the scheme, so the address needs at least its 7 characters in
    // either case.
    const std::string name = target.database.value_or(target.address.substr(sizeof kScheme - 1));
    const auto found = held.find(name);
    // Two lines on purpose: the test of a missing database expects an error text that ends before
    // the DETAIL line.
    if (found == held.end()) return failure(u"database \"" + utf8_to_utf16(name) + u"\" does not exist\nDETAIL: none");
    // Raised only once the database is found, so failed attempts are not counted.
    ++opened;
    return std::unique_ptr<infobase_store>(std::make_unique<memory_store>(held, found->second, statements));
  }
  // Any store can list the whole server, so the first database is opened to ask. That needs one to
  // exist, hence the check before held.begin() is read. The call raises opened by one and counts
  // one statement.
  result<std::vector<std::string>> databases(const server_target& server) const override {
    if (held.empty()) return failure(u"the server holds no database");
    result<std::unique_ptr<infobase_store>> store = open(server_target{server.address, held.begin()->first, this});
    if (!store) return std::move(store).error();
    return (*store)->databases();
  }
};

// The configuration's rows, in parts of 300 bytes.
std::vector<infobase_row> rows_of(const testing::configuration_model& cfg) {
  // A record longer than that takes several rows, which gives the joining in fetch something to
  // do.
  return testing::configuration_rows(cfg, 300);
}

// Names the driver in the target, so none is looked up by address, and leaves the database out, so
// open takes the name from the address.
identification identify_in(const memory_driver& driver, const std::string& database) {
  return identify_server_infobase(server_target{kScheme + database, std::nullopt, &driver});
}

// Gives the first error only, and an empty string when there is none, which is how the tables of
// cases say that no error is expected.
std::u16string error_text(const identification& found) {
  for (const report& r : found.messages) {
    if (r.kind == Error) return r.text;
  }
  return {};
}

// The bases of the live server's statement-count test, with the same counts:
// the check, "version" with "root" (and the brief of the other tables), then
// the metadata record; no infobase, the check alone; a saved configuration
// two more; an installed extension the rows of _extensionsinfo, its
// manifest and its metadata.
TEST(StoreSeam, IdentifiesAndInventoriesThroughADriverWithTheStatementsOfALiveServer) {
  memory_driver driver;
  testing::configuration_model older;
  older.format = 80;
  driver.held["plain"] = {infobase_of(rows_of({})), {}};
  driver.held["older"] = {infobase_of(rows_of(older)), {}};
  driver.held["none"] = {infobase_of(rows_of({}), infobase_tables::config_only), {}};
  infobase_model with_saved = testing::infobase_with_saved_configuration(300);
  with_saved.users = {"", "Иванов", "Петров"};
  driver.held["saved"] = {with_saved, {}};
  driver.held["extension"] = {testing::infobase_with_extension(300), {}};

  const std::pair<const char*, int> expected[] = {
      {"plain", 3}, {"older", 3}, {"none", 1}, {"saved", 5}, {"extension", 6}};
  std::map<std::string, identification> found;
  for (const auto& [database, statements] : expected) {
    SCOPED_TRACE(database);
    // The counter runs on from one database to the next, while the expected numbers are for one
    // identification each.
    driver.statements = 0;
    found[database] = identify_in(driver, database);
    EXPECT_EQ(driver.statements, statements);
    EXPECT_EQ(found[database].layout, "Memory");
  }
  EXPECT_TRUE(found["plain"].identified());
  EXPECT_EQ(found["plain"].name, u"БухгалтерияПредприятия");
  EXPECT_EQ(found["plain"].version, u"3.0.150.22");
  EXPECT_TRUE(found["older"].identified());
  EXPECT_FALSE(found["none"].identified());
  EXPECT_TRUE(found["none"].not_infobase);
  EXPECT_EQ(error_text(found["none"]),
            u"База данных не является информационной базой: в схеме public нет таблиц params и ibversion");
  const identification& with_saved_found = found["saved"];
  // Stops the test here if either is missing, since the lines below read through both.
  ASSERT_TRUE(with_saved_found.inventory && with_saved_found.inventory->main_configuration);
  EXPECT_EQ(with_saved_found.inventory->main_configuration->version, u"3.0.150.23");
  EXPECT_EQ(with_saved_found.inventory->saved_at, utf8_to_utf16(testing::kInfobaseSavedAt));
  // Three names, not three rows: parts of one record count once.
  EXPECT_EQ(with_saved_found.inventory->saved_records, 3u);
  EXPECT_EQ(with_saved_found.inventory->users, 2);
  EXPECT_EQ(with_saved_found.inventory->platform_required, u"8.3.13");
  const identification& with_extension_found = found["extension"];
  ASSERT_TRUE(with_extension_found.inventory);
  ASSERT_EQ(with_extension_found.inventory->extensions.size(), 1u);
  EXPECT_EQ(with_extension_found.inventory->extensions[0].synonym, u"Исправления");
  EXPECT_EQ(with_extension_found.inventory->extensions[0].purpose, 0);
}

// What the readers above the drivers decide from a store's answers: a
// system table that is another relation is never read, an empty config is
// a base without configuration, a database the driver cannot open is one
// report with the driver's reason and its address as the driver shows it.
TEST(StoreSeam, ReportsWhatTheStoreAnswersAsTheServerReaderDoes) {
  memory_driver driver;
  // With config a view is_infobase answers false, yet the report expected is the one about the
  // view, not the one that says the database is no infobase.
  driver.held["viewed"] = {infobase_of(rows_of({})), {"config"}};
  driver.held["viewed_users"] = {infobase_of(rows_of({})), {"v8users"}};
  // The system tables are there and only config has no rows, so the check passes and the emptiness
  // is found afterwards.
  driver.held["empty"] = {infobase_of({}), {}};

  const struct {
    const char* database;
    const char16_t* error;  // the first error, empty for none
    bool identified;
  } cases[] = {
      {"viewed", u"Объект config в схеме public не является таблицей: не прочитан", false},
      {"viewed_users", u"", true},
      {"empty", u"Информационная база не содержит конфигурации: таблица config пуста", false},
      {"missing", u"Ошибка соединения с сервером СУБД: database \"missing\" does not exist", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    const identification found = identify_in(driver, c.database);
    EXPECT_EQ(error_text(found), c.error);
    EXPECT_EQ(found.identified(), c.identified);
    // Holds for the failures too: the layout is the driver's even when no store could be opened.
    EXPECT_EQ(found.layout, "Memory");
  }
  const identification viewed_users = identify_in(driver, "viewed_users");
  const auto warned = std::find_if(viewed_users.messages.begin(), viewed_users.messages.end(),
                                   [](const report& r) { return r.kind == Warning; });
  // Must stop the test when no warning is found, as the next lines read through the iterator.
  ASSERT_NE(warned, viewed_users.messages.end());
  EXPECT_EQ(warned->text, u"Объект v8users в схеме public не является таблицей: не прочитан");
  EXPECT_EQ(warned->parameters, (std::vector<report_parameter>{{u"Вид", u"представление"}}));
  const identification missing = identify_in(driver, "missing");
  ASSERT_FALSE(missing.messages.empty());
  EXPECT_EQ(missing.messages[0].parameters[0], (report_parameter{u"Адрес", u"memory:missing"}));
}

// Runs the paths through the walk and identifies each item as it comes, so the records keep the
// walk's order. The walker gets this one driver alone; PostgreSQL's takes no part, which is why a
// PostgreSQL entry is skipped below.
std::vector<scan::scan_record> walked(const memory_driver& driver, std::vector<std::u16string> paths) {
  const store_driver* const drivers[] = {&driver};
  scan::path_walker walker(std::move(paths), drivers);
  std::vector<scan::scan_record> records;
  while (std::optional<scan::scan_item> item = walker.next()) records.push_back(scan::identify_item(std::move(*item)));
  return records;
}

// A server's list and a cluster registry go to the driver that takes the
// address or the registry's DBMS; an entry of a DBMS no driver reads is
// skipped, naming the DBMSs that are read.
TEST(StoreSeam, ListsAServerAndReadsARegistryThroughTheDriverThatTakesThem) {
  memory_driver driver;
  driver.held["accounting"] = {infobase_of(rows_of({})), {}};
  // Has config but no other system table, so it is no infobase. In a server's list that makes it
  // an omitted record.
  driver.held["scratch"] = {infobase_of(rows_of({}), infobase_tables::config_only), {}};

  std::vector<scan::scan_record> records = walked(driver, {u"memory:"});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, u"memory:accounting");
  EXPECT_EQ(records[0].status, scan::record_status::identified);
  EXPECT_EQ(records[0].layout, "Memory");
  EXPECT_EQ(records[1].path, u"memory:scratch");
  EXPECT_TRUE(records[1].omitted);

  // A server whose list cannot be read is one failed record in its layout.
  memory_driver empty;
  records = walked(empty, {u"memory:"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, scan::record_status::failed);
  EXPECT_EQ(records[0].layout, "Memory");
  ASSERT_FALSE(records[0].reports.empty());
  EXPECT_EQ(records[0].reports[0].text, u"Ошибка чтения списка баз данных сервера СУБД: the server holds no database");

  testing::temp_dir dir;
  const std::filesystem::path registry =
      dir.write("1CV8Clst.lst", testing::cluster_registry_file({{"Бухгалтерия", "MemoryDBMS", "db01", "accounting", "u", "", std::nullopt},
                                                                {"Зарплата", "PostgreSQL", "db02", "salary", "u", "", std::nullopt}}));
  // Listing the server above has opened stores already; from zero, the count at the end shows that
  // only the entry of MemoryDBMS led to one and the skipped entry opened nothing.
  driver.opened = 0;
  records = walked(driver, {utf8_to_utf16(registry.string())});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].list_entry, u"Бухгалтерия");
  EXPECT_EQ(records[0].status, scan::record_status::identified);
  EXPECT_EQ(records[0].layout, "Memory");
  EXPECT_EQ(records[1].list_entry, u"Зарплата");
  EXPECT_EQ(records[1].status, scan::record_status::skipped);
  // No driver took this entry, so its layout is the DBMS that the registry names.
  EXPECT_EQ(records[1].layout, "PostgreSQL");
  ASSERT_FALSE(records[1].reports.empty());
  EXPECT_EQ(records[1].reports[0].text, u"Информационная база в СУБД PostgreSQL не читается: читаются базы Memory");
  EXPECT_EQ(driver.opened, 1);
}

// The program's drivers: PostgreSQL's takes its client library's address
// forms and the registry's DBMS "PostgreSQL" in any case; nothing else is
// any driver's.
TEST(StoreSeam, TheProgramsDriversTakeTheirOwnAddressesAndRegistryEntries) {
  // Drivers are compared by address throughout this test, so postgresql_driver has to return the
  // same object on each call.
  const store_driver* postgresql = &postgresql_driver();
  // Spaces before the keyword and around the equals sign are accepted, while a string of pairs
  // parted by semicolons is not, though it too has the form key=value. "memory:buh" finds no
  // driver because the suite's driver is not among the program's.
  const std::pair<const char16_t*, const store_driver*> addresses[] = {
      {u"host=db01 dbname=buh", postgresql},
      {u"postgresql://inventory@db01/buh", postgresql},
      {u"  service = ib1c", postgresql},
      {u"C:\\bases\\buh\\1Cv8.1CD", nullptr},
      {u"memory:buh", nullptr},
      {u"Server=db01;Database=buh", nullptr},
  };
  for (const auto& [address, driver] : addresses) {
    EXPECT_EQ(driver_for_address(address), driver) << utf16_to_utf8(address);
  }
  const std::pair<const char16_t*, const store_driver*> registered[] = {
      {u"PostgreSQL", postgresql}, {u"postgresql", postgresql}, {u"MSSQLServer", nullptr}, {u"", nullptr}};
  for (const auto& [dbms, driver] : registered) {
    EXPECT_EQ(driver_for_registry_dbms(dbms), driver) << utf16_to_utf8(dbms);
  }
  EXPECT_EQ(read_dbms_names(), u"PostgreSQL");
  EXPECT_EQ(postgresql->layout(), "PostgreSQL");
  // A target that names no driver is read by the one that takes its address.
  EXPECT_EQ(&driver_of(server_target{"host=db01", std::nullopt}), postgresql);
  // A driver named in the target wins even over an address in another driver's form: takes_address
  // of this one would refuse "host=db01".
  memory_driver memory;
  EXPECT_EQ(&driver_of(server_target{"host=db01", std::nullopt, &memory}), &memory);
}

}  // namespace
}  // namespace idscout
