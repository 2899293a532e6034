#pragma once

#include "server/store_driver.h"

namespace idscout {

// The driver of PostgreSQL servers: addresses in the client library's forms
// (is_server_address), the registry's DBMS "PostgreSQL" (any case), stores
// through the client library (open_postgresql_store), a server's databases
// listed in the database every server has (postgres), else in template1.
const store_driver& postgresql_driver();

}  // namespace idscout
