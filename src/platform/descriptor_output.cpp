#include "platform/descriptor_output.h"

#include <system_error>

#include "platform/text.h"

namespace idscout {

descriptor_output::descriptor_output(int descriptor)
    : descriptor_(descriptor), error_(detail::descriptor_writable(descriptor)) {}

descriptor_output::int_type descriptor_output::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize descriptor_output::xsputn(const char* bytes, std::streamsize count) {
  if (error_ != 0) return 0;
  if (count <= 0) return 0;
  error_ = detail::write_descriptor(descriptor_, bytes, static_cast<size_t>(count));
  return error_ == 0 ? count : 0;
}

int descriptor_output::sync() { return error_ == 0 ? 0 : -1; }

std::u16string write_failure_reason(const std::ostream& out) {
  if (const auto* buffer = dynamic_cast<const descriptor_output*>(out.rdbuf());
      buffer != nullptr && buffer->error() != 0) {
    return utf8_to_utf16(std::generic_category().message(buffer->error()));
  }
  return u"Поток вывода не принял запись";
}

}  // namespace idscout
