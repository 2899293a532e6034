/*
 * Passes path text through the byte conversions, because a POSIX path's native string is bytes.
 */
#include "platform/native_name.h"

namespace idscout {

std::filesystem::path native_path(std::u16string_view text) { return std::filesystem::path(utf16_to_native_name(text)); }

std::u16string native_path_text(const std::filesystem::path& path) { return native_name_to_utf16(path.native()); }

}  // namespace idscout
