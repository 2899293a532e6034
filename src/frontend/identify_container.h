#pragma once

#include <memory>
#include <string>

#include "messages/message_registrator.h"

namespace idscout {

class tree;
class v8catalog;

// The tree of the bracket-text file `name` in `catalog`, or null after the
// report "Ошибка получения файла " + name + where (no such file) or
// "Ошибка разбора файла " + name + where (unreadable). The caller owns the tree.
std::unique_ptr<tree> load_catalog_file_tree(v8catalog& catalog, const std::u16string& name,
                                             const std::u16string& where, MessageRegistrator& registrator);

// Finds the main metadata file of the configuration stored in `catalog` (null
// when the file could not be opened) and prints its name and version through
// `registrator`, or reports the step that failed. The catalog stays owned by
// the caller.
void identify_container_file(v8catalog* catalog, MessageRegistrator& registrator);

// Opens the configuration file at `path` as a catalog with compressed
// contents, identifies it and destroys the catalog before returning. A
// classic container whose "version" carries the compatibility mark is the
// placeholder part of a file saved in two parts: the configuration is then
// read from the container that follows it, and "Ошибка получения второй части
// файла конфигурации" (Файл = `path`) is reported when none follows. Nothing
// after any other container is read.
void identify_container_at(const std::u16string& path, MessageRegistrator& registrator);

}  // namespace idscout
