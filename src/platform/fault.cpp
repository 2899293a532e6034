/*
 * Converts the description once, at construction, so what() has its UTF-8 text ready.
 */
#include "platform/fault.h"

#include "platform/text.h"

namespace idscout {

fault::fault(const std::u16string& description)
    : std::runtime_error(utf16_to_utf8(description)), description_(description) {}

}  // namespace idscout
