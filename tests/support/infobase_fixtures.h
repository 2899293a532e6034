#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/configuration_fixture.h"
#include "support/infobase_builder.h"

namespace idscout::testing {

// Infobases the server tests of every build and the store seam's test write,
// and what they read back from a scan's JSON records.

// The records of the configuration `cfg` as rows of a server infobase's
// table, each cut into parts of `part_size` bytes (0: one part each).
std::vector<infobase_row> configuration_rows(const configuration_model& cfg, size_t part_size = 0);

// An infobase whose configuration of the designer (configsave: its version,
// root and main metadata) is 3.0.150.23 over a CONFIG of 3.0.150.22;
// `part_size` as configuration_rows.
infobase_model infobase_with_saved_configuration(size_t part_size = 0);

// An infobase with one extension installed, "Исправления" (purpose 0, no
// version), its manifest and metadata in configcas; `part_size` as
// configuration_rows.
infobase_model infobase_with_extension(size_t part_size = 0);

// The text of a scan record's first report; empty when it has none.
std::string first_report(const nlohmann::json& record);

// What a scan of a fixture infobase must give: its status, and the synonym
// (identified) or the start of the first report (failed).
struct expected_infobase_record {
  std::string database;
  std::string status;
  std::string synonym_or_report;
};

// What differs between `records` and `expected`, one line for each
// difference (empty when none): a record for each of `expected` in order, of
// kind server_infobase and layout PostgreSQL, its path naming the database as
// dbname=…, with the status, and the synonym and no report when identified,
// else a first report starting as expected.
std::vector<std::string> infobase_record_differences(const std::vector<nlohmann::json>& records,
                                                     const std::vector<expected_infobase_record>& expected);

}  // namespace idscout::testing
