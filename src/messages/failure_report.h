#pragma once

#include "messages/message_registrator.h"
#include "platform/failure.h"

namespace idscout {

// How failures travel, one way down and one way up:
//  - below the frontend (platform, container, tree, database, dump, server)
//    nothing reports. A step that cannot give its value returns a `result<T>`
//    (or an `outcome`) holding the `failure`; a read that goes on after
//    problems gives its `failures` back with what it read; a read that cannot
//    go on at all raises `fault`, the one exception type, carrying a failure.
//  - the frontend turns them into reports, in one place for each
//    identification, with the functions below; what may add to a result but
//    never decide it (the tables besides a configuration) is reported with
//    the kind Warning. Whatever escapes as an exception is caught by the one
//    guard of every identification (frontend/identification_guard.h).
//  - a read that wants no reports drops the failures it is given back; no
//    receiver is ever silenced or swapped.

// Reports `met` to `registrator` as a message of `kind` (an Error unless
// told), one parameter line "name = value" per parameter, in order.
void report_failure(MessageRegistrator& registrator, const failure& met, MessageKind kind = Error);

// Reports every failure of `met`, in order, as report_failure does.
void report_failures(MessageRegistrator& registrator, const failures& met, MessageKind kind = Error);

}  // namespace idscout
