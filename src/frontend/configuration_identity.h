#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frontend/object_layout.h"
#include "messages/message_registrator.h"
#include "tree/tree.h"

namespace idscout {

// What the main metadata tree tells of the object, each part when the tree
// holds it: the name from its properties, the synonym the answer shows (the
// Russian one, else the first, else the name), and for objects that have them
// the version, the vendor and the compatibility mode ("8.3.14").
struct configuration_identity {
  std::optional<std::u16string> name;
  std::optional<std::u16string> synonym;
  std::optional<std::u16string> version;
  std::optional<std::u16string> vendor;
  std::optional<std::u16string> compatibility_mode;
  // An extension's: its purpose ([44] of its properties: 0 patch, 1
  // customization, 2 add-on) and its own compatibility mode ([43]).
  std::optional<int32_t> purpose;
  std::optional<std::u16string> extension_compatibility_mode;

  // True when the answer can be given: synonym and version present.
  bool complete() const { return synonym.has_value() && version.has_value(); }

  bool operator==(const configuration_identity&) const = default;
};

// The platform version a stored compatibility mode names: 80000 + B * 100 + C
// is "8.B.C", 2 is "8.2.13"; empty for every other value.
std::optional<std::u16string> compatibility_mode_text(int64_t stored);

// Reads the identity at the positions `layout` gives in the main metadata tree
// `root` (null gives an empty identity). The vendor is read when the format
// number is above 15, the compatibility mode when it is 36 or more.
configuration_identity read_configuration_identity(const tree* root,
                                                   const object_layout& layout = kConfigurationLayout);

// Prints the object's identity, read as `layout` says, as one Plain message:
// "synonym (version)", or the synonym alone for an object without a version;
// reports "Ошибка получения синонима имени " + the layout's words when the
// tree lacks them. When the layout names a class, a tree of another class is
// reported instead ("Класс файла метаданных не соответствует виду файла").
// Takes the tree over and destroys it before returning. Returns what the tree
// held (empty after the class report), so that the caller has the parts of the
// answer too.
configuration_identity print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator,
                                                    const object_layout& layout = kConfigurationLayout);

}  // namespace idscout
