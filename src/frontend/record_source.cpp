/*
 * Identifies a configuration by following a chain of named records, where a value found in one
 * decides which is read next. Each record passes from stored bytes through inflated content to a
 * parsed tree or an opened catalog. A step that fails leaves its report in the registrator and
 * hands back null, false or an empty identity, so callers just stop. Layered sources fit into the
 * same chain, and their joined places supply the wording of the reports.
 */
#include "frontend/record_source.h"

#include <algorithm>

#include "container/catalog.h"
#include "container/zip.h"
#include "frontend/identify_container.h"
#include "frontend/tree_positions.h"
#include "messages/failure_report.h"
#include "platform/fault.h"
#include "platform/memory_budget.h"
#include "platform/stream.h"
#include "tree/file_tree.h"
#include "tree/parser.h"
#include "tree/tree.h"

namespace idscout {

// The base's parts go after this place's own, so name() still gives the top and nested layers keep
// their order from top to bottom. Appending to a copy leaves both operands unchanged.
record_place record_place::over(const record_place& base) const {
  record_place laid = *this;
  laid.parts_.insert(laid.parts_.end(), base.parts_.begin(), base.parts_.end());
  return laid;
}

// The phrases bring their own leading space, so the joiner has none after it: table A over folder
// B gives " в таблице A и в папке B" from in_words().
std::u16string record_place::words(std::u16string_view before_table, std::u16string_view before_folder) const {
  std::u16string text;
  for (const part& each : parts_) {
    if (!text.empty()) text += u" и";
    text += each.kind == holder::table ? before_table : before_folder;
    text += each.name;
  }
  return text;
}

std::u16string record_place::in_words() const { return words(u" в таблице ", u" в папке "); }

std::u16string record_place::of_words() const { return words(u" таблицы ", u" папки "); }

std::optional<std::span<const uint8_t>> layered_records::read_stored(const std::u16string& name,
                                                                     memory_stream& scratch,
                                                                     MessageRegistrator& registrator) {
  // Asking holds() first keeps a record missing from the top from being reported as an error. Once
  // the top holds the record, a failed read there is final and does not fall back to the base.
  if (top_.holds(name, scratch)) return top_.read_stored(name, scratch, registrator);
  return base_.read_stored(name, scratch, registrator);
}

bool read_record_content(record_source& records, const std::u16string& name, memory_stream& inflated,
                         MessageRegistrator& registrator) {
  // Must live as long as `packed`, which may point into it.
  memory_stream scratch;
  std::optional<std::span<const uint8_t>> packed = records.read_stored(name, scratch, registrator);
  if (!packed) return false;
  // No deflate stream begins with EF (its first block would be of the
  // reserved type), so a marked text cannot be taken for one.
  static constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
  // Deflate reads bits from the lowest up: 0xEF is 11101111, so the final-block flag is 1 and the
  // type is 11, the reserved one. The size test keeps std::equal from reading past a shorter
  // record. The mark is copied along with the text, as decoding happens later.
  if (packed->size() >= 3 && std::equal(kUtf8Mark, kUtf8Mark + 3, packed->begin())) {
    try {
      memory_reservation held;
      // The budget's share is taken before the bytes are copied, then moved into the stream so
      // that it outlasts this block.
      held.grow_to(packed->size());
      inflated.bytes().assign(packed->begin(), packed->end());
      inflated.hold(std::move(held));
    } catch (const fault& failure) {
      registrator.AddError(u"Ошибка чтения записи " + name + records.place().in_words(), u"Причина", failure.description());
      return false;
    }
    // Both branches leave the position at the end, so the caller gets the same state however the
    // record was stored.
    inflated.seek(inflated.size());
    return true;
  }
  // Inflated straight into the stream's own bytes, with no checksum (nothing
  // here has one to compare with); the stream holds the budget's share.
  try {
    inflate_raw(*packed, inflated);
    inflated.seek(inflated.size());
  } catch (const fault&) {
    registrator.AddError(u"Ошибка распаковки записи " + name + records.place().in_words());
    return false;
  }
  return true;
}

std::unique_ptr<tree> load_record_tree(record_source& records, const std::u16string& name,
                                       MessageRegistrator& registrator) {
  memory_stream inflated;
  if (!read_record_content(records, name, inflated, registrator)) return nullptr;
  std::optional<std::u16string> text = decode_marked_text(inflated.bytes());
  // The decoded text is a string of its own, so the bytes can go before parsing and need not stay
  // in memory beside the tree.
  inflated.release();
  if (!text) {
    registrator.AddError(u"Ошибка определения кодировки записи " + name + records.place().in_words());
    return nullptr;
  }
  // place() returns a temporary and name() a reference into it, so the label, such as
  // "CONFIG:version", has to be built within this one expression. Keeping the reference for a
  // later statement would leave it dangling.
  parsed_tree parsed = parse_bracket_text(std::move(*text), records.place().name() + u":" + name);
  // What the parser met is reported even when it still produced a root; only a missing root adds
  // the error below and makes the result null.
  report_failures(registrator, parsed.met);
  if (parsed.root == nullptr) registrator.AddError(u"Ошибка разбора записи " + name + records.place().in_words());
  return std::move(parsed.root);
}

std::unique_ptr<v8catalog> load_record_catalog(record_source& records, const std::u16string& name,
                                               MessageRegistrator& registrator) {
  auto inflated = std::make_unique<memory_stream>();
  if (!read_record_content(records, name, *inflated, registrator)) return nullptr;
  std::unique_ptr<v8catalog> catalog;
  try {
    // The catalog takes over the stream, hence its place on the heap. If the constructor throws,
    // `catalog` stays null and that is what the caller receives.
    catalog = std::make_unique<v8catalog>(std::move(inflated), content_coding::stored);
  } catch (const fault&) {
    registrator.AddError(u"Ошибка разбора записи " + name + records.place().in_words());
  }
  return catalog;
}

namespace {

// The older layout: the configuration's files inside the container of the
// record "metadata".
configuration_identity identify_from_metadata_record(record_source& records, MessageRegistrator& registrator) {
  std::unique_ptr<v8catalog> catalog = load_record_catalog(records, u"metadata", registrator);
  if (catalog == nullptr) return {};
  // Completes the catalog reader's reports, for example " из записи metadata таблицы CONFIG".
  const std::u16string where = u" из записи metadata" + records.place().of_words();
  std::unique_ptr<tree> root = load_catalog_file_tree(*catalog, u"root", where, registrator);
  if (root == nullptr) return {};
  const result<std::u16string> metadata_name = take_metadata_name(std::move(root));
  if (!metadata_name) {
    report_failure(registrator, metadata_name.error());
    return {};
  }
  // The name found in "root" is looked up in the same container, not among the outer records.
  std::unique_ptr<tree> metadata = load_catalog_file_tree(*catalog, *metadata_name, where, registrator);
  if (metadata == nullptr) return {};
  return print_configuration_identity(std::move(metadata), registrator);
}

}  // namespace

configuration_identity identify_records(record_source& records, MessageRegistrator& registrator) {
  std::unique_ptr<tree> version = load_record_tree(records, u"version", registrator);
  if (version == nullptr) return {};
  const result<int32_t> format = take_format_number(std::move(version));
  if (!format) {
    report_failure(registrator, format.error());
    return {};
  }
  // Format 99 takes the container path and 100 goes on to the separate "root" record, so "version"
  // has to be read before either.
  if (*format < 100) return identify_from_metadata_record(records, registrator);
  std::unique_ptr<tree> root = load_record_tree(records, u"root", registrator);
  if (root == nullptr) return {};
  // The tree is given up here and the name comes back as its own string, so "root" is gone before
  // the larger chain continues with the metadata record.
  const result<std::u16string> metadata_name = take_metadata_name(std::move(root));
  if (!metadata_name) {
    report_failure(registrator, metadata_name.error());
    return {};
  }
  std::unique_ptr<tree> metadata = load_record_tree(records, *metadata_name, registrator);
  if (metadata == nullptr) return {};
  return print_configuration_identity(std::move(metadata), registrator);
}

}  // namespace idscout
