#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "scan/scan_record.h"

namespace idscout::scan {

// The most bytes an earlier run's output may have, and a line of it: far
// above what a fleet of thousands of bases writes (about 1 KB a record), and
// low enough that reading a hostile file costs bounded memory.
constexpr uint64_t kMostEarlierBytes = uint64_t{256} << 20;
constexpr uint64_t kMostEarlierLineBytes = uint64_t{4} << 20;

// The records of an earlier run, read from its JSON Lines output.
struct earlier_scan {
  std::vector<scan_record> records;  // in the file's order; records it wrote as gone left out
  // When the earlier run was made: its file's last modification, in seconds
  // since 1970-01-01 UTC (the records carry no time of their own); empty
  // when the file has none, as for a pipe.
  std::optional<int64_t> scanned_at;
};

// Reading an earlier run gives the records, or a failure whose text, one
// line, tells why they cannot be read: the file cannot be opened or read,
// or it is no JSON Lines output of idscout-scan ("не вывод idscout-scan
// --format json: " and the line at fault).

// Reads the earlier run at `path`, opened for reading only; at most
// kMostEarlierBytes are read, whatever the file is.
result<earlier_scan> read_earlier_scan(const std::u16string& path);

// Reads an earlier run from its bytes. Each non-empty line must be a JSON
// object with the keys of a record (path, list_entry, kind, status, reports
// at least; the others, where present, of their types and names), nested
// no deeper than a record is, and at most kMostEarlierLineBytes long; a file
// with no record is refused as well.
result<earlier_scan> parse_earlier_scan(std::string_view bytes);

// Compares this run's `records` (in output order) with `earlier`: sets each
// record's change, matching records by path and list entry, and a record of
// a new path with the infobase ID of an earlier record met again nowhere as
// that record moved (the first such record in order takes it); then appends,
// in the earlier order, every earlier record met again nowhere, with change
// gone. Fields are compared as the JSON writes them, every key but the
// change's own.
void compare_with_earlier(std::vector<scan_record>& records, const earlier_scan& earlier);

}  // namespace idscout::scan
