#pragma once

#include <string>

#include "frontend/identification.h"
#include "messages/message_registrator.h"

namespace idscout {

// Opens the infobase dump at `path` read-only and shared, identifies the
// configuration held in its Config folder as a database's is identified from
// its table CONFIG (the folder's name in reports in place of the table's), and
// closes it again before returning. A file that cannot be opened is reported
// as "Ошибка открытия файла" with its path (Файл) and the reason (Причина).
// The dump is read forward and no further than the folder's end as a rule.
// The layout of `found` (the header's digit, "3" or "2") is set as soon as it
// is known and the configuration's identity at the end. With
// options.inventory `read` the walk
// over the folder reads on for what the dump holds besides the configuration,
// as far as the DataBase table ExtensionsInfo (found->inventory). A dump is
// always opened read-only and shared, whatever options.mode says.
// Faults of reading pass to the caller.
void identify_dump_at(const std::u16string& path, MessageRegistrator& registrator, identify_options options,
                      identification& found);

}  // namespace idscout
