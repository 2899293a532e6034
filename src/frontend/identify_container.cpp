#include "frontend/identify_container.h"

#include <memory>

#include "container/catalog.h"
#include "container/configuration_part.h"
#include "frontend/configuration_identity.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/tree.h"

namespace idscout {

namespace {

// The tree of the file `name` in `catalog`, or null after the lookup or the
// read report.
std::unique_ptr<tree> load_named_tree(v8catalog& catalog, const std::u16string& name,
                                      MessageRegistrator& registrator) {
  v8file* file = catalog.find_file(name);
  if (file == nullptr) {
    registrator.AddError(u"Ошибка получения файла " + name + u" конфигурации");
    return nullptr;
  }
  std::unique_ptr<tree> root = load_file_tree(*file);
  if (root == nullptr) registrator.AddError(u"Ошибка разбора файла " + name + u" конфигурации");
  return root;
}

// The text of the node at `position` when it has the type `type`.
const tree* typed_node(const tree* root, std::initializer_list<int32_t> position, tree_value_type type) {
  const tree* node = node_at(root, position);
  return node != nullptr && node->value_type() == type ? node : nullptr;
}

}  // namespace

void identify_container_file(v8catalog* catalog, MessageRegistrator& registrator) {
  if (catalog == nullptr) {
    registrator.AddError(u"Ошибка открытия файла");
    return;
  }
  std::unique_ptr<tree> version = load_named_tree(*catalog, u"version", registrator);
  if (version == nullptr) return;
  const tree* format_node = typed_node(version.get(), {0, 0, 0}, nt_number);
  std::optional<int32_t> format = format_node == nullptr ? std::nullopt : parse_int32(format_node->value_text());
  version.reset();
  if (!format) {
    registrator.AddError(u"Ошибка получения версии формата конфигурации");
    return;
  }

  v8catalog* holder = catalog;
  if (*format < 100) {
    v8file* metadata = catalog->find_file(u"metadata");
    if (metadata == nullptr) {
      registrator.AddError(u"Ошибка получения файла metadata конфигурации");
      return;
    }
    holder = metadata->as_catalog();
    if (holder == nullptr) {
      registrator.AddError(u"Ошибка открытия файла metadata конфигурации");
      return;
    }
  }

  std::unique_ptr<tree> root = load_named_tree(*holder, u"root", registrator);
  if (root == nullptr) return;
  const tree* guid = typed_node(root.get(), {0, 1}, nt_guid);
  const bool named = guid != nullptr;
  std::u16string metadata_name = named ? guid->value_text() : std::u16string();
  root.reset();
  if (!named) {
    registrator.AddError(u"Ошибка получения имени файла метаданных");
    return;
  }

  std::unique_ptr<tree> metadata_tree = load_named_tree(*holder, metadata_name, registrator);
  if (metadata_tree == nullptr) return;
  print_configuration_identity(std::move(metadata_tree), registrator);
}

void identify_container_at(const std::u16string& path, MessageRegistrator& registrator) {
  std::unique_ptr<v8catalog> catalog;
  try {
    catalog = std::make_unique<v8catalog>(path, true);
  } catch (const fault&) {
    catalog.reset();
  }
  // A file saved in two parts holds the real configuration in the container
  // after the classic one, whose own configuration is only a placeholder.
  std::unique_ptr<v8catalog> configuration_part;
  if (catalog != nullptr) configuration_part = open_configuration_part(*catalog);
  identify_container_file(configuration_part != nullptr ? configuration_part.get() : catalog.get(), registrator);
  configuration_part.reset();
}

}  // namespace idscout
