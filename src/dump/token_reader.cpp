#include "dump/token_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dump/dump_defect.h"
#include "platform/text.h"

namespace idscout {

namespace {

std::u16string tag_text(uint8_t tag) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  return std::u16string(u"0x") + kDigits[tag >> 4] + kDigits[tag & 0xF];
}

}  // namespace

namespace {

// The window for a stream: kWindow, or for stored tokens no more than their
// bytes and one more, so that a fill asking past their end meets it at once.
size_t window_size(stream& file, int64_t offset, token_storage storage) {
  if (storage == token_storage::deflated) return token_reader::kWindow;
  const int64_t stored = std::max<int64_t>(0, file.size() - offset);
  return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(token_reader::kWindow), stored + 1));
}

}  // namespace

token_reader::token_reader(stream& file, int64_t offset, token_storage storage)
    : inflater_(file, offset, storage),
      window_(window_size(file, offset, storage)),
      tags_(storage == token_storage::deflated ? tag_set::dump : tag_set::any_known_type) {
}

void token_reader::fail(std::u16string_view text) const { throw dump_defect(std::u16string(text), position()); }

void token_reader::fail_with(std::u16string_view text, std::u16string_view detail_name, uint64_t detail) const {
  throw dump_defect(std::u16string(text), position(), std::u16string(detail_name), decimal_text(detail));
}

bool token_reader::fill(size_t count) {
  if (end_ - begin_ >= count) return true;
  if (begin_ > 0) {
    std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
    window_offset_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  // Inflated a step at a time, so that little is inflated (and read) past
  // the token that ends what the caller walks.
  while (end_ < count && !inflater_.finished()) {
    const size_t step = std::min(window_.size() - end_, std::max(count - end_, kFillStep));
    end_ += inflater_.read(window_.data() + end_, step);
  }
  return end_ >= count;
}

inline bool token_reader::decode_next() {
  begin_ += token_.size;
  token_.size = 0;
  for (;;) {
    size_t needed = 0;
    const decode_status status = decode_token({window_.data() + begin_, end_ - begin_}, token_, needed, tags_);
    // A token that adds nothing is a close alone.
    if (status == decode_status::complete && (token_.opens() || token_.has_value() || token_.tag == kTagClose))
      return true;
    if (!decode_rest(status, needed)) return false;
  }
}

bool token_reader::decode_rest(decode_status status, size_t needed) {
  switch (status) {
    case decode_status::complete:
    case decode_status::unknown_tag:
      break;
    case decode_status::bad_payload:
      fail(u"Ошибка разбора выгрузки. Неверное число в тексте.");
    case decode_status::incomplete:
      if (fill(needed)) return true;
      if (begin_ < end_) fail(u"Ошибка разбора выгрузки. Поток оборван внутри значения.");
      if (depth() > 0) fail_with(u"Ошибка разбора выгрузки. Поток закончился внутри списка.", u"Глубина", depth());
      return false;
  }
  throw dump_defect(u"Ошибка разбора выгрузки. Неизвестный тег.", position(), u"Тег", tag_text(window_[begin_]));
}

void token_reader::close_list() {
  if (depth_ == 0) fail(u"Ошибка разбора выгрузки. Закрытие списка на верхнем уровне.");
  --depth_;
}

void token_reader::check_separator() const {
  if (token_.separated() != (counts_[depth_] > 0))
    fail(u"Ошибка разбора выгрузки. Признак разделителя не соответствует списку.");
}

void token_reader::count_item() {
  if (counts_[depth_] == kMaxListItems) {
    fail_with(u"Ошибка разбора выгрузки. Слишком много элементов в списке.", u"Предел", kMaxListItems);
  }
  ++counts_[depth_];
}

void token_reader::open_list() {
  if (depth() == kMaxDepth) {
    fail_with(u"Ошибка разбора выгрузки. Превышена глубина вложенности списков.", u"Предел", kMaxDepth);
  }
  counts_[++depth_] = 0;
}

bool token_reader::next(token_event& event) {
  for (;;) {
    if (step_ == 3) {
      if (!decode_next()) return false;
      step_ = 0;
    }
    const int step = step_++;
    if (step == 0 && token_.closes()) {
      close_list();
      event = token_event::close;
      return true;
    }
    // A token that opens a list adds that list to the current one; otherwise
    // its value is the item it adds. Either way SEP tells whether the list
    // had items before.
    if (step == 1 && token_.opens()) {
      check_separator();
      count_item();
      open_list();
      event = token_event::open;
      return true;
    }
    if (step == 2 && token_.has_value()) {
      if (!token_.opens()) check_separator();
      count_item();
      event = token_event::value;
      return true;
    }
  }
}

void token_reader::skip_plain_tokens(size_t target) {
  const uint8_t* bytes = window_.data();
  size_t at = begin_ + token_.size;
  size_t depth = depth_;
  for (;;) {
    const size_t size = plain_token_size({bytes + at, end_ - at}, tags_);
    if (size == 0) break;
    const uint8_t tag = bytes[at];
    // Every check is made before anything changes, so that a token that
    // fails one is left whole to the full decoder, which reports it.
    size_t list = depth;  // the list the token adds to
    if ((tag & kTagClose) != 0) {
      if (list == 0 || list - 1 <= target) break;
      --list;
    }
    // It adds a list or its value to the current list; a value after an
    // open is the new list's first item.
    const bool opens = (tag & kTagOpen) != 0;
    const bool valued = (tag & kTagTypeMask) != 0;
    if (opens || valued) {
      if (((tag & kTagSeparator) != 0) != (counts_[list] > 0) || counts_[list] == kMaxListItems) break;
      if (opens && list == kMaxDepth) break;
      ++counts_[list];
      if (opens) counts_[++list] = valued ? 1 : 0;
    }
    depth = list;
    at += size;
  }
  depth_ = depth;
  begin_ = at;
  token_.size = 0;
}

void token_reader::skip_to(size_t target) {
  token_event event{};
  // The steps left of the token at hand, one by one; then whole tokens, as
  // many as can be passed by their tags and sizes alone at a time.
  while (step_ != 3 && depth() > target) next(event);
  while (depth() > target) {
    skip_plain_tokens(target);
    if (!decode_next()) return;  // not reached: the stream cannot end with lists open
    if (token_.closes()) {
      close_list();
      if (depth() <= target) {
        step_ = 1;  // what else the token does is the next event's
        return;
      }
    }
    if (token_.opens()) {
      check_separator();
      count_item();
      open_list();
    }
    if (token_.has_value()) {
      if (!token_.opens()) check_separator();
      count_item();
    }
  }
}

}  // namespace idscout
