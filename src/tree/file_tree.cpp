/*
 * Turns a container file into a parsed tree in three steps: load the bytes, decode them by their
 * mark, parse the text. If loading throws a fault or no mark is found, the result has a null tree
 * and one recorded failure; otherwise the parser's result is passed on unchanged.
 */
#include "tree/file_tree.h"

#include "platform/fault.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "tree/parser.h"

namespace idscout {

namespace {

bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
  // The size test comes first because std::equal reads as many bytes as the mark has.
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

std::optional<std::u16string> decode_marked_text(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, {0xEF, 0xBB, 0xBF})) {
    std::span<const uint8_t> text = bytes.subspan(3);
    return utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  }
  if (starts_with(bytes, {0xFF, 0xFE})) return utf16le_to_utf16(bytes.data() + 2, bytes.size() - 2);
  if (starts_with(bytes, {0xFE, 0xFF})) return utf16be_to_utf16(bytes.data() + 2, bytes.size() - 2);
  return std::nullopt;
}

parsed_tree load_file_tree(v8file& file) {
  parsed_tree refused;
  std::span<const uint8_t> content;
  try {
    content = file.content_bytes();
  } catch (const fault& failure) {
    refused.met.add(u"Ошибка чтения содержимого файла контейнера", u"Файл", file.full_name(), u"Причина",
                    failure.description());
    return refused;
  }
  std::optional<std::u16string> text = decode_marked_text(content);
  // Only a missing mark stops here: the bytes FF FE alone decode to an empty text, which the
  // parser then refuses as an unfinished value.
  if (!text) {
    refused.met.add(u"Ошибка определения кодировки файла контейнера", u"Файл", file.full_name());
    return refused;
  }
  return parse_bracket_text(std::move(*text), file.full_name());
}

}  // namespace idscout
