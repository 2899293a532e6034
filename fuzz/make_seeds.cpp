// Writes the seed corpora of the fuzz targets from the project's fixture
// builders: valid inputs of every layout the program reads, kept small, one
// folder per kind of input, each shared by the targets that read that kind:
// text (bracket text), cf (configuration files, extensions, external data
// processors and reports), 1cd (databases), v8i (lists of bases), dt (infobase
// dumps), lst (cluster registries), names (file names' bytes).
// Usage: make_seeds <seeds-folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/bracket_text_builder.h"
#include "support/cluster_registry_builder.h"
#include "support/configuration_fixture.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"
#include "support/input_walk.h"
#include "support/table_builder.h"

namespace idscout::testing {
namespace {

// A small configuration: one object file beside the main metadata, a synonym
// list with a doubled quote, a version in the property list.
configuration_model seed_configuration(int format) {
  configuration_model cfg;
  cfg.name = "Семя";
  cfg.synonyms = synonym_list({{"en", "Seed"}, {"ru", "Семя \"конфигурации\""}});
  cfg.version = "1.0.2.3";
  // The callers pass 216 or 99; database() also adds a record of its own for formats below 100.
  cfg.format = format;
  cfg.object_files = 1;
  cfg.object_file_size = 200;
  return cfg;
}

// The wide layouts with a directory block of the default size, not the
// platform's 64 KiB, so that a seed stays a few kilobytes.
std::vector<uint8_t> wide_container(const std::vector<container_entry>& files) {
  container_options wide;
  wide.width = container_width::wide;
  wide.upper_case_digits = true;
  return container_bytes(files, wide);
}

// Joins two whole containers: a placeholder configuration in the default layout, then the real
// files in the wide one. The second starts right after the last byte of the first, with no padding
// added here, so its offset depends on the size of the placeholder.
std::vector<uint8_t> two_part(const std::vector<container_entry>& real) {
  std::vector<uint8_t> bytes = container_bytes(configuration_files(placeholder_configuration()));
  std::vector<uint8_t> tail = wide_container(real);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Chains of several blocks, a directory in two blocks, a free list and
// upper-case digits, as a file the platform has rewritten in place.
std::vector<uint8_t> scattered_container(const std::vector<container_entry>& real) {
  // A copy, because the block lists are set on the entries themselves and the caller's files must
  // stay as they are.
  std::vector<container_entry> files = real;
  for (container_entry& f : files) {
    // Every file gets the same lists, several blocks for the content and for the header alike, so
    // that a reader has to follow both kinds of chain.
    f.content_blocks = {40, 40, 200};
    f.header_blocks = {30, 64};
  }
  container_options options;
  options.directory_blocks = {24, 24};
  options.free_blocks = {64, 100};
  options.upper_case_digits = true;
  options.revision = 3;
  return container_bytes(files, options);
}

std::vector<uint8_t> database(db_ver version, int format) {
  config_database_model cfg;
  cfg.version = version;
  cfg.page_size = 4096;
  cfg.records = configuration_records(seed_configuration(format));
  // Format 99 gets a "version" record placed ahead of all others; format 216 keeps the records
  // just as configuration_records gives them.
  if (format < 100) cfg.records.insert(cfg.records.begin(), {"version", encoded_text(version_text(80)), true});
  return config_database(cfg);
}

// Creates the folder when it is missing and replaces a file of the same name, so the seeds can be
// written again over an earlier set. A file that cannot be opened is noticed after the write,
// since writing to a failed stream leaves it failed; the exception then ends the whole run.
void write_seed(const std::filesystem::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

// Puts one zero byte before the text, then each unit with its low byte first. The units therefore
// start at offset 1 and the size is odd: three units give seven bytes. The zero is not a byte
// order mark.
std::vector<uint8_t> utf16le_text(std::u16string_view text) {
  std::vector<uint8_t> bytes{0};
  for (char16_t unit : text) {
    // The cast keeps the low eight bits: 0x0421 is written as 21, then 04.
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// What the inventory reads besides CONFIG in both a base and a dump: an
// installed extension and the records of PARAMS.
struct inventory_parts {
  installed_extension_fixture installed;
  std::vector<stored_record> params;
};

inventory_parts seed_inventory() {
  configuration_model extension = seed_configuration(216);
  extension.name = "Extension";
  extension.purpose = 1;
  extension.metadata_guid = "3b2a1c0d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  return {installed_extension(extension, 1),
          {{"locale.inf", utf8_with_bom("{\"ru_RU\",0}"), false, std::nullopt},
           {"log.inf", utf8_with_bom("{cfbe17c0-1d5b-4008-8564-551d9a3788ba,1}"), false, std::nullopt}}};
}

// Texts for the bracket text parser.
void write_text_seeds(const std::filesystem::path& root, const configuration_model& cfg) {
  const std::filesystem::path text = root / "text";
  write_seed(text, "version", fuzz_bytes_of_utf8(version_text(216)));
  write_seed(text, "root", fuzz_bytes_of_utf8(root_text(cfg.metadata_guid)));
  write_seed(text, "metadata", fuzz_bytes_of_utf8(metadata_text(cfg)));
  write_seed(text, "metadata-utf16", utf16le_text(utf8_to_utf16(metadata_text(cfg))));
  write_seed(text, "values",
             fuzz_bytes_of_utf8("{-1.5e-3,12,-7,123:0123456789abcdef0123456789ABCDEF,#base64:QUJD\r\nREVG,"
                                "#data:AAAA,abc+/=,\"a\"\"b\",,{},{,},\r\n{\"\"}\t}"));
  write_seed(text, "description",
             fuzz_bytes_of_utf8(utf16_to_utf8(description_model{u"CONFIG", config_fields(config_layout::with_partno), {}, false, 3, 4, 0}.text())));
  write_seed(text, "generated", fuzz_bytes_of_utf8(utf16_to_utf8(generate_metadata_text(3000, 7))));
}

// Configuration files, extensions, external data processors and reports.
void write_container_seeds(const std::filesystem::path& root, const configuration_model& cfg) {
  const std::filesystem::path cf = root / "cf";
  write_seed(cf, "classic-216.cf", configuration_file(cfg));
  write_seed(cf, "classic-99.cf", configuration_file(seed_configuration(99)));
  write_seed(cf, "two-part.cf", two_part(configuration_files(cfg)));
  write_seed(cf, "wide.cf", wide_container(configuration_files(cfg)));
  write_seed(cf, "scattered.cf", scattered_container(configuration_files(cfg)));
  write_seed(cf, "empty.cf", empty_container_bytes());
  for (const auto& [name, kind] : {std::pair{"extension.cfe", container_object::extension},
                                   std::pair{"processor.epf", container_object::data_processor},
                                   std::pair{"report.erf", container_object::report}}) {
    object_model object;
    object.kind = kind;
    object.object = cfg;
    write_seed(cf, name, object_file(object));
  }
  object_model marked_processor;
  marked_processor.object = cfg;
  marked_processor.object.compatibility = 80320;
  write_seed(cf, "marked.epf", object_file(marked_processor));
}

// File databases of every format version, and one holding an inventory.
void write_database_seeds(const std::filesystem::path& root, const configuration_model& cfg) {
  const std::filesystem::path databases = root / "1cd";
  write_seed(databases, "8.0.3.0-216.1CD", database(ver8_0_3_0, 216));
  write_seed(databases, "8.2.14.0-216.1CD", database(ver8_2_14_0, 216));
  write_seed(databases, "8.2.14.0-99.1CD", database(ver8_2_14_0, 99));
  write_seed(databases, "8.3.8.0-216.1CD", database(ver8_3_8_0, 216));
  write_seed(databases, "8.3.8.0-99.1CD", database(ver8_3_8_0, 99));

  // A base holding what the inventory reads besides CONFIG: a saved main
  // configuration, an installed extension, IBVERSION, users and PARAMS.
  const inventory_parts parts = seed_inventory();
  const installed_extension_fixture& installed = parts.installed;
  const std::vector<stored_record>& params = parts.params;
  std::vector<stored_record> saved = configuration_records(seed_configuration(216));
  saved.resize(3);
  config_database_model inventory;
  inventory.version = ver8_3_8_0;
  inventory.page_size = 4096;
  inventory.records = configuration_records(cfg);
  inventory.config_save = saved;
  inventory.config_cas = installed.records;
  inventory.extensions = {{"Extension", 1, installed.zipped, "", ""}};
  inventory.platform_required = 80313;
  inventory.users = {"", "User"};
  inventory.params = params;
  write_seed(databases, "8.3.8.0-inventory.1CD", config_database(inventory));
}

// Infobase dumps of both layouts, and one holding an inventory.
void write_dump_seeds(const std::filesystem::path& root, const configuration_model& cfg) {
  const std::filesystem::path dumps = root / "dt";
  const inventory_parts parts = seed_inventory();
  const installed_extension_fixture& installed = parts.installed;
  const std::vector<stored_record>& params = parts.params;
  dump_model modern;
  modern.config = dump_records(cfg);
  write_seed(dumps, "216.dt", dump_file(modern));
  dump_model older;
  older.config = dump_records(seed_configuration(99));
  write_seed(dumps, "99.dt", dump_file(older));
  dump_model second = modern;
  second.layout = '2';
  write_seed(dumps, "layout-2.dt", dump_file(second));
  dump_model inventory_dump = modern;
  inventory_dump.config_save = dump_records(seed_configuration(216));
  inventory_dump.config_save.resize(3);
  inventory_dump.config_cas = installed.records;
  inventory_dump.extensions = {{"Extension", 1, installed.zipped, "", ""}};
  inventory_dump.users = {"", "User"};
  inventory_dump.params = params;
  write_seed(dumps, "inventory.dt", dump_file(inventory_dump));
}

// Lists of bases, cluster registries and file names.
void write_list_seeds(const std::filesystem::path& root) {
  const std::filesystem::path lists = root / "v8i";
  const std::string client_list =
      "[Бухгалтерия]\r\nConnect=File=\"C:\\Базы\\Бух\";\r\nID=0f1b7d3c-1111-2222-3333-444455556666\r\n"
      "OrderInList=1\r\nFolder=/Отделы\r\nOrderInTree=1\r\nExternal=0\r\nClientConnectionSpeed=Normal\r\n"
      "App=Auto\r\nWA=1\r\nVersion=8.3\r\n\r\n[Отделы]\r\nID=aa\r\nOrderInTree=2\r\nFolder=/\r\n"
      "[ERP]\r\nConnect=Srvr=\"app01\";Ref=\"erp\";Usr=\"u\";Pwd=\"p\";\r\nUsr=u\r\nPwd=p\r\n"
      "[Web]\r\nConnect=ws=\"https://example.org/base\";\r\n";
  write_seed(lists, "client.v8i", encoded_text(client_list, text_encoding::utf8));
  write_seed(lists, "client-utf16.v8i", encoded_text(client_list, text_encoding::utf16le));
  write_seed(lists, "odd.v8i",
             fuzz_bytes_of_utf8("Folder=/\n[A\nConnect=File=\"/srv/\"\"q;\nConnect=x\nbroken\nColour=1\n[B]\n"
                                "Connect=Something=\"x\"junk;\n"));

  const std::filesystem::path registries = root / "lst";
  const registry_entry_model accounting{"Бухгалтерия", "PostgreSQL", "db01 port=5433", "acc", "usr1cv8", "", {}};
  const registry_entry_model stock{"Склад", "MSSQLServer", "sql01", "stock", "sa", "", {}};
  write_seed(registries, "1CV8Clst.lst", cluster_registry_file({accounting, stock}));
  registry_entry_model broken = accounting;
  broken.raw = "{1f2e3d4c-0000-4000-8000-000000000009,\"Обрывок\"}";
  write_seed(registries, "broken.lst", cluster_registry_file({accounting, broken}, 5));

  const std::filesystem::path names = root / "names";
  const auto name_bytes = [](std::string_view name) { return std::vector<uint8_t>(name.begin(), name.end()); };
  write_seed(names, "utf8", name_bytes("/srv/bases/\u0411\u0443\u0445 \u20AC/1Cv8.1CD"));
  write_seed(names, "cp1251", name_bytes("/srv/bases/\xD1\xEA\xEB\xE0\xE4.cf"));
  write_seed(names, "koi8-r", name_bytes("/srv/bases/\xF3\xCB\xCC\xC1\xC4.cf"));
}

void write_address_seeds(const std::filesystem::path& root) {
  // fuzz_server_address: a spelling's number, the text before the password,
  // a zero byte, the text after it, a zero byte, the password's letters.
  const std::filesystem::path addresses = root / "address";
  const auto address_seed = [](uint8_t spelling, std::string_view before, std::string_view after) {
    std::vector<uint8_t> bytes{spelling};
    bytes.insert(bytes.end(), before.begin(), before.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), after.begin(), after.end());
    bytes.push_back(0);
    for (char ch : std::string_view("Secret12")) bytes.push_back(static_cast<uint8_t>(ch));
    return bytes;
  };
  write_seed(addresses, "keywords", address_seed(0, "host=db01 user=scan", " dbname=buh"));
  write_seed(addresses, "capitals", address_seed(1, "host=db01 user=scan", "dbname=buh"));
  write_seed(addresses, "quoted", address_seed(2, "host=db01", " dbname='a b'"));
  write_seed(addresses, "user-info", address_seed(7, "", "db01:5432/buh?sslmode=disable"));
  write_seed(addresses, "percent", address_seed(8, "", "db01/buh"));
  write_seed(addresses, "query", address_seed(11, "db01/buh?user=scan", "connect_timeout=3"));
  write_seed(addresses, "ipv6", address_seed(7, "", "[]:5432/buh"));
}

void write_seeds(const std::filesystem::path& root) {
  const configuration_model cfg = seed_configuration(216);
  write_text_seeds(root, cfg);
  write_container_seeds(root, cfg);
  write_database_seeds(root, cfg);
  write_dump_seeds(root, cfg);
  write_list_seeds(root);
  write_address_seeds(root);
}

}  // namespace
}  // namespace idscout::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <seeds-folder>\n";
    return 2;
  }
  // Failures of the file system library and of write_seed both arrive as std::exception. They
  // return 1, which a calling script can tell from the 2 of a wrong command line.
  try {
    idscout::testing::write_seeds(argv[1]);
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
  return 0;
}
