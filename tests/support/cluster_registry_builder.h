#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace idscout::testing {

// One infobase of a cluster registry, as its entry describes it. Texts are UTF-8.
struct registry_entry_model {
  std::string name;
  std::string dbms = "PostgreSQL";
  std::string server;  // "host" or "host port=5433"
  std::string database;
  std::string user;
  std::string password;  // the entry's password field, stored as it is
  // Stored in place of the whole entry when set (a damaged entry).
  std::optional<std::string> raw;
};

// A cluster registry (1CV8Clst.lst): UTF-8 with its byte-order mark, one
// bracket text {0, {cluster}, {count, {entry}, …}, {servers}, …} with the
// platform's line breaks; `count` is the stated number of infobases (by
// default the number of entries).
std::vector<uint8_t> cluster_registry_file(const std::vector<registry_entry_model>& entries,
                                           std::optional<int> count = std::nullopt);

}  // namespace idscout::testing
