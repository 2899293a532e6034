#pragma once

#include <stdexcept>
#include <string>

namespace idscout {

// The one exception type of the project. It carries a description for users
// in Russian (UTF-16); what() gives the same text in UTF-8.
class fault : public std::runtime_error {
 public:
  explicit fault(const std::u16string& description);

  // The Russian description, as it should be shown to the user.
  const std::u16string& description() const noexcept { return description_; }

 private:
  std::u16string description_;
};

}  // namespace idscout
