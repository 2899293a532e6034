#include "messages/message_registrator.h"

namespace idscout {

MessageRegistrator* active_registrator = nullptr;

}  // namespace idscout
