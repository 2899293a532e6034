#pragma once

#include <string>

#include "messages/message_registrator.h"

namespace idscout {

// Opens the configuration file at `path`, prints its name and version through
// `registrator`, and closes it again before returning.
void identify_container_at(const std::u16string& path, MessageRegistrator& registrator);

}  // namespace idscout
