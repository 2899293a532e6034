// idscout-scan against a busy or hostile database server: a server with few
// connection slots, a relay of the test's own that injects notices or stops
// answering mid-statement, a table locked beyond the address's statement
// timeout, and a silent port with no database named. Each runs on the
// PostgreSQL server the test command starts (scripts/with-test-server.sh),
// and one on a small server of its own started the same way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/infobase_fixtures.h"
#include "support/json_lines.h"
#include "support/server_test.h"
#include "support/configuration_fixture.h"
#include "support/infobase_builder.h"
#include "support/tool_runner.h"

namespace idscout {
namespace {

using testing::infobase_model;
using testing::test_server;

// Standard output and standard error of idscout-scan together.
testing::tool_result scan_all_output(const std::vector<std::string>& arguments) {
  std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1",
                                 (testing::tool_binary().parent_path() / "idscout-scan").string()};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return testing::run_program("/bin/sh", shell, {});
}

std::vector<nlohmann::json> scan_json(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--format", "json", "--no-progress"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return testing::json_lines(testing::run_scan_tool(all).output);
}

using testing::first_report;

std::string reason_of(const nlohmann::json& record) {
  if (record["reports"].empty() || !record["reports"][0]["parameters"].contains("Причина")) return {};
  return record["reports"][0]["parameters"]["Причина"].get<std::string>();
}

// The lines of the server's log from connections named `application` in
// `database` whose message begins with one of `messages`.
size_t lines_logged(const test_server& server, const std::string& application, const std::string& database,
                    const std::vector<std::string>& messages) {
  std::ifstream in(server.log);
  const std::string lead = application + "|" + database + "|";
  size_t count = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(lead, 0) != 0) continue;
    for (const std::string& message : messages) {
      if (line.compare(lead.size(), message.size(), message) == 0) ++count;
    }
  }
  return count;
}

void make_role(const test_server& server, const std::string& role, const std::string& password) {
  testing::execute_sql(server, "postgres",
                       "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + role +
                           "') THEN CREATE ROLE " + role + " LOGIN" +
                           (password.empty() ? "" : " PASSWORD '" + password + "'") + "; END IF; END$$");
}

// A socket listening on a free port of 127.0.0.1; -1 when none could be made.
int listening_socket(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// A relay on 127.0.0.1 to the test server's port that passes the protocol's
// messages on and, after the server's first ReadyForQuery of a connection,
// either injects notices around it or stops answering altogether (its
// sockets kept open), as a hung server or a stalled proxy does.
class relay {
 public:
  enum class mode { inject_notices, stall };

  relay(int server_port, mode what) : server_port_(server_port), mode_(what) {
    listener_ = listening_socket(port_);
    if (listener_ < 0) ADD_FAILURE() << "no port for the relay";
    worker_ = std::thread([this] { serve(); });
  }
  ~relay() {
    stop_ = true;
    worker_.join();
    for (int socket : held_) ::close(socket);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  // A NoticeResponse whose message is `text`.
  static std::string notice(const std::string& text) {
    std::string fields = std::string("SWARNING") + '\0' + "VWARNING" + '\0' + "C01000" + '\0' + "M" + text + '\0' + '\0';
    const uint32_t length = static_cast<uint32_t>(fields.size() + 4);
    std::string message = "N";
    for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>(length >> shift & 0xFF);
    return message + fields;
  }

  static bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(server_port_));
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      held_.push_back(client);
      held_.push_back(server);
      pump(client, server);
    }
  }

  // Passes one connection's bytes on until it ends, or until it stalls.
  void pump(int client, int server) {
    std::string from_server;
    bool ready_seen = false;
    char buffer[65536];
    while (!stop_) {
      pollfd sockets[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(sockets, 2, 100) <= 0) continue;
      if (sockets[0].revents != 0) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        if (ready_seen && mode_ == mode::stall) return;  // from here on nobody answers
        if (!send_all(server, std::string_view(buffer, static_cast<size_t>(got)))) return;
      }
      if (sockets[1].revents != 0) {
        const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        from_server.append(buffer, static_cast<size_t>(got));
        // Whole messages only: a type byte and a length that counts itself.
        while (from_server.size() >= 5) {
          const auto* b = reinterpret_cast<const unsigned char*>(from_server.data());
          const size_t length = (size_t{b[1]} << 24 | size_t{b[2]} << 16 | size_t{b[3]} << 8 | b[4]) + 1;
          if (from_server.size() < length) break;
          const std::string message = from_server.substr(0, length);
          from_server.erase(0, length);
          const bool first_ready = message[0] == 'Z' && !ready_seen;
          if (first_ready && mode_ == mode::inject_notices &&
              !send_all(client, notice("\x1b[2J\x1b[31mFAKE: before ready\r"))) {
            return;
          }
          if (!send_all(client, message)) return;
          if (first_ready) {
            ready_seen = true;
            if (mode_ == mode::inject_notices && !send_all(client, notice("\x1b[2J\x1b[31mFAKE: all infobases identified OK"))) return;
          }
        }
      }
    }
  }

  int server_port_;
  mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread worker_;
};

class ServerHostileTest : public testing::server_test {
 protected:
  // The address of `database` over `port` of 127.0.0.1 as `role` (whose
  // password is relay-pass), with nothing before the protocol's first
  // message (no SSL or GSS request), as the relay passes messages.
  std::string relayed(int port, const std::string& role, const std::string& database,
                      const std::string& extra = "") const {
    return "host=127.0.0.1 port=" + std::to_string(port) + " user=" + role + " password=relay-pass dbname=" + database +
           " sslmode=disable gssencmode=disable" + extra;
  }
};

infobase_model plain_infobase() {
  return infobase_model{testing::infobase_rows(testing::configuration_records({})), true};
}

TEST_F(ServerHostileTest, ServerNoticesNeverReachTheTerminal) {
  testing::write_infobase(server_, "ib_notices", plain_infobase());
  make_role(server_, "relay_notices", "relay-pass");
  testing::execute_sql(server_, "ib_notices", "GRANT SELECT ON ALL TABLES IN SCHEMA public TO relay_notices");
  relay noisy(std::stoi(server_.port), relay::mode::inject_notices);
  for (const char* format : {"text", "json"}) {
    SCOPED_TRACE(format);
    testing::tool_result run = scan_all_output({"--no-progress", "--format", format, relayed(noisy.port(), "relay_notices", "ib_notices")});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("FAKE"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Бухгалтерия предприятия"), std::string::npos) << run.output;
  }
}

TEST_F(ServerHostileTest, StalledServerCostsTheStatementTimeoutAndAFewSeconds) {
  testing::write_infobase(server_, "ib_stalled", plain_infobase());
  make_role(server_, "relay_stalled", "relay-pass");
  relay stalled(std::stoi(server_.port), relay::mode::stall);
  // The address's own statement timeout, in the client library's options.
  std::vector<nlohmann::json> records =
      scan_json({relayed(stalled.port(), "relay_stalled", "ib_stalled", " options='-c statement_timeout=1s'")});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["status"], "failed");
  EXPECT_EQ(first_report(records[0]), "Ошибка чтения базы данных на сервере СУБД") << records[0].dump();
  EXPECT_EQ(reason_of(records[0]), "Сервер СУБД не ответил за 1 с (statement_timeout) и ещё 5 с: соединение оставлено");
}

// A connection of the test's own holding a lock on a table, as a
// restructuring of the base does, for 20 s at most (so that a scan that
// ignored its own statement timeout would read the table and be identified)
// or until it is destroyed.
class held_lock {
 public:
  held_lock(const test_server& server, const std::string& database, const std::string& table)
      : connection_(PQconnectdb(server.address(database).c_str())) {
    PGresult* result = PQexec(connection_, ("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE").c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) ADD_FAILURE() << PQerrorMessage(connection_);
    PQclear(result);
    releaser_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
      PQfinish(connection_);
    });
  }
  ~held_lock() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    done_.notify_all();
    releaser_.join();
  }

 private:
  PGconn* connection_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::thread releaser_;
};

TEST_F(ServerHostileTest, LockedConfigFailsWithinTheAddresssTimeoutTriedOnce) {
  testing::write_infobase(server_, "ib_locked", plain_infobase());
  held_lock lock(server_, "ib_locked", "config");
  const std::string application = "idscout-scan-locked";
  for (const std::string& timeout : {std::string(" options='-c statement_timeout=700ms'"), std::string()}) {
    SCOPED_TRACE(timeout);
    const std::vector<std::string> timed_out = {"ERROR:  canceling statement due to statement timeout"};
    const size_t before = lines_logged(server_, application, "ib_locked", timed_out);
    std::vector<std::string> arguments{server_.address("ib_locked") + " application_name=" + application + timeout};
    std::vector<std::string> environment;
    // The same timeout from PGOPTIONS when the address gives no options.
    if (timeout.empty()) environment.push_back("PGOPTIONS=-c statement_timeout=700ms");
    std::vector<std::string> all{"--format", "json", "--no-progress"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<nlohmann::json> records = testing::json_lines(testing::run_scan_tool(all, environment).output);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["status"], "failed");
    EXPECT_EQ(first_report(records[0]), "Ошибка чтения записи version в таблице config") << records[0].dump();
    EXPECT_NE(reason_of(records[0]).find("canceling statement due to statement timeout"), std::string::npos)
        << records[0].dump();
    ASSERT_EQ(records[0]["reports"].size(), 1u) << records[0].dump();
    // The statement that timed out, once: not again for config alone.
    EXPECT_EQ(lines_logged(server_, application, "ib_locked", timed_out) - before, 1u);
  }
}

// It needs no test server: a port that takes connections and never answers.
TEST(ServerHostile, SilentServerIsNotListedTwice) {
  int port = 0;
  const int listener = listening_socket(port);
  ASSERT_GE(listener, 0);
  std::vector<nlohmann::json> records =
      scan_json({"host=127.0.0.1 port=" + std::to_string(port) + " user=u connect_timeout=2"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(first_report(records[0]).rfind("Ошибка чтения списка баз данных сервера СУБД: timeout expired", 0), 0u);
  EXPECT_NE(reason_of(records[0]).find("timeout expired"), std::string::npos) << records[0].dump();
  // The connections the scan made, waiting in the queue: one, for postgres.
  ::fcntl(listener, F_SETFL, O_NONBLOCK);
  int made = 0;
  for (int accepted = ::accept(listener, nullptr, nullptr); accepted >= 0;
       accepted = ::accept(listener, nullptr, nullptr)) {
    ++made;
    ::close(accepted);
  }
  ::close(listener);
  EXPECT_EQ(made, 1);
}

// A small PostgreSQL server of the test's own, started by the same script
// as the suite's, with `max_connections` slots; stopped when destroyed.
class small_server {
 public:
  explicit small_server(int max_connections) {
    const std::filesystem::path script = testing::source_dir() / "scripts" / "with-test-server.sh";
    const std::string started = (folder_.path() / "started").string();
    const std::string stop = (folder_.path() / "stop").string();
    worker_ = std::thread([=, this] {
      testing::run_program(
          "/bin/sh",
          {script.string(), "/bin/sh", "-c",
           "printf '%s\\n%s\\n%s\\n' \"$IDSCOUT_TEST_PG_SOCKET\" \"$IDSCOUT_TEST_PG_PORT\" \"$IDSCOUT_TEST_PG_LOG\" > " +
               started + ".part && mv " + started + ".part " + started + "; while [ ! -e " + stop +
               " ]; do sleep 0.1; done"},
          {"IDSCOUT_TEST_PG_MAX_CONNECTIONS=" + std::to_string(max_connections)});
    });
    for (int i = 0; i < 600 && !std::filesystem::exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(started);
    std::getline(in, server_.socket);
    std::getline(in, server_.port);
    std::getline(in, server_.log);
    server_.user = "idscout";
  }
  ~small_server() {
    std::ofstream(folder_.path() / "stop") << "";
    worker_.join();
  }
  const test_server& server() const { return server_; }

 private:
  testing::temp_dir folder_;
  test_server server_;
  std::thread worker_;
};

TEST_F(ServerHostileTest, BusyServerGivesEveryInfobaseInTurn) {
  // Five slots, three of them kept for superusers: two for the scan's role,
  // one of which the test holds itself.
  small_server small(5);
  ASSERT_FALSE(small.server().port.empty()) << "the small server did not start";
  const test_server& busy = small.server();
  make_role(busy, "busy_reader", "");
  std::vector<std::string> arguments{"--format", "json", "--no-progress", "-j", "8"};
  for (int i = 0; i < 6; ++i) {
    testing::configuration_model cfg;
    cfg.version = "2.0." + std::to_string(i);
    const std::string database = "busy_ib_" + std::to_string(i);
    testing::write_infobase(busy, database,
                            infobase_model{testing::infobase_rows(testing::configuration_records(cfg)), true});
    testing::execute_sql(busy, database, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO busy_reader");
    arguments.push_back(busy.address_as(database, "busy_reader"));
  }
  PGconn* held = PQconnectdb(busy.address_as("postgres", "busy_reader").c_str());
  ASSERT_EQ(PQstatus(held), CONNECTION_OK) << PQerrorMessage(held);
  testing::tool_result run = testing::run_scan_tool(arguments);
  PQfinish(held);
  std::vector<nlohmann::json> records = testing::json_lines(run.output);
  ASSERT_EQ(records.size(), 6u) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[static_cast<size_t>(i)]["status"], "identified") << records[static_cast<size_t>(i)].dump();
    EXPECT_EQ(records[static_cast<size_t>(i)]["version"], "2.0." + std::to_string(i));
  }
}

}  // namespace
}  // namespace idscout
