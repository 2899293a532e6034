// idscout-scan run end to end on a generated tree: databases and configuration
// files of every layout the fixture writers make, damaged files, Cyrillic and
// space-holding names, a list of bases with file, server and web entries and a
// password. Each format's output is compared exactly; the JSON output matches
// the text output; the files stay byte for byte as they were; the number of
// jobs changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/text.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace idscout {
namespace {

namespace fs = std::filesystem;
using testing::configuration_spec;
using testing::file_layout;

std::string utf8_of(const fs::path& path) { return utf16_to_utf8(path.u16string()); }

configuration_spec configuration(const std::string& name, const std::string& synonym, const std::string& version,
                                 int format = 216) {
  configuration_spec cfg;
  cfg.name = name;
  cfg.synonyms = testing::synonym_list({{"en", "Other"}, {"ru", synonym}});
  cfg.version = version;
  cfg.format = format;
  cfg.object_files = 1;
  return cfg;
}

std::vector<uint8_t> database(db_ver version, uint32_t page_size, const configuration_spec& cfg) {
  testing::config_database_spec db;
  db.version = version;
  db.page_size = page_size;
  db.records = testing::configuration_records(cfg);
  return testing::config_database(db);
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// What one record of the run must say; texts in UTF-8, "" for an absent value.
struct expected_record {
  std::string path;
  std::string list_entry;
  std::string kind;
  std::string status;
  std::string layout;
  std::string page_size;
  std::string name;
  std::string synonym;
  std::string version;
  std::string reports;  // as idscout prints them, lines joined by line feeds
};

std::string tsv_cell(const std::string& value) {
  std::string out;
  for (char ch : value) {
    if (ch == '\t') out += "\\t";
    else if (ch == '\n') out += "\\n";
    else if (ch == '\\') out += "\\\\";
    else out += ch;
  }
  return out;
}

// The line the text format gives for a record.
std::string text_line(const expected_record& r) {
  std::string line = r.path + (r.list_entry.empty() ? "" : " [" + r.list_entry + "]") + ": ";
  if (r.status == "identified") return line + r.synonym + " (" + r.version + ")";
  return line + r.reports.substr(0, r.reports.find('\n'));
}

std::string json_text(const nlohmann::json& value) { return value.is_null() ? "" : value.get<std::string>(); }

// The record a JSON line describes, its reports printed as idscout prints them.
expected_record record_of_json(const nlohmann::json& line) {
  expected_record r{json_text(line["path"]),   json_text(line["list_entry"]),
                    json_text(line["kind"]),   json_text(line["status"]),
                    json_text(line["layout"]), line["page_size"].is_null() ? "" : std::to_string(line["page_size"].get<int>()),
                    json_text(line["name"]),   json_text(line["synonym"]),
                    json_text(line["version"]), ""};
  for (const nlohmann::json& report : line["reports"]) {
    if (!r.reports.empty()) r.reports += "\n";
    const std::string kind = report["kind"];
    r.reports += "<" + kind + "> " + report["text"].get<std::string>();
    for (const auto& [name, value] : report["parameters"].items()) r.reports += "\n\t" + name + " = " + value.get<std::string>();
  }
  return r;
}

bool operator==(const expected_record& a, const expected_record& b) {
  return std::tie(a.path, a.list_entry, a.kind, a.status, a.layout, a.page_size, a.name, a.synonym, a.version,
                  a.reports) == std::tie(b.path, b.list_entry, b.kind, b.status, b.layout, b.page_size, b.name,
                                         b.synonym, b.version, b.reports);
}

void PrintTo(const expected_record& r, std::ostream* out) {
  *out << "{" << r.path << " | " << r.list_entry << " | " << r.kind << " | " << r.status << " | " << r.layout << " | "
       << r.page_size << " | " << r.name << " | " << r.synonym << " | " << r.version << " | " << r.reports << "}";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The generated tree, the list of bases beside it, and what a run over both
// (and over one missing file) must give, in output order.
class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = dir_.path() / "tree";
    const configuration_spec buh = configuration("Бухгалтерия", "Бухгалтерия предприятия", "3.0.150.22");
    const configuration_spec trade = configuration("Торговля", "Управление торговлей", "11.5.1", 99);
    const configuration_spec small = configuration("Small", "Малая \"фирма\"", "1.6\t7");
    write_file(tree_ / "a classic.cf", testing::configuration_file(buh, file_layout::classic));
    write_file(tree_ / "b two-part.CF", testing::configuration_file(trade, file_layout::two_part));
    write_file(tree_ / "bases" / "8.0.3.0" / "1Cv8.1CD", database(ver8_0_3_0, 4096, small));
    write_file(tree_ / "bases" / "8.2.14.0" / "1Cv8.1CD", database(ver8_2_14_0, 4096, trade));
    write_file(tree_ / "bases" / fs::path(u"8.3.8.0 база") / "1Cv8.1cd", database(ver8_3_8_0, 16384, buh));
    write_file(tree_ / "c wide.cf", testing::configuration_file(small, file_layout::wide));
    write_file(tree_ / "damaged" / "garbage.cf", bytes_of("not a container at all"));
    testing::config_database_spec no_config;
    no_config.table_name = u"PARAMS";
    no_config.records = testing::configuration_records(buh);
    write_file(tree_ / "damaged" / "no config.1CD", testing::config_database(no_config));
    write_file(tree_ / "notes.txt", bytes_of("not taken"));
#if !defined(_WIN32)
    // Neither a pipe nor a link to a folder is taken: the walk neither blocks nor repeats the bases.
    ASSERT_EQ(::mkfifo(utf8_of(tree_ / "pipe.cf").c_str(), 0600), 0);
    fs::create_directory_symlink(tree_ / "bases", tree_ / "link to bases");
#endif
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    list_ = dir_.path() / "ibases.v8i";
    const std::string list_text =
        "\xEF\xBB\xBFOrderInTree=0\r\n"
        "[Торговля]\r\nConnect=File=\"" + utf8_of(tree_ / "bases" / "8.2.14.0") + "\";Usr=\"Admin\";Pwd=\"sekret1\";\r\n"
        "Pwd=sekret2\r\n"
        "[Отделы]\r\nFolder=/\r\n"
        "[ERP]\r\nConnect=Srvr=\"app01\";Ref=\"erp\";\r\n"
        "[Сайт]\r\nConnect=ws=\"https://user:sekret3@example.org/base\";\r\n"
        "[Пропавшая]\r\nConnect=File=\"" + utf8_of(dir_.path() / "gone") + "\";\r\n";
    write_file(list_, bytes_of(list_text));
    missing_ = dir_.path() / "missing.cf";

    const std::string t = utf8_of(tree_) + sep;
    const std::string l = utf8_of(list_);
    expected_ = {
        {t + "a classic.cf", "", "configuration_file", "identified", "classic", "", "Бухгалтерия",
         "Бухгалтерия предприятия", "3.0.150.22", ""},
        {t + "b two-part.CF", "", "configuration_file", "identified", "two-part", "", "Торговля",
         "Управление торговлей", "11.5.1", ""},
        {t + "bases" + sep + "8.0.3.0" + sep + "1Cv8.1CD", "", "database", "identified", "8.0.3.0", "4096", "Small",
         "Малая \"фирма\"", "1.6\t7", ""},
        {t + "bases" + sep + "8.2.14.0" + sep + "1Cv8.1CD", "", "database", "identified", "8.2.14.0", "4096",
         "Торговля", "Управление торговлей", "11.5.1", ""},
        {t + "bases" + sep + "8.3.8.0 база" + sep + "1Cv8.1cd", "", "database", "identified", "8.3.8.0", "16384",
         "Бухгалтерия", "Бухгалтерия предприятия", "3.0.150.22", ""},
        {t + "c wide.cf", "", "configuration_file", "identified", "wide", "", "Small", "Малая \"фирма\"", "1.6\t7", ""},
        {t + "damaged" + sep + "garbage.cf", "", "configuration_file", "failed", "", "", "", "", "",
         "GARBAGE"},
        {t + "damaged" + sep + "no config.1CD", "", "database", "failed", "8.3.8.0", "8192", "", "", "",
         "<Error> Отсутствует таблица CONFIG"},
        {l, "", "", "skipped", "", "", "", "", "", "<Warning> Строка списка баз вне раздела\n\tСтрока = 1"},
        {utf8_of(tree_ / "bases" / "8.2.14.0") + sep + "1Cv8.1CD", "Торговля", "database", "identified", "8.2.14.0",
         "4096", "Торговля", "Управление торговлей", "11.5.1", ""},
        {l, "ERP", "", "skipped", "", "", "", "", "",
         "<Info> Информационная база на сервере не читается\n\tБаза = ERP"},
        {l, "Сайт", "", "skipped", "", "", "", "", "",
         "<Info> Информационная база на веб-сервере не читается\n\tБаза = Сайт"},
        {utf8_of(dir_.path() / "gone") + sep + "1Cv8.1CD", "Пропавшая", "database", "failed", "", "", "", "", "",
         "GONE"},
        {utf8_of(missing_), "", "configuration_file", "failed", "", "", "", "", "", "MISSING"},
    };
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) originals_[entry.path()] = testing::read_file(entry.path());
    }
  }

  testing::tool_result scan(const std::string& format, const std::string& jobs = "2") {
    return testing::run_scan_tool(
        {"--no-progress", "--format", format, "-j", jobs, utf8_of(tree_), utf8_of(list_), utf8_of(missing_)});
  }

  testing::temp_dir dir_;
  fs::path tree_;
  fs::path list_;
  fs::path missing_;
  std::vector<expected_record> expected_;
  std::map<fs::path, std::vector<uint8_t>> originals_;
};

TEST_F(ScanTree, EachFormatGivesExactlyTheExpectedRecords) {
  testing::tool_result text = scan("text");
  std::string expected_text;
  for (const expected_record& r : expected_) expected_text += text_line(r) + "\n";
  EXPECT_EQ(text.output, testing::console_bytes(expected_text));
  EXPECT_EQ(text.exit_code, 1);

  testing::tool_result tsv = scan("tsv");
  std::string expected_tsv = "path\tlist_entry\tkind\tstatus\tlayout\tpage_size\tname\tsynonym\tversion\treports\n";
  for (const expected_record& r : expected_) {
    for (const std::string* cell : {&r.path, &r.list_entry, &r.kind, &r.status, &r.layout, &r.page_size, &r.name,
                                    &r.synonym, &r.version}) {
      expected_tsv += tsv_cell(*cell) + "\t";
    }
    expected_tsv += tsv_cell(r.reports) + "\n";
  }
  EXPECT_EQ(tsv.output, expected_tsv);
  EXPECT_EQ(tsv.exit_code, 1);

  testing::tool_result json = scan("json");
  std::vector<std::string> lines = lines_of(json.output);
  ASSERT_EQ(lines.size(), expected_.size()) << json.output;
  std::string text_from_json;
  for (size_t i = 0; i < lines.size(); ++i) {
    expected_record got = record_of_json(nlohmann::json::parse(lines[i]));
    EXPECT_EQ(got, expected_[i]) << "record " << i;
    text_from_json += text_line(got) + "\n";
  }
  EXPECT_EQ(testing::console_bytes(text_from_json), text.output);
  EXPECT_EQ(json.exit_code, 1);

  for (const auto& [path, bytes] : originals_) EXPECT_TRUE(testing::read_file(path) == bytes) << path << " changed";
  EXPECT_FALSE(fs::exists(missing_)) << "the missing file was created";
  for (const testing::tool_result* run : {&text, &tsv, &json}) {
    EXPECT_EQ(run->output.find("sekret"), std::string::npos) << "a password was printed";
  }
}

TEST_F(ScanTree, OneJobAndEightJobsGiveTheSameOutput) {
  testing::tool_result one = scan("json", "1");
  testing::tool_result eight = scan("json", "8");
  EXPECT_EQ(one.output, eight.output);
  EXPECT_EQ(one.exit_code, eight.exit_code);
  EXPECT_EQ(lines_of(one.output).size(), expected_.size());
}

TEST_F(ScanTree, ExitsWithZeroWhenEveryFileIsIdentified) {
  testing::tool_result run = testing::run_scan_tool({"--no-progress", utf8_of(tree_ / "bases")});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(lines_of(run.output).size(), 3u);
}

}  // namespace
}  // namespace idscout
