#pragma once

#include "frontend/identification.h"
#include "server/store_driver.h"

namespace idscout {

// Connects to the database `target` names through its driver (driver_of;
// read-only, see infobase_store) and identifies the configuration held in
// its table config as a database's is identified from its table CONFIG, the
// table named as the server names it, every message kept in the result
// (kind server_infobase, layout the driver's). The records the
// identification needs at one step are asked for in one statement:
// "version" with "root", then the main metadata record. A row beginning with
// the byte-order mark of UTF-8 is the text itself, any other raw deflate.
// Reports name the database by its address as the driver shows it, without
// password (Адрес), and give the server's reason (Причина); a database that
// is no infobase sets not_infobase. Never throws, and no report holds a
// password. Thread-safe as identify_file is.
identification identify_server_infobase(const server_target& target);

}  // namespace idscout
