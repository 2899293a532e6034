/*
 * Reads a folder's record list as a small state machine over the token reader's events.
 * next_record opens the list on its first call, finishes the data of the record at hand, then
 * reads the next head and stops inside its data list; next_chunk yields that data until the list
 * closes. place_ keeps the two in step, and every event passes through next_event, which holds the
 * folder to its end offset. Breaches of the layout are thrown as dump defects.
 */
#include "dump/folder_reader.h"

#include "dump/dump_defect.h"
#include "platform/text.h"

namespace idscout {

namespace {

// The length of every chunk of a folder record's data but the last.
constexpr size_t kFullChunk = 250;

bool is_integer_of(const token& t, int64_t value) { return t.is_integer() && t.integer == value; }

}  // namespace

std::u16string folder_defect_text(folder_defect defect, std::u16string_view folder) {
  // Each text is its words before the folder's name and after it.
  struct defect_words {
    std::u16string_view before;
    std::u16string_view after;
  };
  // Indexed by the value of folder_defect, so the entries must keep that enum's order and number.
  static constexpr defect_words kWords[] = {
      {u"Ошибка разбора выгрузки. Папка ", u" не является списком записей."},
      {u"Ошибка разбора выгрузки. Запись папки ", u" не из шести полей."},
      {u"Ошибка разбора выгрузки. Неверное значение поля записи папки ", u"."},
      {u"Ошибка разбора выгрузки. Слишком большая запись папки ", u"."},
      {u"Ошибка разбора выгрузки. Размер записи папки ", u" не равен длине ее данных."},
      {u"Ошибка разбора выгрузки. Папка ", u" не закончилась в допустимых пределах."},
  };
  const defect_words& words = kWords[static_cast<size_t>(defect)];
  std::u16string text(words.before);
  text += folder;
  text += words.after;
  return text;
}

folder_reader::folder_reader(token_reader& tokens, std::u16string folder, uint64_t must_end_by)
    : tokens_(tokens), folder_(std::move(folder)), must_end_by_(must_end_by) {}

void folder_reader::fail(folder_defect defect) const {
  throw dump_defect(folder_defect_text(defect, folder_), tokens_.position());
}

void folder_reader::fail_with(folder_defect defect, std::u16string_view name, std::u16string_view value) const {
  throw dump_defect(folder_defect_text(defect, folder_), tokens_.position(), name, value);
}

void folder_reader::bad_field(const char16_t* field) const { fail_with(folder_defect::bad_field, u"Поле", field); }

token_event folder_reader::next_event() {
  token_event event{};
  // The token reader throws by itself when the bytes end inside a list; false comes only when they
  // end with no list open.
  if (!tokens_.next(event))
    throw dump_defect(u"Ошибка разбора выгрузки. Поток закончился внутри списка.", tokens_.position());
  if (tokens_.position() > must_end_by_)
    fail_with(folder_defect::ends_too_late, u"Предел", decimal_text(must_end_by_));
  return event;
}

void folder_reader::open_record_list() {
  if (next_event() != token_event::open || next_event() != token_event::value || !is_integer_of(tokens_.current(), 0))
    fail(folder_defect::not_a_record_list);
  place_ = place::between_records;
}

const token& folder_reader::field_value(const char16_t* field) {
  const token_event event = next_event();
  // A close here means the record ran out of fields, which is reported as a wrong count; a list in
  // place of a value is a wrong kind.
  if (event == token_event::close) fail(folder_defect::not_six_fields);
  if (event != token_event::value) bad_field(field);
  return tokens_.current();
}

int64_t folder_reader::integer_field(const char16_t* field) {
  const token& value = field_value(field);
  if (!value.is_integer()) bad_field(field);
  return value.integer;
}

void folder_reader::present_mark() {
  if (next_event() != token_event::value || !is_integer_of(tokens_.current(), 1)) fail(folder_defect::not_six_fields);
}

bool folder_reader::next_record(record_head& head) {
  if (place_ == place::before_list) open_record_list();
  // Skipping goes through next_chunk, so data the caller left unread still has its size and chunk
  // lengths checked.
  std::span<const uint8_t> skipped;
  while (place_ == place::in_data) next_chunk(skipped);
  if (place_ == place::ended) return false;

  const token_event event = next_event();
  if (event == token_event::close) {
    place_ = place::ended;
    return false;
  }
  if (event != token_event::open) fail(folder_defect::not_a_record_list);
  read_head(head);
  open_data(head.size);
  return true;
}

void folder_reader::read_head(record_head& head) {
  // Taken before the first mark is read; one token can give both the open event and that mark, as
  // 0xC2 opens a list and holds the integer 1.
  head.position = tokens_.position();
  present_mark();
  const token& name = field_value(u"FILENAME");
  if (name.kind() != payload_kind::bytes && name.kind() != payload_kind::utf16_text) bad_field(u"FILENAME");
  // Copied out now, since reading the next mark overwrites the current token.
  head.name = text_of(name);
  present_mark();
  head.created = integer_field(u"CREATION");
  present_mark();
  head.modified = integer_field(u"MODIFIED");
  present_mark();
  head.attributes = integer_field(u"ATTRIBUTES");
  present_mark();
  head.size = integer_field(u"DATASIZE");
  // Both limits are tested before the data is opened, so no chunk of an oversized record is
  // yielded; exactly 268,435,456 bytes still passes.
  if (head.size < 0) bad_field(u"DATASIZE");
  if (head.size > kMaxRecordSize) fail_with(folder_defect::record_too_large, u"Предел", decimal_text(kMaxRecordSize));
}

void folder_reader::open_data(int64_t size) {
  present_mark();
  // The data: a list headed by 0.
  const token_event data = next_event();
  if (data == token_event::close) fail(folder_defect::not_six_fields);
  if (data != token_event::open || next_event() != token_event::value || !is_integer_of(tokens_.current(), 0))
    bad_field(u"BINARYDATA");
  size_ = size;
  gathered_ = 0;
  short_chunk_ = false;
  place_ = place::in_data;
}

bool folder_reader::next_chunk(std::span<const uint8_t>& chunk) {
  if (place_ != place::in_data) return false;
  const token_event event = next_event();
  if (event == token_event::close) {
    // Too little data shows only here; too much is caught below, at the chunk that goes over.
    if (gathered_ != size_) fail_with(folder_defect::size_not_data, u"Размер", decimal_text(size_));
    // The record ends with its sixth field.
    if (next_event() != token_event::close) fail(folder_defect::not_six_fields);
    place_ = place::between_records;
    return false;
  }
  const token& value = tokens_.current();
  if (short_chunk_) bad_field(u"BINARYDATA");  // a short chunk that is not the last
  if (event == token_event::value && value.kind() == payload_kind::bytes) {
    chunk = value.payload;
  } else if (event == token_event::value && value.type() == kOneByteChunkType) {
    // Kept in a member so that the span handed out outlives this call; type 11 holds 0 to 255, so
    // the cast loses nothing.
    byte_chunk_ = static_cast<uint8_t>(value.integer);
    chunk = {&byte_chunk_, 1};
  } else {
    bad_field(u"BINARYDATA");
  }
  gathered_ += static_cast<int64_t>(chunk.size());
  // With 600 bytes the chunks are 250, 250 and 100: the last sets the flag, and anything but a
  // close is then a defect.
  short_chunk_ = chunk.size() < kFullChunk;
  if (gathered_ > size_) fail_with(folder_defect::size_not_data, u"Размер", decimal_text(size_));
  return true;
}

}  // namespace idscout
