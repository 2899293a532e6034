/*
 * Reads single values out of parsed trees at the positions a layout gives. A type test comes
 * before each use of a node's text, so a path that leads nowhere ends as null, false or a failure.
 */
#include "frontend/tree_positions.h"

#include <optional>

#include "platform/text.h"

namespace idscout {

const tree* node_of_type(const tree* root, std::initializer_list<int32_t> position, tree_value_type type) {
  const tree* node = node_at(root, position);
  return node != nullptr && node->value_type() == type ? node : nullptr;
}

bool has_compatibility_mark(const tree* head, const object_layout& layout) {
  constexpr int32_t kFirstTwoPartPlatform = 80316;
  const tree* mark_list = child_at(node_at(head, layout.format_list), 2);
  if (value_type_of(mark_list) != nt_list) return false;
  const tree* mark = mark_list->first_child();
  if (value_type_of(mark) != nt_number) return false;
  // Text that does not parse as an int32 counts as no mark; 80315 gives false and 80316 true.
  std::optional<int32_t> platform = parse_int32(mark->value_text());
  return platform && *platform >= kFirstTwoPartPlatform;
}

result<int32_t> read_format_number(const tree* head, const object_layout& layout) {
  const tree* node = child_at(node_at(head, layout.format_list), 0);
  std::optional<int32_t> format = value_type_of(node) == nt_number ? parse_int32(node->value_text()) : std::nullopt;
  if (!format) return failure(u"Ошибка получения версии формата " + std::u16string(layout.words));
  return *format;
}

// The parameter owns the tree and frees it once the number is read; the layout is the default, a
// configuration's.
result<int32_t> take_format_number(std::unique_ptr<tree> version) { return read_format_number(version.get()); }

result<std::u16string> read_metadata_name(const tree* pointer, const object_layout& layout) {
  const tree* guid = node_at(pointer, layout.pointer_position);
  if (value_type_of(guid) != nt_guid) return failure(u"Ошибка получения имени файла метаданных");
  // The text is copied because take_metadata_name destroys the tree on return.
  return std::u16string(guid->value_text());
}

result<std::u16string> take_metadata_name(std::unique_ptr<tree> root) { return read_metadata_name(root.get()); }

}  // namespace idscout
