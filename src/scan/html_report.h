#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_record.h"

namespace idscout::scan {

// What the page says of the run besides its records.
struct report_context {
  int64_t scanned_at = 0;  // when the run began, seconds since 1970-01-01 UTC
  std::u16string host;
  std::vector<std::u16string> paths;  // as given, with the passwords of server addresses left out
  std::string program_version;
  // Beside an earlier run: its file as given, and when it was made (its
  // file's modification time), when known.
  std::optional<std::u16string> earlier_path;
  std::optional<int64_t> earlier_scanned_at;
};

// The report of a run: one self-contained HTML5 page in UTF-8 (lang="ru")
// over `records`, in the order the other formats write them. It holds its
// head (time, host, paths, version, counts by kind and by status, the
// records in trouble), a block per configuration with its versions (an SVG
// chart of records by version; the newest marked, the records behind it
// listed), compatibility modes and required platforms, the records sharing an
// infobase ID, the installed extensions, the records in trouble with their
// reports, the changes since an earlier run (when compared), and every record
// in one table whose every value is in the page as HTML (in noscript: a
// browser without scripts shows it as it stands). Its own inline
// script (allowed by hash in its Content-Security-Policy, which allows no
// network at all) builds that table from a JSON island, only the rows in
// view past 500 records, and sorts and filters it. Records
// gone since the earlier run are left out of everything but the changes and
// the table. Every value is made visible (visible_text) and escaped for the
// place it goes.
std::string html_report(const std::vector<scan_record>& records, const report_context& context);

// A record is in trouble when it failed, has a Warning or an Error report,
// or holds a main configuration saved and not applied.
bool record_in_trouble(const scan_record& record);

// `text` escaped for HTML element text and double-quoted attribute values:
// & < > " ' as character references.
std::string html_escape(std::string_view utf8);

// `value` (JSON text) made safe inside a <script> element: every <, > and &
// written as a \u escape, which JSON.parse reads back as the character.
std::string script_data(std::string_view json);

// The date and time `seconds` (since 1970-01-01 UTC) in local time with the
// offset from UTC: "2027-01-03 21:55:39 (UTC+03:00)".
std::string local_time_text(int64_t seconds);

}  // namespace idscout::scan
