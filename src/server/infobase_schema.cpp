#include "server/infobase_schema.h"

#include <algorithm>
#include <string>

namespace idscout {

std::span<const system_table> system_tables() {
  static constexpr system_table kTables[] = {
      {"config", table_role::every_infobase},     {"params", table_role::every_infobase},
      {"ibversion", table_role::every_infobase},  {"configsave", table_role::inventory},
      {"configcas", table_role::inventory},       {"_extensionsinfo", table_role::inventory},
      {"v8users", table_role::inventory}};
  return kTables;
}

bool is_file_table(std::string_view table) {
  std::string lower(table);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower == "configsave" || lower == "configcas" || lower == "params";
}

bool holds_infobase(const std::function<bool(std::string_view)>& has_table) {
  return std::all_of(system_tables().begin(), system_tables().end(), [&](const system_table& table) {
    return table.role != table_role::every_infobase || has_table(table.name);
  });
}

std::span<const summary_source> summary_sources() {
  static constexpr summary_source kSources[] = {
      {summary_fact::platform_required, "ibversion", "platformversionreq"},
      {summary_fact::users, "v8users", "name"},
      {summary_fact::saved, "configsave", "filename"},
      {summary_fact::saved_at, "configsave", "modified"},
      {summary_fact::extensions, "_extensionsinfo", ""}};
  return kSources;
}

}  // namespace idscout
