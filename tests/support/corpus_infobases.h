#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/infobase_builder.h"

namespace idscout::testing {

// The corpus's bases as infobases of the test server, and what the corpus
// says a scan of them gives: one check for the server tests of every build.

// The corpus's file databases (the rows of scan.tsv of kind database), each
// loaded into an infobase of `server` named `prefix` + the file's stem, in
// the order of the manifest. Empty without a corpus.
struct loaded_corpus {
  std::vector<std::string> addresses;  // the infobases' addresses (test_server::address)
  std::vector<std::string> files;      // the files they were loaded from, as scan.tsv names them
};
loaded_corpus load_corpus_databases(const test_server& server, const std::string& prefix);

// How the JSON records of a scan of `loaded.addresses` (one per address, in
// that order) differ from what scan.tsv says of their files' configurations
// and inbase.tsv of what the bases hold besides: one line per difference,
// "file: key: found …, expected …"; empty when there is none. A scan that
// gives another number of records, or inventories none of the files of
// inbase.tsv, is a difference too.
std::vector<std::string> corpus_answer_differences(const loaded_corpus& loaded,
                                                   const std::vector<nlohmann::json>& records);

// The corpus's real server infobase (server/infobase-8.5.1.sql) restored
// afresh into the database `name` (restore_real_infobase).
void restore_corpus_real_infobase(const test_server& server, const std::string& name);

// How the JSON record of a scan of the restored real infobase differs from
// what the corpus states that it holds (server/README.md): one line per
// difference, "key: found …, expected …"; empty when there is none.
std::vector<std::string> real_infobase_differences(const nlohmann::json& record);

}  // namespace idscout::testing
