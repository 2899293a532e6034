#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/identification.h"
#include "support/configuration_fixture.h"

namespace idscout::testing {

// What a test puts in a base besides and beside its configuration, written
// alike into a file database, a dump or a server infobase by its writer.
struct base_contents {
  std::vector<stored_record> config;
  std::vector<stored_record> config_save;
  std::vector<stored_record> config_cas;
  std::vector<extension_row_model> extensions;
  bool older_extension_layout = false;
  std::vector<std::string> users;
  std::vector<stored_record> params;
};

// How the bases of a kind beyond files are written and scanned: `unavailable`
// says why they cannot be here (empty when they can), `scan` writes the
// contents and identifies them with the inventory read.
struct base_writer {
  std::function<std::string()> unavailable;
  std::function<identification(const base_contents&)> scan;
};

// The writers registered for kinds beyond files (a server infobase where the
// build reads them), by kind; filled as the test program starts.
std::map<input_kind, base_writer>& base_writers();

}  // namespace idscout::testing
