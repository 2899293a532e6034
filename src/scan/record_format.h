#pragma once

#include <string>
#include <string_view>

#include "scan/scan_record.h"

namespace idscout::scan {

// The output formats of a run.
enum class output_format { text, tsv, json, html };

// The line of the text format, without its line break: "PATH: synonym
// (version)" when identified ("PATH: synonym" for an object without a
// version); a failed record "PATH: " followed by the tag and the first line
// of the text of its first Error report (its first Warning where it has no
// Error, else its first report); a skipped one the same of its first report.
// An entry of a list shows its section's name in brackets after the path. A
// saved main configuration follows as " [pending: synonym (version)]",
// installed extensions as " [extensions: N]"; a record whose line does not
// already show its most serious report (the first Error, else the first
// Warning) ends with that report's tag and first line, so that every record
// in trouble holds "<Error>" or "<Warning>". Every value is made visible
// (visible_text): the line is one line, and nothing in it steers a terminal.
// A comparison with an earlier run follows as change_mark gives it.
std::u16string text_line(const scan_record& record);

// The reports as idscout prints them: each report's tag and text, then one
// tab-indented "name = value" line per parameter; lines joined by line feeds,
// no line feed at the end.
std::u16string reports_text(const std::vector<report>& reports);

// A value of a tab-separated row in UTF-8: backslash, tab, carriage return
// and line feed written as \\, \t, \r and \n, a byte of a file name that is
// not UTF-8 (U+DC80..U+DCFF, see visible_text) as \xNN.
std::string tsv_escape(std::u16string_view text);

// The header line of the tab-separated format, line feed included.
std::string tsv_header();
// The record as one tab-separated row in UTF-8, line feed included: path,
// list entry, kind, status, layout, page size, name, synonym, version, vendor,
// compatibility mode and the reports (as reports_text gives them), then the
// main configuration ("synonym (version)"), the number of extensions, the
// purpose, the platform required, the users, the locale and the infobase ID,
// and beside an earlier run the change and the changed keys (joined by
// commas); an absent value is an empty cell.
std::string tsv_row(const scan_record& record);

// The record as one JSON object on one line in UTF-8, line feed included; the
// keys in the order path, path_bytes (the base64 of the path's exact bytes
// when it holds bytes that are not UTF-8, which `path` shows as U+FFFD;
// else null), list_entry, kind, status, layout, page_size, name,
// synonym, version, vendor, compatibility_mode, reports, main_configuration,
// extensions, purpose, platform_required, users, locale, infobase_id, change,
// changed_fields (the change's keys; both null without an earlier run),
// absent values as null.
std::string json_line(const scan_record& record);

// The names of a record's status and kind as the JSON writes them
// ("identified", "infobase_dump").
std::string_view status_name(record_status status);
std::string_view input_kind_name(input_kind kind);

// The name of a message kind as the JSON and the tests write it ("Error").
std::string_view kind_name(MessageKind kind);

}  // namespace idscout::scan
