// What only POSIX file systems allow: file names that are not UTF-8, which are
// read by their bytes, and entries the walk cannot examine (a folder listed
// but not searchable, a path too long, a dangling or looping link), which get
// failed records while the walk goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/native_name.h"
#include "platform/visible_text.h"
#include "scan/path_walker.h"
#include "support/json_lines.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> configuration_named(const std::string& synonym) {
  testing::configuration_model cfg;
  cfg.synonyms = testing::synonym_list({{"ru", synonym}});
  return testing::configuration_file(cfg);
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ScanWalkPosix, NamesInEightBitCodePagesAreReadByTheirBytes) {
  struct name_case {
    std::string name;  // the bytes of the file's name
    std::string synonym;
    std::u16string shown;  // the name as a line shows it
  };
  // "Склад.cf" in CP1251 and in KOI8-R: once both were the same text of U+FFFD.
  const name_case cases[] = {
      {"\xD1\xEA\xEB\xE0\xE4.cf", "Склад в CP1251", u"\\xD1\\xEA\\xEB\\xE0\\xE4.cf"},
      {"\xF3\xCB\xCC\xC1\xC4.cf", "Склад в KOI8-R", u"\\xF3\\xCB\\xCC\\xC1\\xC4.cf"},
  };
  testing::temp_dir dir;
  for (const name_case& c : cases) write_bytes(dir.path() / c.name, configuration_named(c.synonym));

  testing::tool_result run = testing::run_scan_tool({"--format", "json", "--no-progress", dir.path().string()});
  std::vector<nlohmann::json> records = testing::json_lines(run.output);
  ASSERT_EQ(records.size(), std::size(cases)) << run.output;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[i]["status"], "identified") << records[i].dump();
    EXPECT_EQ(records[i]["synonym"], cases[i].synonym);
    EXPECT_EQ(records[i]["reports"], nlohmann::json::array());
  }
  EXPECT_EQ(run.exit_code, 0);

  // The walk's paths are the names' exact bytes, different for different names.
  scan::path_walker walker({native_path_text(dir.path())});
  for (const name_case& c : cases) {
    std::optional<scan::scan_item> item = walker.next();
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->ready);
    EXPECT_EQ(utf16_to_native_name(item->path), (dir.path() / c.name).string());
    EXPECT_EQ(visible_text(item->path), visible_text(native_path_text(dir.path())) + u"/" + c.shown);
  }
  EXPECT_FALSE(walker.next());

  // Given as arguments, to both programs.
  for (const name_case& c : cases) {
    const std::string path = (dir.path() / c.name).string();
    testing::tool_result one = testing::run_tool({path});
    EXPECT_EQ(one.output, c.synonym + " (3.0.150.22)\n");
    EXPECT_EQ(one.exit_code, 0);
    std::vector<nlohmann::json> given = testing::json_lines(testing::run_scan_tool({"--format", "json", path}).output);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0]["synonym"], c.synonym);
  }
}

// A chain of folders inside `root` whose deepest one has a path just short of
// the system's limit, so that any entry of a longer name has a path the
// system refuses. Made and removed through descriptors of the folders, as the
// paths are too long for the usual calls.
class deep_folder {
 public:
  explicit deep_folder(const fs::path& root) : fds_{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)} {
    path_ = root;
    const std::string name(200, 'd');
    while (path_.string().size() + 1 + name.size() < PATH_MAX - 1) {
      EXPECT_EQ(::mkdirat(fds_.back(), name.c_str(), 0755), 0);
      fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      EXPECT_GE(fds_.back(), 0);
      path_ /= name;
    }
  }
  ~deep_folder() {
    for (const std::string& entry : entries_) {
      ::unlinkat(fds_.back(), entry.c_str(), 0);
      ::unlinkat(fds_.back(), entry.c_str(), AT_REMOVEDIR);
    }
    const std::string name(200, 'd');
    for (size_t i = fds_.size() - 1; i > 0; --i) {
      ::close(fds_[i]);
      ::unlinkat(fds_[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds_.front());
  }
  deep_folder(const deep_folder&) = delete;
  deep_folder& operator=(const deep_folder&) = delete;

  const fs::path& path() const { return path_; }
  // A file of the deepest folder.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    entries_.push_back(name);
    int fd = ::openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  // A folder in the deepest folder.
  void make_folder(const std::string& name) {
    entries_.push_back(name);
    ASSERT_EQ(::mkdirat(fds_.back(), name.c_str(), 0755), 0);
  }

 private:
  std::vector<int> fds_;  // the root's, then each folder's down the chain
  fs::path path_;
  std::vector<std::string> entries_;
};

// idscout-scan as a user without privileges: as root the walk would see into
// every folder. The user is the one the test server's script makes, else nobody.
testing::tool_result run_scan_unprivileged(const std::vector<std::string>& arguments) {
  if (::geteuid() != 0) return testing::run_scan_tool(arguments);
  const passwd* user = ::getpwnam("idscout-test");
  if (user == nullptr) user = ::getpwnam("nobody");
  if (user == nullptr) return {"no unprivileged user to run as", -1};
  std::vector<std::string> command{"--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                                   "--clear-groups", "--", (testing::tool_binary().parent_path() / "idscout-scan").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing::run_program("setpriv", command, {});
}

TEST(ScanWalkPosix, EntriesThatCannotBeExaminedAreFailedRecordsAndTheWalkGoesOn) {
  testing::temp_dir dir;
  const fs::path& root = dir.path();
  const std::vector<uint8_t> cf = configuration_named("Бухгалтерия");
  fs::create_directory(root / "a_closed");
  dir.write("a_closed/inside.cf", cf);
  fs::create_directory(root / "b_listed");
  fs::create_directory(root / "b_listed/sub");
  dir.write("b_listed/inside.cf", cf);
  dir.write("b_listed/notes.txt", {1, 2, 3});
  fs::create_symlink(root / "missing.1cd", root / "c_dangling.1cd");
  fs::create_symlink(root / "d_loop.cf", root / "d_loop.cf");
  fs::create_directory_symlink(root / "b_listed", root / "e_folder_link.cf");
  fs::create_directory(root / "f_deep");
  deep_folder deep(root / "f_deep");
  const std::string long_name(250, 'n');
  deep.write(long_name + ".cf", cf);
  deep.make_folder(long_name);
  dir.write("z.cf", cf);
  fs::permissions(root / "a_closed", fs::perms::none);
  fs::permissions(root / "b_listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  testing::tool_result run = run_scan_unprivileged({"--format", "json", "--no-progress", root.string()});
  fs::permissions(root / "a_closed", fs::perms::owner_all);
  fs::permissions(root / "b_listed", fs::perms::owner_all);

  struct expected_record {
    fs::path path;
    std::string status;
    std::string report;  // the first report's text
    std::string reason;  // its parameter Причина
  };
  const std::string denied = std::generic_category().message(EACCES);
  const std::string too_long = std::generic_category().message(ENAMETOOLONG);
  const expected_record expected[] = {
      {root / "a_closed", "failed", "Ошибка чтения папки", denied},
      {root / "b_listed/inside.cf", "failed", "Ошибка чтения файла", denied},
      {root / "b_listed/sub", "failed", "Ошибка чтения папки", denied},
      {root / "c_dangling.1cd", "failed", "Ошибка чтения файла", std::generic_category().message(ENOENT)},
      {root / "d_loop.cf", "failed", "Ошибка чтения файла", std::generic_category().message(ELOOP)},
      {deep.path() / long_name, "failed", "Ошибка чтения папки", too_long},
      {deep.path() / (long_name + ".cf"), "failed", "Ошибка чтения файла", too_long},
      {root / "z.cf", "identified", "", ""},
  };
  std::vector<nlohmann::json> records = testing::json_lines(run.output);
  ASSERT_EQ(records.size(), std::size(expected)) << run.output;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const expected_record& want = expected[i];
    SCOPED_TRACE(want.path.filename().string().substr(0, 20));
    EXPECT_EQ(records[i]["path"], want.path.string());
    EXPECT_EQ(records[i]["status"], want.status);
    if (want.report.empty()) {
      EXPECT_EQ(records[i]["reports"], nlohmann::json::array());
      continue;
    }
    ASSERT_EQ(records[i]["reports"].size(), 1u) << records[i].dump();
    EXPECT_EQ(records[i]["reports"][0]["text"], want.report);
    EXPECT_EQ(records[i]["reports"][0]["parameters"]["Причина"], want.reason);
  }
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace idscout
