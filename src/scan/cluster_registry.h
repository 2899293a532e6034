#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/identification.h"
#include "server/store_driver.h"

namespace idscout::scan {

// One infobase registered in a cluster of the platform's servers.
struct registry_infobase {
  std::u16string name;       // the infobase's name in the cluster
  std::u16string dbms;       // "PostgreSQL", "MSSQLServer", "IBMDB2", "OracleDatabase", …
  std::u16string db_server;  // the DBMS's host, without the port
  std::optional<std::u16string> db_port;  // from "host port=5433"
  std::u16string db_name;
  std::u16string db_user;
  // Problems of its entry. The password field is never read.
  std::vector<report> problems;
};

// What a cluster registry (1CV8Clst.lst) holds.
struct cluster_registry {
  std::u16string cluster;  // the cluster's name, when read
  std::vector<registry_infobase> infobases;  // in the order of the file
  // Problems of the registry itself: its text, its shape, its count.
  std::vector<report> problems;
};

// Reads the registry held in `bytes`: one bracket text, UTF-8 with or without
// its byte-order mark, {0, {cluster}, {count, {infobase}, …}, …}, each infobase
// {GUID, name, description, DBMS, DB server, DB name, DB user, DB password,
// parameters, …}. Never fails: a text that does not parse, or a shape other
// than this, is reported; an entry that cannot be read is reported and the
// others are read. The caller owns the bytes; the result holds copies.
cluster_registry read_cluster_registry(std::span<const uint8_t> bytes);

// True when the file name of `path` is 1CV8Clst.lst in any letter case.
bool is_cluster_registry(std::u16string_view path);

// The address of a registered infobase's database in the forms of
// `driver` (the driver of its DBMS): its DB server (without the port), the
// port, DB name and DB user (store_driver::registry_address). It holds no
// password: the driver's client finds one in its own places.
std::string registry_address(const registry_infobase& infobase, const store_driver& driver);

}  // namespace idscout::scan
