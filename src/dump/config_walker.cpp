/*
 * Walks the records of the Config folder in a dump's token stream, forward only. The first call of
 * next_record also finds the folder; a call yields one record's head and leaves the walker inside
 * that record's data, which next_chunk then hands out piece by piece. place_ holds which step
 * comes next, so a caller may leave data unread: next_record reads the rest itself. A token that
 * does not fit the expected nesting raises dump_fault, and nothing here catches it to resume the
 * walk.
 */
#include "dump/config_walker.h"

#include <algorithm>
#include <string_view>

#include "dump/dump_fault.h"
#include "platform/text.h"

namespace idscout {

namespace {

constexpr const char16_t* kNotSixFields = u"Ошибка разбора выгрузки. Запись папки Config не из шести полей.";
// The length of every chunk of a folder record's data but the last.
constexpr size_t kFullChunk = 250;

constexpr const char16_t* kBadFolder = u"Ошибка разбора выгрузки. Папка Config не является списком записей.";

// UTF-16 text is a kind of its own and does not count here, so next_record admits it separately
// for record names, while "Folder" and "Config" must be 8-bit.
bool is_text(const token& t) { return t.kind() == payload_kind::bytes; }

bool text_equals(const token& t, std::string_view text) {
  return is_text(t) && t.payload.size() == text.size() &&
         std::equal(text.begin(), text.end(), t.payload.begin(),
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// A name: 8-bit text widened code unit by code unit, or UTF-16LE text.
std::u16string name_of(const token& t) {
  if (t.kind() == payload_kind::utf16_text) return utf16le_to_utf16(t.payload.data(), t.payload.size());
  return std::u16string(t.payload.begin(), t.payload.end());
}

}  // namespace

config_walker::config_walker(stream& file, int64_t offset) : tokens_(file, offset) {}

void config_walker::fail(const std::u16string& text) const { throw dump_fault(text, tokens_.position()); }

void config_walker::bad_field(const char16_t* field) const {
  throw dump_fault(u"Ошибка разбора выгрузки. Неверное значение поля записи папки Config.", tokens_.position(),
                   u"Поле", field);
}

// The walker takes all its tokens through here, so running out of tokens and passing kMaxFolderEnd
// are caught at whichever step they happen. The first fault carries no position, and config_folder
// then reports it with the path alone.
token_event config_walker::next_event() {
  token_event event{};
  if (!tokens_.next(event)) throw dump_fault(u"В выгрузке нет папки Config", kNoPosition);
  if (tokens_.position() > kMaxFolderEnd) {
    throw dump_fault(u"Ошибка разбора выгрузки. Папка Config не закончилась в допустимых пределах.",
                     tokens_.position(), u"Предел", decimal_text(kMaxFolderEnd));
  }
  return event;
}

void config_walker::find_folder() {
  for (;;) {
    if (tokens_.position() > kMaxFolderStart) {
      throw dump_fault(u"Ошибка разбора выгрузки. Папка Config не начинается в допустимых пределах.",
                       tokens_.position(), u"Предел", decimal_text(kMaxFolderStart));
    }
    // Each top-level item is a list headed by its name.
    if (next_event() != token_event::open || next_event() != token_event::value || !is_text(tokens_.current()))
      fail(u"Ошибка разбора выгрузки. Элемент верхнего уровня не является списком с именем.");
    if (text_equals(tokens_.current(), "Folder")) {
      const token_event event = next_event();
      if (event == token_event::value && text_equals(tokens_.current(), "Config")) {
        if (next_event() != token_event::open || next_event() != token_event::value ||
            !tokens_.current().is_integer() || tokens_.current().integer != 0) {
          fail(kBadFolder);
        }
        // The 0 that heads the list of records is consumed, so the next event is either a record's
        // opening or the list's close. The enclosing "Folder" item is still open, also after the
        // walk has ended.
        place_ = place::between_records;
        return;
      }
    }
    // Passes over the rest of an item that is not the folder, nested lists included, until its own
    // close brings the depth back to 0. The break leads to the check at the top of the outer loop,
    // which raises the fault, so an oversized item is not read to its end.
    while (tokens_.depth() > 0) {
      next_event();
      if (tokens_.position() > kMaxFolderStart) break;
    }
  }
}

const token& config_walker::field_value(const char16_t* field) {
  const token_event event = next_event();
  // A close here means the record ended early, which is reported as a wrong number of fields, not
  // as a bad value.
  if (event == token_event::close) fail(kNotSixFields);
  if (event != token_event::value) {
    bad_field(field);
  }
  return tokens_.current();
}

int64_t config_walker::integer_field(const char16_t* field) {
  const token& value = field_value(field);
  if (!value.is_integer()) {
    bad_field(field);
  }
  return value.integer;
}

// A 1 stands before each of the six fields; next_record calls this once per field, the data list
// included.
void config_walker::present_mark() {
  if (next_event() != token_event::value || !tokens_.current().is_integer() || tokens_.current().integer != 1)
    fail(kNotSixFields);
}

bool config_walker::next_record(record_head& head) {
  if (place_ == place::before_folder) find_folder();
  // Data left unread still goes through next_chunk, so the size and chunk checks hold for skipped
  // records too.
  std::span<const uint8_t> skipped;
  while (place_ == place::in_data) next_chunk(skipped);
  if (place_ == place::ended) return false;

  const token_event event = next_event();
  if (event == token_event::close) {
    place_ = place::ended;
    return false;
  }
  if (event != token_event::open) fail(kBadFolder);
  head.position = tokens_.position();
  present_mark();
  const token& name = field_value(u"FILENAME");
  if (!is_text(name) && name.kind() != payload_kind::utf16_text) {
    bad_field(u"FILENAME");
  }
  // `name` refers to the reader's current token, so it is copied before present_mark moves on.
  head.name = name_of(name);
  present_mark();
  head.created = integer_field(u"CREATION");
  present_mark();
  head.modified = integer_field(u"MODIFIED");
  present_mark();
  head.attributes = integer_field(u"ATTRIBUTES");
  present_mark();
  head.size = integer_field(u"DATASIZE");
  // Callers convert the size to an unsigned type to reserve memory, where a negative one would
  // become huge.
  if (head.size < 0) {
    bad_field(u"DATASIZE");
  }
  if (head.size > kMaxRecordSize) {
    throw dump_fault(u"Ошибка разбора выгрузки. Слишком большая запись папки Config.", tokens_.position(), u"Предел",
                     decimal_text(kMaxRecordSize));
  }
  present_mark();
  // The data: a list headed by 0.
  const token_event data = next_event();
  if (data == token_event::close) fail(kNotSixFields);
  if (data != token_event::open || next_event() != token_event::value || !tokens_.current().is_integer() ||
      tokens_.current().integer != 0) {
    bad_field(u"BINARYDATA");
  }
  size_ = head.size;
  gathered_ = 0;
  short_chunk_ = false;
  place_ = place::in_data;
  return true;
}

bool config_walker::next_chunk(std::span<const uint8_t>& chunk) {
  if (place_ != place::in_data) return false;
  const token_event event = next_event();
  if (event == token_event::close) {
    if (gathered_ != size_) {
      throw dump_fault(u"Ошибка разбора выгрузки. Размер записи папки Config не равен длине ее данных.",
                       tokens_.position(), u"Размер", decimal_text(size_));
    }
    // The record ends with its sixth field.
    if (next_event() != token_event::close) fail(kNotSixFields);
    place_ = place::between_records;
    return false;
  }
  const token& value = tokens_.current();
  // The close was handled above, so this is one more chunk after a short one. Data of 600 bytes
  // comes as 250, 250 and 100: the 100 sets short_chunk_, and only the close may follow.
  if (short_chunk_) bad_field(u"BINARYDATA");  // a short chunk that is not the last
  if (event == token_event::value && is_text(value)) {
    chunk = value.payload;
  } else if (event == token_event::value && value.type() == kOneByteChunkType) {
    // A single byte arrives as an integer token with no payload to point at, so it is kept in a
    // member that outlives the call. The next such chunk overwrites it.
    byte_chunk_ = static_cast<uint8_t>(value.integer);
    chunk = {&byte_chunk_, 1};
  } else {
    bad_field(u"BINARYDATA");
  }
  gathered_ += static_cast<int64_t>(chunk.size());
  short_chunk_ = chunk.size() < kFullChunk;
  // Checked before the chunk is handed out, so a caller gathering the data never holds more than
  // head.size bytes; too little data shows only at the close.
  if (gathered_ > size_) {
    throw dump_fault(u"Ошибка разбора выгрузки. Размер записи папки Config не равен длине ее данных.",
                     tokens_.position(), u"Размер", decimal_text(size_));
  }
  return true;
}

}  // namespace idscout
