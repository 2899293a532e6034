#include "frontend/configuration_identity.h"

#include <optional>

#include "platform/text.h"

namespace idscout {

namespace {

struct identity {
  std::u16string name;
  std::u16string version;
};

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

std::optional<identity> identity_of(const tree* root) {
  const tree* properties = node_at(root, {0, 3, 1, 1});
  const tree* synonyms = node_at(properties, {1, 1, 3});
  if (synonyms == nullptr || synonyms->value_type() != nt_list) return std::nullopt;
  const tree* count = synonyms->first_child();
  if (count == nullptr || count->value_type() != nt_number) return std::nullopt;
  std::optional<int32_t> format = parse_int32(properties->first_child() == nullptr
                                                  ? std::u16string_view()
                                                  : std::u16string_view(properties->first_child()->value_text()));
  if (!format) return std::nullopt;
  std::optional<std::u16string> name = synonym_of(properties, synonyms);
  if (!name) return std::nullopt;
  const tree* version = child_at(properties, *format > 15 ? 15 : 12);
  if (version == nullptr) return std::nullopt;
  return identity{std::move(*name), std::u16string(version->value_text())};
}

}  // namespace

void print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator) {
  std::optional<identity> found = identity_of(metadata.get());
  metadata.reset();
  if (!found) {
    registrator.AddError(u"Ошибка получения синонима имени конфигурации");
    return;
  }
  registrator.AddMessage(found->name + u" (" + found->version + u")", Plain, nullptr);
}

}  // namespace idscout
