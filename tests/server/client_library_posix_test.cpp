// The PostgreSQL client library is loaded by idscout-scan only when a server
// is to be read, and a library that cannot be loaded fails the server items
// alone, with one report each.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/postgresql/client_library.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// Every library the system's loader mapped into one run of idscout-scan
// with `arguments`, as its own log (LD_DEBUG=files) names them.
std::string libraries_loaded_by_scan(const std::vector<std::string>& arguments) {
  testing::temp_dir log;
  const testing::tool_result result =
      testing::run_scan_tool(arguments, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (log.path() / "loader").string()});
  EXPECT_NE(result.exit_code, -1);
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(log.path())) {
    std::ifstream file(entry.path());
    text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return text;
}

// An address of a server on a socket that no server listens on, in a folder
// of the test's own: reading it needs the client library, and no connection
// leaves the machine.
std::string unanswered_address(const testing::temp_dir& folder) {
  return "host=" + folder.path().string() + " port=1 dbname=nothing";
}

TEST(ClientLibrary, IsMappedOnlyOnceAServerIsToBeRead) {
  testing::temp_dir folder;
  std::filesystem::copy_file(testing::source_dir() / "examples" / "example.cf", folder.path() / "example.cf");
  std::filesystem::copy_file(testing::source_dir() / "examples" / "example.1cd", folder.path() / "example.1cd");

  const std::string files_alone = libraries_loaded_by_scan({"--no-progress", "--format", "json", folder.path().string()});
  ASSERT_NE(files_alone.find("libc.so"), std::string::npos) << "the loader wrote no log:\n" << files_alone;
  EXPECT_EQ(files_alone.find("libpq"), std::string::npos) << files_alone;

  const std::string with_server =
      libraries_loaded_by_scan({"--no-progress", folder.path().string(), unanswered_address(folder)});
  EXPECT_NE(with_server.find("file=libpq.so.5"), std::string::npos) << with_server;
}

// Where the running test program's client library lies.
std::filesystem::path client_library_path() {
  void* handle = dlopen(kClientLibraryFile, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) handle = dlopen(kClientLibraryFile, RTLD_NOW);
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return {};
  std::filesystem::path path = map->l_name;
  dlclose(handle);
  return path;
}

// The client library made unloadable for one run: a mount namespace of the
// run's own where the library's file is an empty one.
TEST(ClientLibrary, OneThatCannotBeLoadedFailsEachServerItemAloneWithOneReport) {
  const std::filesystem::path library = client_library_path();
  ASSERT_FALSE(library.empty());
  testing::temp_dir folder;
  std::filesystem::copy_file(testing::source_dir() / "examples" / "example.cf", folder.path() / "example.cf");
  const std::string address = unanswered_address(folder);
  std::vector<std::string> arguments = {"--mount"};
  if (::geteuid() != 0) arguments.push_back("--map-root-user");
  for (const std::string& word :
       {std::string("sh"), std::string("-c"), std::string("mount --bind /dev/null \"$0\" && exec \"$@\""),
        library.string(), testing::scan_tool_binary().string(), std::string("--no-progress"),
        (folder.path() / "example.cf").string(), address}) {
    arguments.push_back(word);
  }
  const testing::tool_result result = testing::run_program("/usr/bin/unshare", arguments, {});

  std::istringstream lines(result.output);
  std::string file_line, server_line, rest;
  std::getline(lines, file_line);
  std::getline(lines, server_line);
  EXPECT_EQ(file_line, (folder.path() / "example.cf").string() + ": Учёт склада (1.2.3.4)") << result.output;
  EXPECT_EQ(server_line.rfind(address + ": <Error> Ошибка соединения с сервером СУБД: не удалось загрузить "
                                        "клиентскую библиотеку PostgreSQL libpq.so.5: " + library.string(), 0),
            0u)
      << result.output;
  EXPECT_FALSE(std::getline(lines, rest)) << result.output;
  EXPECT_EQ(result.exit_code, 1);
}

TEST(ClientLibrary, OpensWhereEveryFunctionIsFoundAndNamesWhatIsNot) {
  const result<std::unique_ptr<client_library>> real = open_client_library(kClientLibraryFile);
  EXPECT_TRUE(real.has_value()) << (real ? "" : utf16_to_utf8(real.error().text));

  const result<std::unique_ptr<client_library>> absent = open_client_library("libidscout-absent.so.0");
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().text.rfind(u"не удалось загрузить клиентскую библиотеку PostgreSQL "
                                      u"libidscout-absent.so.0: libidscout-absent.so.0: ", 0),
            0u)
      << utf16_to_utf8(absent.error().text);

  // A library that is not the client library: the first function the
  // reader calls is missing from it.
  const result<std::unique_ptr<client_library>> other = open_client_library("libz.so.1");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().text, u"не удалось загрузить клиентскую библиотеку PostgreSQL libz.so.1: в ней нет функции PQcancel");
}

}  // namespace
}  // namespace idscout
