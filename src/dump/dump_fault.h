#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/fault.h"

namespace idscout {

// The position of a defect of the whole stream rather than of one place in it.
inline constexpr uint64_t kNoPosition = UINT64_MAX;

// A defect of an infobase dump's content (its deflate stream or its tokens),
// as opposed to a failure to read the file, which is a plain `fault`: the
// report's text, the offset in the inflated stream where it was met, and one
// more parameter of the report when it helps (a tag byte, a limit).
class dump_fault : public fault {
 public:
  dump_fault(const std::u16string& description, uint64_t position, std::u16string detail_name = {},
             std::u16string detail_value = {})
      : fault(description),
        position_(position),
        detail_name_(std::move(detail_name)),
        detail_value_(std::move(detail_value)) {}

  uint64_t position() const noexcept { return position_; }
  // The further parameter's name and value; the name is empty when there is none.
  const std::u16string& detail_name() const noexcept { return detail_name_; }
  const std::u16string& detail_value() const noexcept { return detail_value_; }

 private:
  uint64_t position_;
  std::u16string detail_name_;
  std::u16string detail_value_;
};

}  // namespace idscout
