#include "tree/parser.h"

#include <string>

#include "database/common.h"
#include "messages/message_registrator.h"
#include "platform/text.h"

namespace idscout {
namespace {

// Parser modes; the number of a mode appears in the unfinished-value report.
enum parse_mode : int {
  expect_value = 0,
  expect_delimiter = 1,
  in_quoted_string = 2,
  quote_in_string = 3,
  in_bare_value = 4,
};

bool is_blank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// Texts the platform writes hold some tens of thousands of elements, and never
// an unknown value. A damaged or hostile one, inflated from a few kilobytes,
// could hold a billion, each costing a node of about a hundred bytes and
// perhaps a report: the elements are capped (kMaxBracketElements), and only
// this many unknown values are reported (later ones are kept all the same).
constexpr size_t kMaxUnknownReports = 100;

// The parse of one text: the tree built so far and the reading state.
class bracket_text_parser {
 public:
  bracket_text_parser(std::u16string_view text, std::u16string_view path, size_t max_elements)
      : text_(text),
        path_(path),
        max_elements_(max_elements),
        root_(std::make_unique<tree>(std::u16string(), nt_list, nullptr)) {}

  std::unique_ptr<tree> run();

 private:
  // Each returns false after reporting a format error that ends the parse.
  bool on_expect_value(size_t& pos);
  bool on_delimiter(size_t pos);
  bool close_list(size_t pos);

  // Appends a child to the current node and counts it; returns the child.
  tree* append(std::u16string value, tree_value_type type);
  void append_bare_value(size_t end);
  void read_bare_value(size_t& pos);
  void read_quoted_run(size_t& pos);

  void report(const std::u16string& text, std::u16string_view name1, std::u16string_view value1) const {
    if (active_registrator != nullptr) active_registrator->AddError(text, name1, value1, u"Путь", path_);
  }

  std::u16string_view text_;
  std::u16string_view path_;
  size_t max_elements_;
  std::unique_ptr<tree> root_;
  tree* current_ = root_.get();
  parse_mode mode_ = expect_value;
  std::u16string buffer_;     // the quoted string being read, quotes undoubled
  size_t value_start_ = 0;    // where the unquoted value being read begins
  size_t elements_ = 0;       // children appended so far, lists included
  size_t unknown_reports_ = 0;
};

// The first U+0000 ends the text as surely as its length does.
bool at_end(std::u16string_view text, size_t pos) { return pos >= text.size() || text[pos] == 0; }

std::unique_ptr<tree> bracket_text_parser::run() {
  size_t pos = 0;
  for (; !at_end(text_, pos); ++pos) {
    if (elements_ > max_elements_) break;
    const char16_t c = text_[pos];
    switch (mode_) {
      case expect_value:
        if (!on_expect_value(pos)) return nullptr;
        break;
      case expect_delimiter:
        if (!on_delimiter(pos)) return nullptr;
        break;
      case in_quoted_string:
        if (c == u'"') {
          mode_ = quote_in_string;
        } else {
          read_quoted_run(pos);
        }
        break;
      case quote_in_string:
        if (c == u'"') {
          buffer_ += u'"';
          mode_ = in_quoted_string;
        } else {
          append(buffer_, nt_string);
          if (!on_delimiter(pos)) return nullptr;
        }
        break;
      case in_bare_value:
        if (c == u',' || c == u'}') {
          append_bare_value(pos);
          mode_ = expect_value;
          if (c == u'}' && !close_list(pos)) return nullptr;
        } else {
          read_bare_value(pos);
        }
        break;
    }
  }

  if (elements_ <= max_elements_) {
    switch (mode_) {
      case in_bare_value:
        append_bare_value(pos);
        break;
      case quote_in_string:
        append(buffer_, nt_string);
        break;
      case expect_delimiter:
        break;
      case expect_value:
      case in_quoted_string:
        report(u"Ошибка формата потока. Незавершенное значение", u"Режим разбора", hex_text(mode_));
        return nullptr;
    }
  }
  // Too many elements: the position is that of the last character read.
  if (elements_ > max_elements_) {
    report(u"Ошибка формата потока. Слишком много значений.", u"Позиция", decimal_text(uint64_t{pos}));
    return nullptr;
  }
  if (current_ != root_.get()) {
    if (active_registrator != nullptr) {
      active_registrator->AddError(u"Ошибка формата потока. Не хватает закрывающих скобок } в конце текста разбора.",
                                   u"Путь", path_);
    }
    return nullptr;
  }
  return std::move(root_);
}

bool bracket_text_parser::on_expect_value(size_t& pos) {
  const char16_t c = text_[pos];
  if (is_blank(c)) return true;
  switch (c) {
    case u'"':
      buffer_.clear();
      mode_ = in_quoted_string;
      return true;
    case u',':
      append(std::u16string(), nt_empty);
      return true;
    case u'{':
      current_ = append(std::u16string(), nt_list);
      return true;
    case u'}':
      if (current_->child_count() > 0) append(std::u16string(), nt_empty);
      return close_list(pos);
    default:
      value_start_ = pos;
      mode_ = in_bare_value;
      read_bare_value(pos);
      return true;
  }
}

bool bracket_text_parser::on_delimiter(size_t pos) {
  const char16_t c = text_[pos];
  if (is_blank(c)) {
    mode_ = expect_delimiter;
    return true;
  }
  if (c == u',') {
    mode_ = expect_value;
    return true;
  }
  if (c == u'}') return close_list(pos);
  if (active_registrator != nullptr) {
    active_registrator->AddError(u"Ошибка формата потока. Ошибочный символ в режиме ожидания разделителя.",
                                 u"Символ", std::u16string(1, c), u"Код символа", hex_text(c), u"Путь", path_);
  }
  return false;
}

// The closing brace at `pos` ends the current list.
bool bracket_text_parser::close_list(size_t pos) {
  tree* parent = current_->parent_node();
  if (parent == nullptr) {
    report(u"Ошибка формата потока. Лишняя закрывающая скобка }.", u"Позиция", decimal_text(uint64_t{pos} + 1));
    return false;
  }
  current_ = parent;
  mode_ = expect_delimiter;
  return true;
}

// Appends the unquoted value that runs from value_start_ up to `end`; an
// unknown one is reported and kept.
tree* bracket_text_parser::append(std::u16string value, tree_value_type type) {
  ++elements_;
  return current_->append_child(std::move(value), type);
}

void bracket_text_parser::append_bare_value(size_t end) {
  std::u16string value(text_.substr(value_start_, end - value_start_));
  tree_value_type type = classify_value(value);
  if (type == nt_unknown && unknown_reports_ < kMaxUnknownReports) {
    ++unknown_reports_;
    report(u"Ошибка формата потока. Неизвестный тип значения.", u"Значение", value);
  }
  append(std::move(value), type);
}

// Moves `pos` to the last character of the unquoted value before the next
// comma, closing brace or end of text; the value is taken as a range later.
void bracket_text_parser::read_bare_value(size_t& pos) {
  size_t next = pos + 1;
  while (!at_end(text_, next) && text_[next] != u',' && text_[next] != u'}') ++next;
  pos = next - 1;
}

// Adds the run of characters before the next double quote or end of text to
// the buffer and moves `pos` to its last character.
void bracket_text_parser::read_quoted_run(size_t& pos) {
  size_t next = pos + 1;
  while (!at_end(text_, next) && text_[next] != u'"') ++next;
  buffer_.append(text_.substr(pos, next - pos));
  pos = next - 1;
}

}  // namespace

std::unique_ptr<tree> parse_bracket_text(std::u16string_view text, std::u16string_view path, size_t max_elements) {
  return bracket_text_parser(text, path, max_elements).run();
}

}  // namespace idscout
