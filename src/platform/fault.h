#pragma once

#include <stdexcept>
#include <string>

#include "platform/failure.h"

namespace idscout {

// The one exception type of the project, raised where a read cannot go on. It
// carries the failure as its report will read (Russian text, UTF-16, and its
// parameters); what() gives the text in UTF-8.
class fault : public std::runtime_error {
 public:
  explicit fault(const std::u16string& description);
  explicit fault(failure what_failed);

  // The Russian description, as it should be shown to the user.
  const std::u16string& description() const noexcept { return failure_.text; }
  // The whole failure: the description and its parameters.
  const failure& what_failed() const noexcept { return failure_; }

 private:
  failure failure_;
};

}  // namespace idscout
