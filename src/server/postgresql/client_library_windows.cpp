#include "server/postgresql/client_library.h"

namespace idscout {

// The Windows programs link the client library in.
outcome load_client_library() { return succeeded(); }

}  // namespace idscout
