#include "database/database.h"
#include "database/object.h"

namespace idscout {

void T_1CD::read_table_catalogue() {
  free_object = std::make_unique<v8object>(this, 1);
  root_object = std::make_unique<v8object>(this, 2);
}

}  // namespace idscout
