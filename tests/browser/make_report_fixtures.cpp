// Writes the fixture folders of the report page's browser tests with the
// suite's own writers:
//   make_report_fixtures fleet DIR    a small fleet: copies of one base (a
//       database and its older dump), versions 1.0.9 and 1.0.10 of one
//       configuration, a saved configuration not applied, an installed
//       extension, a damaged file, and hostile names, synonyms and list entries;
//   make_report_fixtures before DIR   the bases of a comparison, first state;
//   make_report_fixtures after DIR    the same folder changed: a base updated,
//       one removed, one added, one moved (the same infobase ID), an
//       extension installed, one file left as it was;
//   make_report_fixtures many DIR N   N configuration files of three
//       configurations at fifteen versions, more than the page shows at once.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"

namespace idscout::testing {
namespace {

namespace fs = std::filesystem;

// Creates the missing folders above the path and replaces a file that is already there, so a
// command can write into an empty or a used folder.
void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here as well: a stream in a failed state ignores the write and still
  // tests false.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The bytes go out exactly as given, with no byte order mark added and no line ending translated.
void write_text(const fs::path& path, const std::string& text) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The common starting point of the configurations here; callers overwrite single fields
// afterwards, such as the version or the vendor.
configuration_model configuration(const std::string& name, const std::string& synonym, const std::string& version) {
  configuration_model cfg;
  cfg.name = name;
  cfg.synonyms = synonym_list({{"ru", synonym}});
  cfg.version = version;
  cfg.vendor = "Фирма";
  cfg.compatibility_mode = 80314;
  return cfg;
}

stored_record text_record(const std::string& name, const std::string& text) {
  return {name, utf8_with_bom(text), false, std::nullopt};
}

// The infobase ID becomes the first element of log.inf, as in
// {aaaaaaaa-1111-4000-8000-000000000001,1,"x"}. Databases and dumps both take their params from
// here, so equal IDs in two models give equal records in both kinds of file.
std::vector<stored_record> params_of(const std::string& infobase_id) {
  return {text_record("locale.inf", "{\"ru_RU\",0}"), text_record("log.inf", "{" + infobase_id + ",1,\"x\"}")};
}

// What a base holds besides its configuration.
struct base_model {
  configuration_model cfg;
  std::string infobase_id;
  // Read by database() only, like the next flag; dump() leaves both out.
  bool extension = false;
  bool saved = false;  // a configuration saved and not applied
};

// The GUID is fixed, so every base that gets the extension has the same one installed.
installed_extension_fixture fixes() {
  configuration_model ext = configuration("Исправления", "Исправления ошибок", "1.1");
  ext.metadata_guid = "7e1f4c2a-9b3d-4e6f-8a1c-2d3e4f5a6b10";
  ext.extension_compatibility_mode = 80314;
  ext.purpose = 0;
  return installed_extension(ext, 1);
}

std::vector<uint8_t> database(const base_model& base) {
  config_database_model db;
  db.records = configuration_records(base.cfg);
  db.params = params_of(base.infobase_id);
  db.platform_required = 80313;
  db.users = {"", "Администратор", "Кладовщик"};
  db.extensions_table = true;
  if (base.extension) {
    // One fixture supplies both the records and the zipped value of the table row, which keeps the
    // two halves of the installed extension matching.
    const installed_extension_fixture e = fixes();
    db.config_cas = e.records;
    db.extensions = {{"Исправления", 0, e.zipped, "", ""}};
  }
  if (base.saved) {
    // Only the version differs from the applied configuration: the store base keeps 2.0.1 in its
    // main records and holds 9.9.9 as the saved one.
    configuration_model next = base.cfg;
    next.version = "9.9.9";
    db.config_save = configuration_records(next);
  }
  return config_database(db);
}

std::vector<uint8_t> dump(const base_model& base) {
  dump_model model;
  model.config = dump_records(base.cfg);
  model.params = params_of(base.infobase_id);
  model.users = {"", "Администратор"};
  return dump_file(model);
}

void write_fleet(const fs::path& dir) {
  const base_model shop{configuration("Магазин", "Магазин у дома", "1.0.10"), "aaaaaaaa-1111-4000-8000-000000000001",
                        true, false};
  // Copying the whole model keeps the infobase ID, which ties the dump to the database; the branch
  // below has the dump's version but its own ID.
  base_model shop_dump = shop;
  shop_dump.cfg.version = "1.0.9";
  base_model branch{configuration("Магазин", "Магазин у дома", "1.0.9"), "bbbbbbbb-2222-4000-8000-000000000002"};
  base_model store{configuration("Склад", "Склад и логистика", "2.0.1"), "cccccccc-3333-4000-8000-000000000003", false,
                   true};
  write_file(dir / "Магазин" / "1Cv8.1CD", database(shop));
  write_file(dir / "Магазин-копия.dt", dump(shop_dump));
  write_file(dir / "Филиал" / "1Cv8.1CD", database(branch));
  write_file(dir / "Склад" / "1Cv8.1CD", database(store));
  write_file(dir / "Старый.cf", configuration_file(configuration("Магазин", "Магазин у дома", "1.0.2")));
  write_text(dir / "Сломанный.cf", "not a container at all");
  // Every alert in the fleet has its own number (1 synonym, 2 vendor, 3 file name, 4 and 5 list
  // entries), so a script that runs tells which field was put into the page unescaped.
  configuration_model hostile = configuration(
      "Опасная", "</script><script>document.title='pwned'</script><img src=x onerror=alert(1)>\"'&amp;", "1.0<b>");
  hostile.vendor = "<svg onload=alert(2)>";
  // A file name cannot contain a slash, so this markup has no closing tag; its quote and angle
  // brackets need a file system that permits them, which Windows ones do not.
  write_file(dir / "<img src=x onerror=alert(3)>\"'&amp;.cf", configuration_file(hostile));
  // The first entry points at the branch database written above, by a path built from the folder
  // argument; the second names a server base instead of a file.
  write_text(dir / "list.v8i",
             "[<img src=x onerror=alert(4)>]\r\nConnect=File=\"" + (dir / "Филиал").string() +
                 "\";\r\n[</script><script>alert(5)</script>\"'&]\r\nConnect=Srvr=\"app01\";Ref=\"buh\";\r\n");
}

// Both states build from these constants, so a base keeps its infobase ID from one to the other.
const base_model kUpdated{configuration("Бухгалтерия", "Бухгалтерия предприятия", "3.0.149.30"),
                          "11111111-aaaa-4000-8000-000000000001"};
const base_model kRemoved{configuration("Зарплата", "Зарплата и кадры", "3.1.1"), "22222222-aaaa-4000-8000-000000000002"};
const base_model kMoved{configuration("Склад", "Склад", "2.0"), "33333333-aaaa-4000-8000-000000000003"};
const base_model kExtended{configuration("Торговля", "Управление торговлей", "11.5.1"),
                           "44444444-aaaa-4000-8000-000000000004"};
const base_model kAdded{configuration("Документооборот", "Документооборот", "2.1"),
                        "55555555-aaaa-4000-8000-000000000005"};

void write_before(const fs::path& dir) {
  write_file(dir / "upd" / "1Cv8.1CD", database(kUpdated));
  write_file(dir / "old" / "1Cv8.1CD", database(kRemoved));
  write_file(dir / "a" / "1Cv8.1CD", database(kMoved));
  write_file(dir / "ext" / "1Cv8.1CD", database(kExtended));
  write_file(dir / "same.cf", configuration_file(configuration("Учет", "Учёт", "1.0")));
}

// Works on the folder that write_before filled. A second run on the same folder throws at the
// rename, because the moved file is no longer in its old place.
void write_after(const fs::path& dir) {
  base_model updated = kUpdated;
  // The last part falls from 30 to 22 while the third rises from 149 to 150, so the version is
  // newer only when parts are compared from the left.
  updated.cfg.version = "3.0.150.22";
  write_file(dir / "upd" / "1Cv8.1CD", database(updated));
  fs::remove_all(dir / "old");
  write_file(dir / "new" / "1Cv8.1CD", database(kAdded));
  fs::create_directories(dir / "b");
  // The file itself is moved, so its bytes stay identical; the target folder must exist first.
  fs::rename(dir / "a" / "1Cv8.1CD", dir / "b" / "1Cv8.1CD");
  fs::remove_all(dir / "a");
  base_model extended = kExtended;
  extended.extension = true;
  write_file(dir / "ext" / "1Cv8.1CD", database(extended));
}

// The pair of name and version repeats every fifteen files: n = 1 and n = 16 both give
// configuration 1 at 1.0.1. As 3 divides 15, each configuration meets five of the versions, for
// example 0, 3, 6, 9 and 12 for the first.
void write_many(const fs::path& dir, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    configuration_model cfg = configuration("Конфигурация" + std::to_string(n % 3),
                                            "Конфигурация " + std::to_string(n % 3), "1.0." + std::to_string(n % 15));
    cfg.object_files = 0;
    write_file(dir / ("file" + std::to_string(n) + ".cf"), configuration_file(cfg));
  }
}

}  // namespace
}  // namespace idscout::testing

int main(int argc, char** argv) {
  // The exit code is 2 for a wrong command line or an unknown fixture name, and 1 when writing
  // fails.
  if (argc != 3 && !(argc == 4 && std::string(argv[1]) == "many")) {
    std::cerr << "usage: make_report_fixtures fleet|before|after DIR, make_report_fixtures many DIR N\n";
    return 2;
  }
  const std::string what = argv[1];
  const std::filesystem::path dir = argv[2];
  try {
    if (what == "fleet") idscout::testing::write_fleet(dir);
    else if (what == "before") idscout::testing::write_before(dir);
    else if (what == "after") idscout::testing::write_after(dir);
    else if (what == "many") idscout::testing::write_many(dir, std::stoul(argv[3]));
    else {
      std::cerr << "unknown fixture " << what << "\n";
      return 2;
    }
  } catch (const std::exception& failure) {
    // Also reached when N is a word that std::stoul cannot read as a number.
    std::cerr << failure.what() << "\n";
    return 1;
  }
  return 0;
}
