#pragma once

#include "messages/message_registrator.h"
#include "platform/failure.h"

namespace idscout {

// Reports `met` to `registrator` as a message of `kind` (an Error unless
// told), one parameter line "name = value" per parameter, in order.
void report_failure(MessageRegistrator& registrator, const failure& met, MessageKind kind = Error);

// Reports every failure of `met`, in order, as report_failure does.
void report_failures(MessageRegistrator& registrator, const failures& met, MessageKind kind = Error);

}  // namespace idscout
