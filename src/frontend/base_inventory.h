#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/base_tables.h"
#include "frontend/configuration_identity.h"
#include "frontend/record_source.h"
#include "messages/message_registrator.h"

namespace idscout {

// An extension installed in a base, as far as its chain was followed.
struct installed_extension {
  std::optional<std::u16string> name;
  std::optional<std::u16string> synonym;
  std::optional<std::u16string> version;
  std::optional<int32_t> purpose;  // 0 patch, 1 customization, 2 add-on
  std::optional<std::u16string> compatibility_mode;

  bool operator==(const installed_extension&) const = default;
};

// What a base holds besides the configuration it runs.
struct base_inventory {
  // The main configuration saved and not applied, read through CONFIGSAVE
  // over CONFIG; empty when CONFIGSAVE holds no live record.
  std::optional<configuration_identity> main_configuration;
  std::optional<std::u16string> saved_at;  // the latest MODIFIED of its records
  uint32_t saved_records = 0;              // live CONFIGSAVE records
  std::vector<installed_extension> extensions;
  std::optional<std::u16string> platform_required;  // "8.3.13"
  std::optional<int64_t> users;                     // users with a name
  std::optional<std::u16string> locale;
  std::optional<std::u16string> infobase_id;

  bool operator==(const base_inventory&) const = default;
};

// The name of an extension's purpose: "patch", "customization", "add_on";
// empty for another value.
std::optional<std::string> purpose_name(int32_t purpose);

// Identifies the configuration in `config` as identify_records does and
// fills `inventory` from `tables` (every fault there a warning). A base whose CONFIG holds no "version" while CONFIGSAVE holds a
// configuration gets the one report that its configuration was saved and
// never applied, naming the main configuration, and an empty identity.
configuration_identity identify_base(record_source& config, base_tables& tables, MessageRegistrator& registrator,
                                     base_inventory& inventory);

}  // namespace idscout
