#include "tree/parser.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text.h"

namespace idscout {
namespace {

// Parser modes; the number of a mode appears in the unfinished-value failure.
enum parse_mode : int {
  expect_value = 0,
  expect_delimiter = 1,
  in_quoted_string = 2,
  quote_in_string = 3,
  in_bare_value = 4,
};

// A tab, a line feed, a carriage return or a space: one comparison for the
// code units above the space, most of them.
bool is_blank(char16_t c) {
  constexpr uint64_t kBlanks =
      (uint64_t{1} << u'\t') | (uint64_t{1} << u'\n') | (uint64_t{1} << u'\r') | (uint64_t{1} << u' ');
  return c <= u' ' && ((kBlanks >> c) & 1) != 0;
}

// The first code unit from `p` on that is `a`, `b` or U+0000; `end` is the
// end of the text, where a U+0000 stands. Sixteen code units at a time while
// they lie before `end`, then eight.
[[gnu::always_inline]] inline char16_t* find_either(char16_t* p, [[maybe_unused]] const char16_t* end, char16_t a,
                                                    char16_t b) {
#if defined(__SSE2__)
  const __m128i wanted_a = _mm_set1_epi16(static_cast<int16_t>(a));
  const __m128i wanted_b = _mm_set1_epi16(static_cast<int16_t>(b));
  const __m128i zero = _mm_setzero_si128();
  // Two bits per code unit, set for those wanted.
  auto marks = [&](const char16_t* units) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, wanted_a), _mm_cmpeq_epi16(v, wanted_b)), _mm_cmpeq_epi16(v, zero));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  for (; end - p >= 16; p += 16) {
    const unsigned mask = marks(p) | (marks(p + 8) << 16);
    if (mask != 0) return p + (__builtin_ctz(mask) / 2);
  }
  if (end - p >= 8) {
    const unsigned mask = marks(p);
    if (mask != 0) return p + (__builtin_ctz(mask) / 2);
    p += 8;
  }
#endif
  while (*p != a && *p != b && *p != 0) ++p;
  return p;
}

// Texts the platform writes hold some tens of thousands of elements, and never
// an unknown value. A damaged or hostile one, inflated from a few kilobytes,
// could hold a billion, each costing a node of forty bytes and perhaps a
// failure: the elements are capped (kMaxBracketElements), and only this many
// unknown values are failures (later ones are kept all the same).
constexpr size_t kMaxUnknownFailures = 100;

// Values are 32-bit lengths: a text this long is refused like one with too
// many elements.
constexpr size_t kMaxTextLength = UINT32_MAX;

// The parse of one text, kept by the tree being built: values are views into
// it, and a quoted string with doubled quotes is undoubled where it stands.
// The text always ends in a U+0000 (that of the std::u16string that held it),
// which ends the reading as the first U+0000 in the text does.
class bracket_text_parser {
 public:
  bracket_text_parser(std::u16string text, std::u16string_view text_name, size_t max_elements, size_t built_levels)
      : text_name_(text_name),
        max_elements_(max_elements),
        built_levels_(built_levels),
        root_(std::make_unique<tree>(std::u16string_view(), nt_list)) {
    std::span<char16_t> kept = root_->keep_text(std::move(text));
    begin_ = kept.data();
    length_ = kept.size();
  }

  parsed_tree run();

 private:
  // Runs the parse: the tree, or null after the failure that ends it.
  std::unique_ptr<tree> parse();
  // Each of these returns false after adding the failure of a format error
  // that ends the parse. `p` is the character to read; each moves it past what it reads.
  // Reads the element at `p`, or the end of the text.
  bool read_element(char16_t*& p);
  // Reads the one character after a value: a blank, a comma, a closing brace
  // or the end of the text.
  bool read_delimiter(char16_t*& p);
  // As read_delimiter, the commonest delimiter, a comma, taken first.
  bool read_delimiter_after_value(char16_t*& p) {
    if (*p != u',') return read_delimiter(p);
    mode_ = expect_value;
    ++p;
    return true;
  }
  bool close_list(const char16_t* brace);

  void append(std::u16string_view value, tree_value_type type) {
    ++elements_;
    list_has_elements_ = true;
    if (depth_ < built_levels_) current_->append_child_view(value, type);
  }
  void open_list() {
    ++elements_;
    if (depth_ < built_levels_) current_ = current_->append_child_view({}, nt_list);
    ++depth_;
    list_has_elements_ = false;
  }
  void append_bare_value(std::u16string_view value);

  // Adds a failure with its (name, value) pairs and the text's name last.
  template <class... Pairs>
  void fail(std::u16string text, const Pairs&... pairs) {
    met_.add(std::move(text), pairs..., u"Путь", text_name_);
  }
  // The failures of the loop over the characters, kept out of its way.
  [[gnu::cold, gnu::noinline]] void fail_too_many(const char16_t* p) {
    fail(u"Ошибка формата потока. Слишком много значений.", u"Позиция", decimal_text(position(p) - 1));
  }
  [[gnu::cold, gnu::noinline]] void fail_bad_delimiter(char16_t c) {
    fail(u"Ошибка формата потока. Ошибочный символ в режиме ожидания разделителя.", u"Символ", std::u16string(1, c),
         u"Код символа", hex_text(c));
  }
  [[gnu::cold, gnu::noinline]] void fail_extra_brace(const char16_t* brace) {
    fail(u"Ошибка формата потока. Лишняя закрывающая скобка }.", u"Позиция", decimal_text(position(brace)));
  }
  // The one-based position of `c`.
  uint64_t position(const char16_t* c) const { return static_cast<uint64_t>(c - begin_) + 1; }

  std::u16string_view text_name_;
  failures met_;
  size_t max_elements_;
  size_t built_levels_;
  std::unique_ptr<tree> root_;
  char16_t* begin_ = nullptr;
  size_t length_ = 0;
  tree* current_ = root_.get();  // the innermost open list that is built
  size_t depth_ = 0;             // the lists open, built or not
  bool list_has_elements_ = false;  // the innermost open list has an element
  parse_mode mode_ = expect_value;
  size_t elements_ = 0;  // children appended so far, lists included
  size_t unknown_failures_ = 0;
  bool at_end_ = false;
};

parsed_tree bracket_text_parser::run() {
  std::unique_ptr<tree> root = parse();
  return {std::move(root), std::move(met_)};
}

std::unique_ptr<tree> bracket_text_parser::parse() {
  char16_t* p = begin_;
  if (length_ > kMaxTextLength) {
    fail(u"Ошибка формата потока. Слишком много значений.", u"Позиция", decimal_text(uint64_t{kMaxTextLength}));
    return nullptr;
  }
  while (!at_end_) {
    // Too many elements: the position is that of the last character read.
    if (elements_ > max_elements_) {
      fail_too_many(p);
      return nullptr;
    }
    if (mode_ == expect_value) {
      if (!read_element(p)) return nullptr;
    } else {
      while (is_blank(*p)) ++p;
      if (!read_delimiter(p)) return nullptr;
    }
  }
  // `p` is at the end of the text: its length, or its first U+0000.
  if (elements_ > max_elements_) {
    fail_too_many(p);
    return nullptr;
  }
  if (mode_ == expect_value || mode_ == in_quoted_string) {
    fail(u"Ошибка формата потока. Незавершенное значение", u"Режим разбора", hex_text(mode_));
    return nullptr;
  }
  if (depth_ != 0) {
    fail(u"Ошибка формата потока. Не хватает закрывающих скобок } в конце текста разбора.");
    return nullptr;
  }
  return std::move(root_);
}

bool bracket_text_parser::read_element(char16_t*& p) {
  while (is_blank(*p)) ++p;
  switch (*p) {
    case 0:
      at_end_ = true;
      return true;
    case u',':
      append({}, nt_empty);
      ++p;
      return true;
    case u'{':
      open_list();
      ++p;
      return true;
    case u'}':
      if (list_has_elements_) append({}, nt_empty);
      return close_list(p++);
    case u'"': {
      // The characters run up to a double quote that is not doubled; from the
      // first doubled one on, they move left over the dropped quotes.
      char16_t* start = ++p;
      char16_t* out = nullptr;
      while (true) {
        char16_t* run = p;
        p = find_either(p, begin_ + length_, u'"', 0);
        if (out != nullptr) out = std::copy(run, p, out);
        if (*p == 0) {
          mode_ = in_quoted_string;
          at_end_ = true;
          return true;
        }
        if (p[1] != u'"') break;
        if (out == nullptr) out = p;
        *out++ = u'"';
        p += 2;
      }
      append(std::u16string_view(start, (out != nullptr ? out : p) - start), nt_string);
      ++p;
      mode_ = quote_in_string;
      return read_delimiter_after_value(p);
    }
    default: {
      char16_t* start = p;
      p = find_either(p, begin_ + length_, u',', u'}');
      append_bare_value(std::u16string_view(start, p - start));
      mode_ = in_bare_value;
      return read_delimiter_after_value(p);
    }
  }
}

bool bracket_text_parser::read_delimiter(char16_t*& p) {
  const char16_t c = *p;
  if (c == 0) {
    at_end_ = true;
    return true;
  }
  if (is_blank(c)) {
    mode_ = expect_delimiter;
  } else if (c == u',') {
    mode_ = expect_value;
  } else if (c == u'}') {
    if (!close_list(p)) return false;
  } else {
    fail_bad_delimiter(c);
    return false;
  }
  ++p;
  return true;
}

// The closing brace at `brace` ends the current list.
bool bracket_text_parser::close_list(const char16_t* brace) {
  if (depth_ == 0) {
    fail_extra_brace(brace);
    return false;
  }
  if (depth_ <= built_levels_) current_ = current_->parent_node();
  --depth_;
  list_has_elements_ = true;  // the list just closed
  mode_ = expect_delimiter;
  return true;
}

// Appends an unquoted value; an unknown one is a failure and is kept.
void bracket_text_parser::append_bare_value(std::u16string_view value) {
  tree_value_type type = classify_value(value);
  if (type == nt_unknown && unknown_failures_ < kMaxUnknownFailures) {
    ++unknown_failures_;
    fail(u"Ошибка формата потока. Неизвестный тип значения.", u"Значение", value);
  }
  append(value, type);
}

}  // namespace

parsed_tree parse_bracket_text(std::u16string text, std::u16string_view text_name, size_t max_elements,
                               size_t built_levels) {
  return bracket_text_parser(std::move(text), text_name, max_elements, built_levels).run();
}

}  // namespace idscout
