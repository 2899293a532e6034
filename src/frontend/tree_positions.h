#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "messages/message_registrator.h"
#include "tree/tree.h"

namespace idscout {

// The node at `position` of `root` when it exists and has the type `type`;
// otherwise null.
const tree* node_of_type(const tree* root, std::initializer_list<int32_t> position, tree_value_type type);

// True when the tree of "version" carries the platform's compatibility mark:
// a list at [0, 0, 2], next to the format number, whose first value is a number of at least 80316. Only the
// placeholder part of a configuration file saved in two parts carries it.
bool has_compatibility_mark(const tree* version);

// The format number at [0, 0, 0] of the tree of "version", or empty after the
// report "Ошибка получения версии формата конфигурации". Destroys the tree.
std::optional<int32_t> take_format_number(std::unique_ptr<tree> version, MessageRegistrator& registrator);

// The name of the main metadata file, the GUID at [0, 1] of the tree of
// "root", or empty after the report "Ошибка получения имени файла метаданных".
// Destroys the tree.
std::optional<std::u16string> take_metadata_name(std::unique_ptr<tree> root, MessageRegistrator& registrator);

}  // namespace idscout
