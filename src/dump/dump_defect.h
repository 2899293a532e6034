#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fault.h"

namespace idscout {

// The name of a dump defect's first parameter: the offset in the inflated
// stream where it was met.
inline constexpr char16_t kDefectPosition[] = u"Позиция";

// A defect of an infobase dump's content (its deflate stream, its tokens or
// the layout of its items), as opposed to a failure to read the file: a
// `fault` whose failure reads as its report, the text, Позиция = `position`
// and, when `detail_name` is not empty, one more parameter that helps (a tag
// byte, a limit).
fault dump_defect(std::u16string text, uint64_t position, std::u16string_view detail_name = {},
                  std::u16string_view detail_value = {});

// Whether `met` is a defect of a dump's content (made by dump_defect) rather
// than a failure to read the file or to find memory, which carry no position.
bool is_dump_defect(const fault& met);

}  // namespace idscout
