#pragma once

#include <memory>
#include <string>

#include "frontend/configuration_identity.h"
#include "frontend/identification.h"
#include "frontend/object_layout.h"
#include "messages/message_registrator.h"

namespace idscout {

class tree;
class v8catalog;

// The tree of the bracket-text file `name` in `catalog`, or null after the
// report "Ошибка получения файла " + name + where (no such file) or
// "Ошибка разбора файла " + name + where (unreadable). The failures of reading
// and parsing it (see load_file_tree) are reported first, as Errors, the
// unknown values of a tree that is given too. The caller owns the tree.
std::unique_ptr<tree> load_catalog_file_tree(v8catalog& catalog, const std::u16string& name,
                                             const std::u16string& where, MessageRegistrator& registrator);

// Finds the main metadata file of the object of `layout` stored in `catalog`
// and prints its name and version through `registrator`, or reports the step
// that failed. Returns what the metadata held (empty when it was not reached).
configuration_identity identify_container_file(v8catalog& catalog, MessageRegistrator& registrator,
                                               const object_layout& layout = kConfigurationLayout);

// Opens the file at `path` as a catalog with compressed contents, identifies
// the object of `layout` stored in it (a configuration, an extension, an
// external data processor or report) and destroys the catalog before
// returning. A classic container whose head file ("version") carries the
// compatibility mark is the placeholder part of a file saved in two parts: the
// object is then read from the container that follows it, and "Ошибка
// получения второй части файла " + the layout's words (Файл = `path`) is
// reported when none follows. Nothing
// after any other container is read. The file is opened as `mode` says; a
// file that cannot be opened is reported as "Ошибка открытия файла", with
// `read_only` followed by its path (Файл) and the reason (Причина).
// The layout of `found` is set as soon as it is known and the object's
// identity at the end. Faults of reading pass to the caller.
void identify_container_at(const std::u16string& path, MessageRegistrator& registrator, open_mode mode,
                           identification& found, const object_layout& layout = kConfigurationLayout);

}  // namespace idscout
