#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "frontend/object_layout.h"
#include "platform/failure.h"
#include "tree/tree.h"

namespace idscout {

// The node at `position` of `root` when it exists and has the type `type`;
// otherwise null.
const tree* node_of_type(const tree* root, std::initializer_list<int32_t> position, tree_value_type type);

// True when the head tree (of "version", or of an extension's "configinfo", as
// `layout` says) carries the platform's compatibility mark: a list next to the
// format number ([0, 0, 2] in "version") whose first value is a number of at
// least 80316. Only the placeholder part of a file saved in two parts carries it.
bool has_compatibility_mark(const tree* head, const object_layout& layout = kConfigurationLayout);

// The format number in the head tree ([0, 0, 0] of "version"), or the failure
// "Ошибка получения версии формата " + the layout's words. The tree stays the
// caller's.
result<int32_t> read_format_number(const tree* head, const object_layout& layout = kConfigurationLayout);

// The same for the tree of "version", which it destroys.
result<int32_t> take_format_number(std::unique_ptr<tree> version);

// The name of the main metadata file, the GUID at the layout's pointer position
// of its pointer tree ([0, 1] of "root"), or the failure "Ошибка получения
// имени файла метаданных". The tree stays the caller's.
result<std::u16string> read_metadata_name(const tree* pointer, const object_layout& layout = kConfigurationLayout);

// The same for the tree of "root", which it destroys.
result<std::u16string> take_metadata_name(std::unique_ptr<tree> root);

}  // namespace idscout
