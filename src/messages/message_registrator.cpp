/*
 * Defines the active registrator pointer, which starts as null in each thread.
 */
#include "messages/message_registrator.h"

namespace idscout {

thread_local MessageRegistrator* active_registrator = nullptr;

}  // namespace idscout
