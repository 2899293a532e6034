#pragma once

#include <memory>

#include "messages/message_registrator.h"
#include "tree/tree.h"

namespace idscout {

// Prints the configuration's synonym and version, found at fixed positions of
// the main metadata tree, as one Plain message; reports
// "Ошибка получения синонима имени конфигурации" when the tree lacks them.
// Takes the tree over and destroys it before returning.
void print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator);

}  // namespace idscout
