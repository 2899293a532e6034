#include "frontend/identify_database.h"

namespace idscout {

void identify_database_at(const std::u16string&, MessageRegistrator& registrator) {
  // The database reader is not in this build yet.
  registrator.AddError(u"Чтение файловых баз пока не поддерживается");
}

}  // namespace idscout
