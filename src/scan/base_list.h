#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/identification.h"

namespace idscout::scan {

// How a base of the client's list is reached.
enum class connection_kind {
  file,     // a file base: its database lies in `folder`
  server,   // a base on a server of the platform
  web,      // a base published at a web address
  unknown,  // a connection string naming none of these
};

// One base of the list: a section holding a Connect line.
struct list_base {
  std::u16string name;  // the section's name
  connection_kind connection = connection_kind::unknown;
  std::u16string folder;  // a file base's folder, as the list gives it
  // A server base: its cluster (Srvr, "host[:port]") and its name there (Ref).
  std::u16string cluster;
  std::u16string reference;
  // Problems met in the base's lines, in line order. No report ever holds a
  // credential: the values of Usr, Pwd and other secret keys are never kept.
  std::vector<report> problems;
};

// What a list of bases (a `.v8i` file) holds.
struct base_list {
  std::vector<list_base> bases;  // in the order of the file
  // Problems met outside any base: lines before the first section, in groups
  // (sections without a Connect line), or in the text's encoding.
  std::vector<report> problems;
};

// Reads the list of bases held in `bytes`: INI text in UTF-8 with or without
// a byte-order mark, or UTF-16 marked by its byte-order mark. Never fails:
// broken lines, unknown keys and odd quoting are reported and read as far as
// they make sense. The caller owns the bytes; the result holds copies.
base_list read_base_list(std::span<const uint8_t> bytes);

// The database file of a file base in `folder`: the folder joined with
// "1Cv8.1CD" by `separator` unless it already ends in a slash or backslash.
std::u16string file_base_database(std::u16string_view folder, char16_t separator);

}  // namespace idscout::scan
