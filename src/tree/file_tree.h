#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "container/catalog_file.h"
#include "tree/tree.h"

namespace idscout {

// Decodes stored text by its byte-order mark alone, testing EF BB BF (UTF-8),
// FF FE (UTF-16LE) and FE FF (UTF-16BE) in that order; the text is what follows
// the mark. Empty when the bytes begin with no mark (empty bytes included).
std::optional<std::u16string> decode_marked_text(std::span<const uint8_t> bytes);

// Reads the whole content of `file`, decodes it with decode_marked_text and
// parses it as bracket text labelled with the file's full name. Returns the
// tree, owned by the caller, or null after a report through active_registrator
// (when one is installed): "Ошибка определения кодировки файла контейнера" for
// a content without a mark, "Ошибка чтения содержимого файла контейнера" with
// the reason when the content cannot be loaded, or the parser's own report.
std::unique_ptr<tree> load_file_tree(v8file& file);

}  // namespace idscout
