#pragma once

#include <string>

#include "messages/message_registrator.h"

namespace idscout {

// Opens the file database at `path` read-only, prints its configuration's name
// and version through `registrator`, and closes it again before returning.
void identify_database_at(const std::u16string& path, MessageRegistrator& registrator);

}  // namespace idscout
