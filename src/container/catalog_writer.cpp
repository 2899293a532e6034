#include "container/catalog.h"
#include "container/catalog_file.h"

namespace idscout {

// Container writing is not part of this build yet: nothing is stored back.
void v8catalog::write_back(v8file&) {}

void v8catalog::write_header_changes() {}

}  // namespace idscout
