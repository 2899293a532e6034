#include "support/scan_tree.h"

#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "platform/visible_text.h"
#include "support/configuration_fixture.h"
#include "platform/fault.h"
#include "platform/stream.h"
#include "support/container_builder.h"
#include "support/dump_builder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace idscout::testing {

namespace fs = std::filesystem;

namespace {

std::string utf8_of(const fs::path& path) { return utf16_to_utf8(path.u16string()); }

configuration_model configuration(const std::string& name, const std::string& synonym, const std::string& version,
                                 int format = 216) {
  configuration_model cfg;
  cfg.name = name;
  cfg.synonyms = synonym_list({{"en", "Other"}, {"ru", synonym}});
  cfg.version = version;
  cfg.format = format;
  cfg.object_files = 1;
  cfg.vendor = "Фирма \"1С\"";
  cfg.compatibility_mode = 80314;
  return cfg;
}

std::vector<uint8_t> object(container_object kind, const std::string& name, const std::string& synonym,
                            file_layout layout = file_layout::classic) {
  object_model model;
  model.kind = kind;
  model.object = configuration(name, synonym, "2.1");
  return object_file(model, layout);
}

// What the system says when the file at `path` cannot be opened.
std::string open_failure(const fs::path& path) {
  try {
    file_stream(path.u16string(), file_mode::read_shared);
  } catch (const fault& failure) {
    return utf16_to_utf8(failure.description());
  }
  return "";
}

std::vector<uint8_t> database(db_ver version, uint32_t page_size, const configuration_model& cfg) {
  config_database_model db;
  db.version = version;
  db.page_size = page_size;
  db.records = configuration_records(cfg);
  return config_database(db);
}

std::string json_text(const nlohmann::ordered_json& value) { return value.is_null() ? "" : value.get<std::string>(); }

}  // namespace

void PrintTo(const expected_record& r, std::ostream* out) {
  *out << "{" << r.path << " | " << r.list_entry << " | " << r.kind << " | " << r.status << " | " << r.layout
       << " | " << r.page_size << " | " << r.name << " | " << r.synonym << " | " << r.version << " | " << r.vendor << " | " << r.compatibility_mode << " | " << r.reports
       << " | " << r.inventory << "}";
}

std::string expected_text_line(const expected_record& r) {
  const auto shown = [](const std::string& text) { return utf16_to_utf8(visible_text(utf8_to_utf16(text))); };
  // The heads of the reports, "<Kind> first line of the text", in order.
  std::vector<std::string> heads;
  std::istringstream lines(r.reports);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("<", 0) == 0) heads.push_back(line);
  }
  const auto first_of = [&heads](const char* tag) -> const std::string* {
    for (const std::string& head : heads)
      if (head.rfind(tag, 0) == 0) return &head;
    return nullptr;
  };
  const std::string* trouble = first_of("<Error> ");
  if (trouble == nullptr) trouble = first_of("<Warning> ");
  const std::string* body = nullptr;
  std::string line = shown(r.path) + (r.list_entry.empty() ? "" : " [" + shown(r.list_entry) + "]") + ": ";
  if (r.status == "identified") {
    line += shown(r.synonym);
    if (r.kind != "external_data_processor" && r.kind != "external_report") line += " (" + shown(r.version) + ")";
  } else if (!heads.empty()) {
    body = r.status == "failed" && trouble != nullptr ? trouble : &heads.front();
    const size_t tag_end = body->find("> ") + 2;
    line += body->substr(0, tag_end) + shown(body->substr(tag_end));
  }
  if (trouble != nullptr && trouble != body) {
    const size_t tag_end = trouble->find("> ") + 2;
    line += " " + trouble->substr(0, tag_end) + shown(trouble->substr(tag_end));
  }
  return line;
}

expected_record record_of_json_line(const std::string& text) {
  // Parsed keeping the order of keys, which is the order of a report's parameters.
  const nlohmann::ordered_json line = nlohmann::ordered_json::parse(text);
  expected_record r{json_text(line.at("path")),
                    json_text(line.at("list_entry")),
                    json_text(line.at("kind")),
                    json_text(line.at("status")),
                    json_text(line.at("layout")),
                    line.at("page_size").is_null() ? "" : std::to_string(line["page_size"].get<int>()),
                    json_text(line.at("name")),
                    json_text(line.at("synonym")),
                    json_text(line.at("version")),
                    json_text(line.at("vendor")),
                    json_text(line.at("compatibility_mode")),
                    ""};
  const nlohmann::ordered_json& main = line.at("main_configuration");
  std::string main_text;
  if (!main.is_null()) {
    main_text = json_text(main.at("synonym"));
    if (!json_text(main.at("version")).empty()) main_text += " (" + json_text(main.at("version")) + ")";
  }
  const nlohmann::ordered_json& extensions = line.at("extensions");
  r.inventory = main_text + "\t" + (extensions.is_null() ? "" : std::to_string(extensions.size())) + "\t" +
                json_text(line.at("purpose")) + "\t" + json_text(line.at("platform_required")) + "\t" +
                (line.at("users").is_null() ? "" : std::to_string(line["users"].get<int64_t>())) + "\t" +
                json_text(line.at("locale")) + "\t" + json_text(line.at("infobase_id"));
  for (const nlohmann::ordered_json& report : line.at("reports")) {
    if (!r.reports.empty()) r.reports += "\n";
    r.reports += "<" + report.at("kind").get<std::string>() + "> " + report.at("text").get<std::string>();
    for (const auto& [name, value] : report.at("parameters").items()) {
      r.reports += "\n\t" + name + " = " + value.get<std::string>();
    }
  }
  return r;
}

void scan_tree::write(const fs::path& path, std::vector<uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  files_.emplace_back(path, std::move(bytes));
}

scan_tree::scan_tree(const fs::path& root) : tree_(root / "tree"), list_(root / "ibases.v8i") {
  write_tree_files();
  write_base_list(root);
  expect_records(root);
}

void scan_tree::write_tree_files() {
  const configuration_model buh = configuration("Бухгалтерия", "Бухгалтерия предприятия", "3.0.150.22");
  const configuration_model trade = configuration("Торговля", "Управление торговлей", "11.5.1", 99);
  const configuration_model small = configuration("Small", "Малая \"фирма\"", "1.6\t7");
  write(tree_ / "a classic.cf", configuration_file(buh, file_layout::classic));
  write(tree_ / "b two-part.CF", configuration_file(trade, file_layout::two_part));
  write(tree_ / "bases" / "8.0.3.0" / "1Cv8.1CD", database(ver8_0_3_0, 4096, small));
  write(tree_ / "bases" / "8.2.14.0" / "1Cv8.1CD", database(ver8_2_14_0, 4096, trade));
  write(tree_ / "bases" / fs::path(u"8.3.8.0 база") / "1Cv8.1cd", database(ver8_3_8_0, 16384, buh));
  write(tree_ / "c wide.cf", configuration_file(small, file_layout::wide));
  write(tree_ / "d extension.CFE", object(container_object::extension, "Расширение", "Доработки"));
  write(tree_ / fs::path(u"e обработка.epf"), object(container_object::data_processor, "Загрузка", "Загрузка \"цен\""));
  write(tree_ / "f report.Erf", object(container_object::report, "Отчет", "Отчет по продажам", file_layout::two_part));
  dump_model backup;
  backup.config = dump_records(trade);
  write(tree_ / "g backup.DT", dump_file(backup));
  object_model wrong_class;
  wrong_class.kind = container_object::report;
  wrong_class.object = buh;
  write(tree_ / "damaged" / "report.epf", object_file(wrong_class));
  write(tree_ / "damaged" / "garbage.cf", bytes_of("not a container at all"));
  config_database_model no_config;
  no_config.table_name = u"PARAMS";
  no_config.records = configuration_records(buh);
  write(tree_ / "damaged" / "no config.1CD", config_database(no_config));
  write(tree_ / "notes.txt", bytes_of("not taken"));
#if !defined(_WIN32)
  // Neither a pipe nor a link to a folder is taken: the walk neither blocks nor repeats the bases.
  if (::mkfifo(utf8_of(tree_ / "pipe.cf").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  fs::create_directory_symlink(tree_ / "bases", tree_ / "link to bases");
#endif
}

void scan_tree::write_base_list(const fs::path& root) {
  const std::string list_text =
      "\xEF\xBB\xBFOrderInTree=0\r\n"
      "[Торговля]\r\nConnect=File=\"" + utf8_of(tree_ / "bases" / "8.2.14.0") +
      "\";Usr=\"Admin\";Pwd=\"sekret1\";\r\nPwd=sekret2\r\n"
      "[Отделы]\r\nFolder=/\r\n"
      "[ERP]\r\nConnect=Srvr=\"app01\";Ref=\"erp\";\r\n"
      "[Сайт]\r\nConnect=ws=\"https://user:sekret3@example.org/base\";\r\n"
      "[Пропавшая]\r\nConnect=File=\"" + utf8_of(root / "gone") + "\";\r\n";
  write(list_, bytes_of(list_text));
}

void scan_tree::expect_records(const fs::path& root) {
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  const std::string in_tree = utf8_of(tree_) + sep;
  const std::string list = utf8_of(list_);
  expected_ = {
      {in_tree + "a classic.cf", "", "configuration_file", "identified", "classic", "", "Бухгалтерия",
       "Бухгалтерия предприятия", "3.0.150.22", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "b two-part.CF", "", "configuration_file", "identified", "two-part", "", "Торговля",
       "Управление торговлей", "11.5.1", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "bases" + sep + "8.0.3.0" + sep + "1Cv8.1CD", "", "database", "identified", "8.0.3.0", "4096", "Small",
       "Малая \"фирма\"", "1.6\t7", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "bases" + sep + "8.2.14.0" + sep + "1Cv8.1CD", "", "database", "identified", "8.2.14.0", "4096",
       "Торговля", "Управление торговлей", "11.5.1", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "bases" + sep + "8.3.8.0 база" + sep + "1Cv8.1cd", "", "database", "identified", "8.3.8.0", "16384",
       "Бухгалтерия", "Бухгалтерия предприятия", "3.0.150.22", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "c wide.cf", "", "configuration_file", "identified", "wide", "", "Small", "Малая \"фирма\"", "1.6\t7", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "d extension.CFE", "", "configuration_extension", "identified", "classic", "", "Расширение", "Доработки",
       "2.1", "Фирма \"1С\"", "8.3.14", ""},
      {in_tree + "damaged" + sep + "garbage.cf", "", "configuration_file", "failed", "", "", "", "", "", "", "",
       "<Error> Ошибка получения файла version конфигурации"},
      {in_tree + "damaged" + sep + "no config.1CD", "", "database", "failed", "8.3.8.0", "8192", "", "", "", "", "",
       "<Error> Отсутствует таблица CONFIG"},
      {in_tree + "damaged" + sep + "report.epf", "", "external_data_processor", "failed", "classic", "", "", "", "", "", "",
       "<Error> Класс файла метаданных не соответствует виду файла\n\tКласс = e41aff26-25cf-4bb6-b6c1-3f478a75f374\n"
       "\tОжидаемый класс = c3831ec8-d8d5-4f93-8a22-f9bfae07327f"},
      {in_tree + "e обработка.epf", "", "external_data_processor", "identified", "classic", "", "Загрузка",
       "Загрузка \"цен\"", "", "", "", ""},
      {in_tree + "f report.Erf", "", "external_report", "identified", "two-part", "", "Отчет", "Отчет по продажам", "", "",
       "", ""},
      {in_tree + "g backup.DT", "", "infobase_dump", "identified", "3", "", "Торговля", "Управление торговлей", "11.5.1",
       "Фирма \"1С\"", "8.3.14", ""},
      {list, "", "", "skipped", "", "", "", "", "", "", "", "<Warning> Строка списка баз вне раздела\n\tСтрока = 1"},
      {utf8_of(tree_ / "bases" / "8.2.14.0") + sep + "1Cv8.1CD", "Торговля", "database", "identified", "8.2.14.0",
       "4096", "Торговля", "Управление торговлей", "11.5.1", "Фирма \"1С\"", "8.3.14", ""},
      {list, "ERP", "", "skipped", "", "", "", "", "", "", "",
       "<Info> Информационная база на сервере не читается по списку баз: ее читает реестр ее кластера (1CV8Clst.lst) "
       "или адрес ее базы данных на сервере СУБД\n\tБаза = ERP\n\tКластер = app01\n\tИмя в кластере = erp"},
      {list, "Сайт", "", "skipped", "", "", "", "", "", "", "",
       "<Info> Информационная база на веб-сервере не читается\n\tБаза = Сайт"},
      {utf8_of(root / "gone") + sep + "1Cv8.1CD", "Пропавшая", "database", "failed", "", "", "", "", "", "", "",
       "<Error> Ошибка открытия файла\n\tФайл = " + utf8_of(root / "gone") + sep + "1Cv8.1CD\n\tПричина = " +
           open_failure(root / "gone" / "1Cv8.1CD")},
  };
  // The generated bases hold CONFIG alone, the dump empty folders and Users
  // besides its Config folder: no extension, and no user in the dump.
  for (expected_record& record : expected_) {
    if (record.status != "identified") continue;
    if (record.kind == "database") record.inventory = "\t0\t\t\t\t\t";
    if (record.kind == "infobase_dump") record.inventory = "\t0\t\t\t0\t\t";
    if (record.kind == "configuration_extension") record.inventory = "\t\t\t\t\t\t";
  }
}

std::vector<std::string> scan_tree::paths() const { return {utf8_of(tree_), utf8_of(list_)}; }

}  // namespace idscout::testing
