#include "dump/dump_defect.h"

#include "platform/text.h"

namespace idscout {

fault dump_defect(std::u16string text, uint64_t position, std::u16string_view detail_name,
                  std::u16string_view detail_value) {
  failure met(std::move(text), kDefectPosition, decimal_text(position));
  if (!detail_name.empty()) met.parameters.push_back({std::u16string(detail_name), std::u16string(detail_value)});
  return fault(std::move(met));
}

bool is_dump_defect(const fault& met) {
  const std::vector<failure_parameter>& parameters = met.what_failed().parameters;
  return !parameters.empty() && parameters.front().name == kDefectPosition;
}

}  // namespace idscout
