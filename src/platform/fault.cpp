#include "platform/fault.h"

#include "platform/text.h"

namespace idscout {

fault::fault(const std::u16string& description) : fault(failure(description)) {}

fault::fault(failure what_failed)
    : std::runtime_error(utf16_to_utf8(what_failed.text)), failure_(std::move(what_failed)) {}

}  // namespace idscout
