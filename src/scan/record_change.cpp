#include "scan/record_change.h"

#include "platform/text.h"
#include "platform/visible_text.h"

namespace idscout::scan {

namespace {

// A value in a change mark: visible on one line, "—" when empty.
std::u16string mark_value(const std::string& text) {
  if (text.empty()) return u"—";
  return visible_text(utf8_to_utf16(text));
}

}  // namespace

std::string_view change_name(change_kind kind) {
  switch (kind) {
    case change_kind::new_record: return "new";
    case change_kind::changed: return "changed";
    case change_kind::unchanged: return "unchanged";
    case change_kind::moved: return "moved";
    case change_kind::gone: break;
  }
  return "gone";
}

std::u16string change_mark(const record_change& change) {
  std::u16string mark;
  switch (change.kind) {
    case change_kind::unchanged: return u"";
    case change_kind::new_record: return u" [new]";
    case change_kind::gone: return u" [gone]";
    case change_kind::moved: mark = u" [moved: from " + visible_text(change.earlier_path); break;
    case change_kind::changed: mark = u" [changed: "; break;
  }
  bool first = true;
  for (const field_change& field : change.fields) {
    // A moved record's new path is said already.
    if (change.kind == change_kind::moved && field.key == "path") continue;
    mark += first ? (change.kind == change_kind::moved ? u"; changed: " : u"") : u", ";
    first = false;
    mark += utf8_to_utf16(field.key);
    if (field.scalar) mark += u" " + mark_value(field.before) + u" → " + mark_value(field.after);
  }
  return mark + u"]";
}

}  // namespace idscout::scan
