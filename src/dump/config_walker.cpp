#include "dump/config_walker.h"

#include "dump/dump_defect.h"
#include "platform/text.h"

namespace idscout {

config_walker::config_walker(stream& file, int64_t offset) : tokens_(file, offset) {}

config_walker::~config_walker() = default;

void config_walker::fail(const char16_t* text) const { throw dump_defect(text, tokens_.position()); }

void config_walker::pass_over_item() {
  token_event event{};
  while (tokens_.depth() > 0 && tokens_.next(event)) {
    if (tokens_.position() > kMaxFolderStart) break;
  }
}

bool config_walker::find_folder() {
  token_event event{};
  for (;;) {
    if (tokens_.position() > kMaxFolderStart) {
      throw dump_defect(u"Ошибка разбора выгрузки. Папка Config не начинается в допустимых пределах.",
                        tokens_.position(), u"Предел", decimal_text(kMaxFolderStart));
    }
    if (!tokens_.next(event)) return false;
    // Each top-level item is a list headed by its name; the stream does not
    // end inside one without a defect.
    if (event != token_event::open || !tokens_.next(event) || event != token_event::value ||
        tokens_.current().kind() != payload_kind::bytes) {
      fail(u"Ошибка разбора выгрузки. Элемент верхнего уровня не является списком с именем.");
    }
    if (is_text_of(tokens_.current(), "Folder") && tokens_.next(event) && event == token_event::value &&
        is_text_of(tokens_.current(), "Config")) {
      return true;
    }
    pass_over_item();
  }
}

bool config_walker::next_record(record_head& head) {
  if (folder_ == nullptr) {
    if (missing_) return false;
    if (!find_folder()) {
      missing_ = true;
      return false;
    }
    folder_ = std::make_unique<folder_reader>(tokens_, u"Config", kMaxFolderEnd);
  }
  return folder_->next_record(head);
}

bool config_walker::next_chunk(std::span<const uint8_t>& chunk) {
  return folder_ != nullptr && folder_->next_chunk(chunk);
}

}  // namespace idscout
