/*
 * Holds the one map of writers in a function-local static, so a registration made during another
 * file's static initialization already finds it constructed.
 */
#include "support/base_contents.h"

namespace idscout::testing {

std::map<input_kind, base_writer>& base_writers() {
  static std::map<input_kind, base_writer> writers;
  return writers;
}

}  // namespace idscout::testing
