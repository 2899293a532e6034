/*
 * Finds an object's main metadata in a container by following a chain of files: the head file
 * gives the format number, the number decides which catalog holds the rest, the pointer file there
 * names the metadata file, and that tree is printed and returned as the identity. A step that
 * fails reports why and ends the chain with an empty identity. identify_container_at runs this on
 * a file opened from a path and first settles whether the object lies in the file's first
 * container or in a second part behind it.
 */
#include "frontend/identify_container.h"

#include <memory>

#include "container/catalog.h"
#include "container/configuration_part.h"
#include "frontend/configuration_identity.h"
#include "frontend/tree_positions.h"
#include "messages/failure_report.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/tree.h"

namespace idscout {

std::unique_ptr<tree> load_catalog_file_tree(v8catalog& catalog, const std::u16string& name,
                                             const std::u16string& where, MessageRegistrator& registrator) {
  v8file* file = catalog.find_file(name);
  if (file == nullptr) {
    registrator.AddError(u"Ошибка получения файла " + name + where);
    return nullptr;
  }
  parsed_tree parsed = load_file_tree(*file);
  report_failures(registrator, parsed.met);
  if (parsed.root == nullptr) registrator.AddError(u"Ошибка разбора файла " + name + where);
  // The move must be written out: root is a member of a local, which return does not move by
  // itself, and a unique_ptr cannot be copied.
  return std::move(parsed.root);
}

namespace {

std::u16string where_of(const object_layout& layout) { return u" " + std::u16string(layout.words); }

// Steps after the head file ("version", or an extension's "configinfo") has
// been read: the format number chooses the catalog that holds the pointer file
// and the main metadata file, whose identity is printed and returned (empty
// when it was not reached).
configuration_identity identify_from_head(v8catalog& catalog, std::unique_ptr<tree> head,
                                          MessageRegistrator& registrator, const object_layout& layout) {
  const result<int32_t> format = read_format_number(head.get(), layout);
  if (!format) {
    report_failure(registrator, format.error());
    return {};
  }
  const std::u16string where = where_of(layout);
  const bool head_points = layout.pointer_file == layout.head_file;
  // A head with no further use is freed before the next tree is loaded; otherwise it serves as the
  // pointer tree below and is not read twice.
  if (!head_points) head.reset();

  v8catalog* holder = &catalog;
  // Below 100 the remaining files lie in a catalog nested in the file "metadata": 99 goes there,
  // 100 stays with the outer catalog.
  if (*format < 100) {
    v8file* metadata = catalog.find_file(u"metadata");
    if (metadata == nullptr) {
      registrator.AddError(u"Ошибка получения файла metadata" + where);
      return {};
    }
    holder = metadata->as_catalog();
    if (holder == nullptr) {
      registrator.AddError(u"Ошибка открытия файла metadata" + where);
      return {};
    }
  }

  std::unique_ptr<tree> pointer =
      head_points ? std::move(head)
                  : load_catalog_file_tree(*holder, std::u16string(layout.pointer_file), where, registrator);
  if (pointer == nullptr) return {};
  const result<std::u16string> metadata_name = read_metadata_name(pointer.get(), layout);
  // The name was read into a string of its own, so the pointer tree can go before the metadata
  // tree is loaded.
  pointer.reset();
  if (!metadata_name) {
    report_failure(registrator, metadata_name.error());
    return {};
  }

  std::unique_ptr<tree> metadata_tree = load_catalog_file_tree(*holder, *metadata_name, where, registrator);
  if (metadata_tree == nullptr) return {};
  return print_configuration_identity(std::move(metadata_tree), registrator, layout);
}

}  // namespace

configuration_identity identify_container_file(v8catalog& catalog, MessageRegistrator& registrator,
                                               const object_layout& layout) {
  std::unique_ptr<tree> head =
      load_catalog_file_tree(catalog, std::u16string(layout.head_file), where_of(layout), registrator);
  if (head == nullptr) return {};
  return identify_from_head(catalog, std::move(head), registrator, layout);
}

namespace {

// The container file at `path` opened as `mode` says, or null after the
// report "Ошибка открытия файла" (with `read_only`, its path and the reason).
std::unique_ptr<v8catalog> open_container_at(const std::u16string& path, open_mode mode,
                                             MessageRegistrator& registrator) {
  const container_access access =
      mode == open_mode::read_only ? container_access::read_only : container_access::read_write;
  // Only a fault becomes a report here; other exceptions, such as a lack of memory, go up to the
  // caller.
  try {
    return std::make_unique<v8catalog>(path, content_coding::deflated, access);
  } catch (const fault& failure) {
    if (mode == open_mode::read_only) {
      registrator.AddError(u"Ошибка открытия файла", u"Файл", path, u"Причина", failure.description());
    } else {
      registrator.AddError(u"Ошибка открытия файла");
    }
    return nullptr;
  }
}

}  // namespace

void identify_container_at(const std::u16string& path, MessageRegistrator& registrator, open_mode mode,
                           identification& found, const object_layout& layout) {
  std::unique_ptr<v8catalog> catalog = open_container_at(path, mode, registrator);
  if (catalog == nullptr) return;
  // When the check fails the layout stays empty, but the head file is still looked up, and that
  // step reports what it cannot read.
  if (catalog->check_container()) found.layout = catalog->layout() == kClassicLayout ? "classic" : "wide";
  std::unique_ptr<tree> head =
      load_catalog_file_tree(*catalog, std::u16string(layout.head_file), where_of(layout), registrator);
  if (head == nullptr) return;
  // A file saved in two parts: a classic part whose head carries the
  // compatibility mark, directly followed by the part that holds the object.
  const bool marked = catalog->layout() == kClassicLayout && has_compatibility_mark(head.get(), layout);
  // Declared after catalog and so destroyed before it.
  std::unique_ptr<v8catalog> second_part;
  if (marked) {
    // Provisional: set back to "classic" below when no second part opens and the layout lets a
    // marked part hold the object itself.
    found.layout = "two-part";
    second_part = open_configuration_part(*catalog);
  }
  configuration_identity identity;
  if (second_part != nullptr) {
    // The second part has a head file of its own, which identify_container_file reads; the first
    // part's tree served only to show the mark.
    head.reset();
    identity = identify_container_file(*second_part, registrator, layout);
  } else if (marked && layout.marked_part_is_placeholder) {
    registrator.AddError(u"Ошибка получения второй части файла" + where_of(layout), u"Файл", path);
    return;
  } else {
    if (marked) found.layout = "classic";
    identity = identify_from_head(*catalog, std::move(head), registrator, layout);
  }
  found.take_identity(std::move(identity));
}

}  // namespace idscout
