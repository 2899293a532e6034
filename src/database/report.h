#pragma once

#include <string>

#include "messages/message_registrator.h"

namespace idscout {

// Reports an error with up to five (name, value) pairs through
// `active_registrator`; does nothing while no registrator is installed.
template <class... Pairs>
void report_error(const std::u16string& text, const Pairs&... pairs) {
  if (active_registrator != nullptr) active_registrator->AddError(text, pairs...);
}

}  // namespace idscout
