/*
 * Copies path text unit by unit; wchar_t is 16 bits on Windows, so even lone surrogates pass
 * unchanged.
 */
#include "platform/native_name.h"

namespace idscout {

std::filesystem::path native_path(std::u16string_view text) {
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

std::u16string native_path_text(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  return std::u16string(native.begin(), native.end());
}

}  // namespace idscout
