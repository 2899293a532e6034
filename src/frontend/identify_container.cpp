#include "frontend/identify_container.h"

#include <memory>

#include "container/catalog.h"
#include "container/configuration_part.h"
#include "frontend/configuration_identity.h"
#include "frontend/tree_positions.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/tree.h"

namespace idscout {

namespace {

const std::u16string kWhere = u" конфигурации";

}  // namespace

std::unique_ptr<tree> load_catalog_file_tree(v8catalog& catalog, const std::u16string& name,
                                             const std::u16string& where, MessageRegistrator& registrator) {
  v8file* file = catalog.find_file(name);
  if (file == nullptr) {
    registrator.AddError(u"Ошибка получения файла " + name + where);
    return nullptr;
  }
  std::unique_ptr<tree> root = load_file_tree(*file);
  if (root == nullptr) registrator.AddError(u"Ошибка разбора файла " + name + where);
  return root;
}

namespace {

// Steps after "version" has been read: the format number chooses the catalog
// that holds "root" and the main metadata file, whose identity is printed and
// returned (empty when it was not reached).
configuration_identity identify_from_version(v8catalog& catalog, std::unique_ptr<tree> version,
                                             MessageRegistrator& registrator) {
  std::optional<int32_t> format = take_format_number(std::move(version), registrator);
  if (!format) return {};

  v8catalog* holder = &catalog;
  if (*format < 100) {
    v8file* metadata = catalog.find_file(u"metadata");
    if (metadata == nullptr) {
      registrator.AddError(u"Ошибка получения файла metadata конфигурации");
      return {};
    }
    holder = metadata->as_catalog();
    if (holder == nullptr) {
      registrator.AddError(u"Ошибка открытия файла metadata конфигурации");
      return {};
    }
  }

  std::unique_ptr<tree> root = load_catalog_file_tree(*holder, u"root", kWhere, registrator);
  if (root == nullptr) return {};
  std::optional<std::u16string> metadata_name = take_metadata_name(std::move(root), registrator);
  if (!metadata_name) return {};

  std::unique_ptr<tree> metadata_tree = load_catalog_file_tree(*holder, *metadata_name, kWhere, registrator);
  if (metadata_tree == nullptr) return {};
  return print_configuration_identity(std::move(metadata_tree), registrator);
}

}  // namespace

configuration_identity identify_container_file(v8catalog* catalog, MessageRegistrator& registrator) {
  if (catalog == nullptr) {
    registrator.AddError(u"Ошибка открытия файла");
    return {};
  }
  std::unique_ptr<tree> version = load_catalog_file_tree(*catalog, u"version", kWhere, registrator);
  if (version == nullptr) return {};
  return identify_from_version(*catalog, std::move(version), registrator);
}

void identify_container_at(const std::u16string& path, MessageRegistrator& registrator, open_mode mode,
                           identification* found) {
  const container_access access =
      mode == open_mode::read_only ? container_access::read_only : container_access::read_write;
  identification ignored;
  identification& result = found != nullptr ? *found : ignored;
  std::unique_ptr<v8catalog> catalog;
  try {
    catalog = std::make_unique<v8catalog>(path, true, access);
  } catch (const fault& failure) {
    if (mode == open_mode::read_only) {
      registrator.AddError(u"Ошибка открытия файла", u"Файл", path, u"Причина", failure.description());
    } else {
      identify_container_file(nullptr, registrator);
    }
    return;
  }
  if (catalog->check_container()) result.layout = catalog->layout() == kClassicLayout ? "classic" : "wide";
  std::unique_ptr<tree> version = load_catalog_file_tree(*catalog, u"version", kWhere, registrator);
  if (version == nullptr) return;
  configuration_identity identity;
  if (catalog->layout() != kClassicLayout || !has_compatibility_mark(version.get())) {
    identity = identify_from_version(*catalog, std::move(version), registrator);
  } else {
    // A file saved in two parts: the classic part holds only a placeholder
    // configuration, the real one is in the container that follows it.
    result.layout = "two-part";
    version.reset();
    std::unique_ptr<v8catalog> configuration_part = open_configuration_part(*catalog);
    if (configuration_part == nullptr) {
      registrator.AddError(u"Ошибка получения второй части файла конфигурации", u"Файл", path);
      return;
    }
    identity = identify_container_file(configuration_part.get(), registrator);
  }
  result.name = std::move(identity.name);
  result.synonym = std::move(identity.synonym);
  result.version = std::move(identity.version);
}

}  // namespace idscout
