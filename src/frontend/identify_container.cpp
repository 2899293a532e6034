#include "frontend/identify_container.h"

namespace idscout {

void identify_container_at(const std::u16string&, MessageRegistrator& registrator) {
  // The configuration-file reader is not in this build yet.
  registrator.AddError(u"Чтение файлов конфигурации пока не поддерживается");
}

}  // namespace idscout
