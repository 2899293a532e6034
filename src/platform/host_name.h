#pragma once

#include <string>

namespace idscout {

// The name of the machine the program runs on, as the system gives it;
// empty when it gives none.
std::u16string host_name();

}  // namespace idscout
