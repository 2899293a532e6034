#include "frontend/configuration_identity.h"

#include <optional>

#include "platform/text.h"

namespace idscout {

namespace {

// The synonym: the text paired with "ru" (any case), else the first pair's
// text, else (no pairs declared) the configuration's name.
std::optional<std::u16string> synonym_of(const tree* properties, const tree* synonyms) {
  std::optional<int32_t> declared = parse_int32(synonyms->first_child()->value_text());
  int32_t count = declared.value_or(0);
  if (count == 0) {
    const tree* name = node_at(properties, {1, 1, 2});
    if (name == nullptr) return std::nullopt;
    return std::u16string(name->value_text());
  }
  // A list declaring more pairs than it holds is damaged, even when a "ru"
  // pair comes before the missing ones.
  if (count > (synonyms->child_count() - 1) / 2) return std::nullopt;
  const tree* language = child_at(synonyms, 1);
  for (int32_t i = 0; i < count; ++i) {
    if (language == nullptr) return std::nullopt;  // fewer pairs than declared
    const tree* text = language->next_sibling();
    if (equal_ignore_case(language->value_text(), u"ru")) {
      if (text == nullptr) return std::nullopt;
      return std::u16string(text->value_text());
    }
    language = text == nullptr ? nullptr : text->next_sibling();
  }
  const tree* first_text = child_at(synonyms, 2);
  if (first_text == nullptr) return std::nullopt;
  return std::u16string(first_text->value_text());
}

}  // namespace

configuration_identity read_configuration_identity(const tree* root) {
  configuration_identity found;
  const tree* properties = node_at(root, {0, 3, 1, 1});
  if (properties == nullptr) return found;
  if (const tree* name = node_at(properties, {1, 1, 2})) found.name = std::u16string(name->value_text());
  const tree* synonyms = node_at(properties, {1, 1, 3});
  if (synonyms != nullptr && synonyms->value_type() == nt_list && synonyms->first_child() != nullptr &&
      synonyms->first_child()->value_type() == nt_number) {
    found.synonym = synonym_of(properties, synonyms);
  }
  const tree* format_node = properties->first_child();
  std::optional<int32_t> format =
      format_node == nullptr ? std::nullopt : parse_int32(std::u16string_view(format_node->value_text()));
  if (format) {
    if (const tree* version = child_at(properties, *format > 15 ? 15 : 12)) found.version = std::u16string(version->value_text());
  }
  return found;
}

configuration_identity print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator) {
  configuration_identity found = read_configuration_identity(metadata.get());
  metadata.reset();
  if (!found.complete()) {
    registrator.AddError(u"Ошибка получения синонима имени конфигурации");
    return found;
  }
  registrator.AddMessage(*found.synonym + u" (" + *found.version + u")", Plain, nullptr);
  return found;
}

}  // namespace idscout
