#pragma once

#include <memory>
#include <optional>
#include <string>

#include "messages/message_registrator.h"
#include "tree/tree.h"

namespace idscout {

// What the main metadata tree tells of the configuration, each part when the
// tree holds it: the name from its properties, the synonym the answer shows
// (the Russian one, else the first, else the name) and the version.
struct configuration_identity {
  std::optional<std::u16string> name;
  std::optional<std::u16string> synonym;
  std::optional<std::u16string> version;

  // True when the answer can be given: synonym and version present.
  bool complete() const { return synonym.has_value() && version.has_value(); }
};

// Reads the identity at the fixed positions of the main metadata tree `root`
// (null gives an empty identity).
configuration_identity read_configuration_identity(const tree* root);

// Prints the configuration's synonym and version, found at fixed positions of
// the main metadata tree, as one Plain message; reports
// "Ошибка получения синонима имени конфигурации" when the tree lacks them.
// Takes the tree over and destroys it before returning. Returns what the tree
// held, so that the caller has the parts of the answer too.
configuration_identity print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator);

}  // namespace idscout
