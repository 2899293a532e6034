#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace idscout {

// A stream buffer that hands every write straight to a descriptor of the
// process (1: standard output), holding nothing back, so that a write that
// fails is known at once and never at exit. The first failure is kept: every
// later write fails too, and so does a flush. A descriptor that is not open
// for writing when the buffer is made counts as failed from the start.
class descriptor_output : public std::streambuf {
 public:
  explicit descriptor_output(int descriptor);

  // The system's error number of the first failure, 0 while there was none.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  int descriptor_;
  int error_ = 0;
};

// The reason `out` stopped taking bytes, in the system's words when it writes
// through a descriptor_output ("No space left on device"), else a general one.
std::u16string write_failure_reason(const std::ostream& out);

// Makes sure the standard descriptors 0, 1 and 2 are open, so that no file
// opened later gets one of their numbers and takes the program's output: a
// closed one is opened on the null device for reading only, so that a write
// to it still fails as it would have. Nothing on Windows, whose files are
// opened as handles.
void guard_standard_descriptors();

namespace detail {

// Writes `count` bytes to `descriptor`, retrying interrupted and partial
// writes; 0 when all were written, else the system's error number.
int write_descriptor(int descriptor, const char* bytes, size_t count);

// 0 when `descriptor` is open for writing, else the system's error number (EBADF).
int descriptor_writable(int descriptor);

}  // namespace detail

}  // namespace idscout
