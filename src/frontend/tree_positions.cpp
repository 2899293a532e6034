#include "frontend/tree_positions.h"

#include "platform/text.h"

namespace idscout {

const tree* node_of_type(const tree* root, std::initializer_list<int32_t> position, tree_value_type type) {
  const tree* node = node_at(root, position);
  return node != nullptr && node->value_type() == type ? node : nullptr;
}

bool has_compatibility_mark(const tree* version) {
  constexpr int32_t kFirstTwoPartPlatform = 80316;
  const tree* mark = node_of_type(version, {0, 0, 2, 0}, nt_number);
  if (mark == nullptr || node_of_type(version, {0, 0, 2}, nt_list) == nullptr) return false;
  std::optional<int32_t> platform = parse_int32(mark->value_text());
  return platform && *platform >= kFirstTwoPartPlatform;
}

std::optional<int32_t> take_format_number(std::unique_ptr<tree> version, MessageRegistrator& registrator) {
  const tree* node = node_of_type(version.get(), {0, 0, 0}, nt_number);
  std::optional<int32_t> format = node == nullptr ? std::nullopt : parse_int32(node->value_text());
  version.reset();
  if (!format) registrator.AddError(u"Ошибка получения версии формата конфигурации");
  return format;
}

std::optional<std::u16string> take_metadata_name(std::unique_ptr<tree> root, MessageRegistrator& registrator) {
  const tree* guid = node_of_type(root.get(), {0, 1}, nt_guid);
  std::optional<std::u16string> name;
  if (guid != nullptr) name = guid->value_text();
  root.reset();
  if (!name) registrator.AddError(u"Ошибка получения имени файла метаданных");
  return name;
}

}  // namespace idscout
