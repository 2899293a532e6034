// A server named by a file the walk met is never connected to: a cluster
// registry planted in a walked folder, or a list of bases naming servers,
// would otherwise receive the scanning user's credentials. A listener of the
// test's own on 127.0.0.1 counts every connection made to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/json_lines.h"
#include "support/cluster_registry_builder.h"
#include "support/configuration_fixture.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

// A TCP socket listening on a free port of 127.0.0.1 that accepts and at once
// closes every connection, counting them.
class counting_listener {
 public:
  counting_listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0) accept_one();
      }
    });
  }
  ~counting_listener() {
    stop();
    if (fd_ >= 0) ::close(fd_);
  }
  counting_listener(const counting_listener&) = delete;
  counting_listener& operator=(const counting_listener&) = delete;

  uint16_t port() const { return port_; }
  // The connections made so far, counting those still waiting to be accepted.
  size_t connections() {
    pollfd waiting{fd_, POLLIN, 0};
    while (fd_ >= 0 && ::poll(&waiting, 1, 0) > 0) accept_one();
    return accepted_;
  }

 private:
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void accept_one() {
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) return;
    ++accepted_;
    ::close(connection);
  }

  int fd_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> accepted_{0};
  std::thread thread_;
};

TEST(RegistryWalk, RegistryMetInAFolderIsListedAndOnlyOneGivenAsPathIsConnected) {
  counting_listener listener;
  const std::string server = "127.0.0.1 port=" + std::to_string(listener.port());
  const std::vector<testing::registry_entry_model> entries = {
      {"Бухгалтерия", "PostgreSQL", server, "buh", "inventory", "cGxhbnRlZA==", {}},
      {"Склад", "MSSQLServer", "sql01", "stock", "sa", "", {}},
  };
  testing::temp_dir dir;
  std::filesystem::create_directories(dir.path() / "share/reg_1541");
  const std::filesystem::path registry = dir.write("share/reg_1541/1CV8Clst.lst", testing::cluster_registry_file(entries));
  dir.write("share/z.cf", testing::configuration_file(testing::configuration_model{}));

  testing::tool_result walked = testing::run_scan_tool({"--format", "json", "--no-progress", dir.path().string()});
  EXPECT_EQ(listener.connections(), 0u);
  std::vector<nlohmann::json> records = testing::json_lines(walked.output);
  ASSERT_EQ(records.size(), 3u) << walked.output;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i]["path"], registry.string());
    EXPECT_EQ(records[i]["list_entry"], entries[i].name);
    EXPECT_EQ(records[i]["kind"], "server_infobase");
    EXPECT_EQ(records[i]["status"], "skipped");
    EXPECT_EQ(records[i]["layout"], entries[i].dbms);
    ASSERT_EQ(records[i]["reports"].size(), 1u);
    EXPECT_EQ(records[i]["reports"][0]["kind"], "Info");
  }
  EXPECT_EQ(records[0]["reports"][0]["text"],
            "Реестр кластера найден при обходе папки: с сервером СУБД его информационной базы соединение не "
            "устанавливалось; чтобы прочитать его базы, укажите путь реестра аргументом");
  EXPECT_EQ(records[0]["reports"][0]["parameters"],
            nlohmann::json({{"База", "Бухгалтерия"},
                            {"Сервер СУБД", "127.0.0.1:" + std::to_string(listener.port())},
                            {"База данных", "buh"}}));
  EXPECT_EQ(records[1]["reports"][0]["text"], "Информационная база в СУБД MSSQLServer не читается: читаются базы PostgreSQL");
  EXPECT_EQ(records[2]["status"], "identified");
  EXPECT_EQ(walked.exit_code, 0);

  // The same registry given as a path is read as the user asked: its
  // PostgreSQL infobase is connected to (and fails here, the listener being
  // no database server).
  testing::tool_result given = testing::run_scan_tool({"--format", "json", "--no-progress", registry.string()});
  EXPECT_GE(listener.connections(), 1u);
  records = testing::json_lines(given.output);
  ASSERT_EQ(records.size(), 2u) << given.output;
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(records[0]["reports"][0]["text"].get<std::string>().rfind("Ошибка соединения с сервером СУБД: ", 0), 0u)
      << records[0].dump();
  EXPECT_EQ(given.exit_code, 1);
}

TEST(RegistryWalk, ListOfBasesNeverConnectsToTheServersItNames) {
  counting_listener listener;
  const std::string port = std::to_string(listener.port());
  // A server base, and "file" bases whose folders are written as addresses.
  const std::string list = "[Сервер]\r\nConnect=Srvr=\"127.0.0.1:" + port + "\";Ref=\"buh\";\r\n"
                           "[Адрес]\r\nConnect=File=\"host=127.0.0.1 port=" + port + " dbname=buh\";\r\n"
                           "[Адрес URI]\r\nConnect=File=\"postgresql://127.0.0.1:" + port + "/buh\";\r\n";
  testing::temp_dir dir;
  const std::filesystem::path path = dir.write("ibases.v8i", std::vector<uint8_t>(list.begin(), list.end()));
  testing::tool_result run = testing::run_scan_tool({"--format", "json", "--no-progress", path.string()});
  EXPECT_EQ(listener.connections(), 0u);
  std::vector<nlohmann::json> records = testing::json_lines(run.output);
  ASSERT_EQ(records.size(), 3u) << run.output;
  EXPECT_EQ(records[0]["status"], "skipped");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(records[i]["kind"], "database");
    EXPECT_EQ(records[i]["status"], "failed");
    EXPECT_EQ(records[i]["reports"][0]["text"], "Ошибка открытия файла");
  }
}

}  // namespace
}  // namespace idscout
