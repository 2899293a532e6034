#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "container/catalog_file.h"
#include "tree/parser.h"
#include "tree/tree.h"

namespace idscout {

// Decodes stored text by its byte-order mark alone, testing EF BB BF (UTF-8),
// FF FE (UTF-16LE) and FE FF (UTF-16BE) in that order; the text is what follows
// the mark. Empty when the bytes begin with no mark (empty bytes included).
std::optional<std::u16string> decode_marked_text(std::span<const uint8_t> bytes);

// Reads the whole content of `file`, decodes it with decode_marked_text and
// parses it as bracket text named by the file's full name. The tree is null
// after the failure "Ошибка чтения содержимого файла контейнера" with the
// reason when the content cannot be loaded, "Ошибка определения кодировки
// файла контейнера" for a content without a mark, or the parser's own.
parsed_tree load_file_tree(v8file& file);

}  // namespace idscout
