#pragma once

#include <cstdint>
#include <filesystem>

namespace idscout::testing {

// Another program's hold on an existing file: while the object lives, the file
// cannot be opened for writing, yet it can still be read. The object owns the
// open handle and releases the hold when destroyed; throws std::runtime_error
// when the file cannot be held.
class file_hold {
 public:
  explicit file_hold(const std::filesystem::path& path);
  ~file_hold();
  file_hold(const file_hold&) = delete;
  file_hold& operator=(const file_hold&) = delete;

 private:
  intptr_t handle_ = -1;
};

}  // namespace idscout::testing
