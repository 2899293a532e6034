#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace idscout::scan {

// How a record stands beside the records of an earlier run (--compare).
enum class change_kind {
  new_record,  // no earlier record has its path and list entry
  changed,     // the earlier record of its path and list entry says otherwise
  unchanged,   // the earlier record of its path and list entry says the same
  moved,       // a new path, with the infobase ID of an earlier record that is gone
  gone,        // an earlier record met again nowhere: written with its earlier fields
};

// One JSON key whose value differs from the earlier record's: each value as
// text (a string as it is, null as "", anything else as compact JSON).
struct field_change {
  std::string key;
  std::string before;
  std::string after;
  bool scalar = true;  // neither value is a JSON list or object

  bool operator==(const field_change&) const = default;
};

// A record's comparison with the earlier run.
struct record_change {
  change_kind kind = change_kind::new_record;
  // The keys whose values differ, in the order of the record's keys; empty
  // for new, unchanged and gone records.
  std::vector<field_change> fields;
  // The earlier record's path, for a moved record.
  std::u16string earlier_path;

  bool operator==(const record_change&) const = default;
};

// The name of a change as JSON and TSV write it: "new", "changed",
// "unchanged", "moved", "gone".
std::string_view change_name(change_kind kind);

// What the text format adds to a record's line: " [new]", " [gone]",
// " [moved: from PATH]" (followed by "; changed: " and the keys besides the
// path when more differs), " [changed: version 1.0 → 1.1, reports]" (a value
// shown for keys whose values are texts or numbers, the key alone for lists
// and objects, an empty value as "—"); nothing for an unchanged record. Every
// value is made visible on one line (visible_text).
std::u16string change_mark(const record_change& change);

}  // namespace idscout::scan
