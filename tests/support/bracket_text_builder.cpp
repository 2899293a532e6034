/*
 * Writes a tree as bracket text and, separately, makes up large bracket texts from a seed. The
 * writer walks the tree with a stack holding the next node at each level. The generator keeps a
 * stack of element counts instead: it opens lists, closes them or adds values at random until the
 * text is long enough, then closes whatever is still open. In both, the stack changes together
 * with the braces, and a separator goes before an element rather than after it, so none trails at
 * the end of a list.
 */
#include "support/bracket_text_builder.h"

#include <random>
#include <string_view>
#include <vector>

namespace idscout::testing {

std::u16string write_bracket_text(const tree& root, bracket_lines lines) {
  const bool line_breaks = lines == bracket_lines::broken;
  const std::u16string_view separator = line_breaks ? u",\r\n" : u",";
  std::u16string out;
  // For each list being written, the next of its children to write.
  std::vector<const tree*> pending{root.first_child()};
  while (!pending.empty()) {
    const tree* node = pending.back();
    if (node == nullptr) {
      pending.pop_back();
      // The bottom level holds the children of the root, which has no braces of its own, so
      // running out of it writes nothing.
      if (!pending.empty()) out += u'}';
      continue;
    }
    // Step on before the node is written: a list pushes its own level, and the walk must resume
    // here at the list's next sibling.
    pending.back() = node->next_sibling();
    if (node->prev_sibling() != nullptr) out += separator;
    switch (node->value_type()) {
      case nt_list:
        out += line_breaks ? u"{\r\n" : u"{";
        pending.push_back(node->first_child());
        break;
      case nt_string:
        out += u'"';
        for (char16_t c : node->value_text()) {
          out += c;
          if (c == u'"') out += c;
        }
        out += u'"';
        break;
      default:
        out += node->value_text();
        break;
    }
  }
  return out;
}

namespace {

class metadata_text_generator {
 public:
  explicit metadata_text_generator(uint32_t seed) : random_(seed) {}

  std::u16string generate(size_t min_size) {
    // The spare room takes the overshoot of the last value, at most some 3200 units for a base64
    // block, and the closing braces.
    out_.reserve(min_size + 8192);
    open_list();
    while (out_.size() < min_size) step();
    while (!open_.empty()) close_list();
    return std::move(out_);
  }

 private:
  int percent() { return static_cast<int>(random_() % 100); }
  // Plain remainders of the generator's output, because the standard fixes the sequence of mt19937
  // but not the results of its distributions. The order of draws shapes the text, so one more draw
  // changes everything after it for a given seed.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  void step() {
    size_t depth = open_.size();
    int open_chance = depth < 4 ? 40 : depth < 12 ? 22 : depth < 48 ? 9 : 0;
    // The outermost list is not closed here, so open_ stays non-empty for the back() calls. At
    // depth 3 in a list with elements the odds are 40 to open, 14 to close and 46 for a value;
    // from depth 48 nothing opens, which caps the nesting.
    int close_chance = open_.back() == 0 || depth == 1 ? 0 : depth < 12 ? 14 : 30;
    // Now and then a long chain of single-element lists, as nested forms have.
    if (depth < 8 && below(2000) == 0) {
      for (int i = 0; i < 40; ++i) open_list();
      return;
    }
    int roll = percent();
    if (roll < open_chance) {
      open_list();
    } else if (roll < open_chance + close_chance) {
      close_list();
    } else {
      begin_element();
      write_value();
    }
  }

  void begin_element() {
    // A line break follows the comma only after a list: {1,{2},3} gets one before the 3.
    if (open_.back() > 0) out_ += last_was_list_ ? u",\r\n" : u",";
    ++open_.back();
    last_was_list_ = false;
  }

  void open_list() {
    if (!open_.empty()) begin_element();
    out_ += u"{";
    if (percent() < 30) out_ += u"\r\n";
    open_.push_back(0);
  }

  void close_list() {
    out_ += u'}';
    open_.pop_back();
    last_was_list_ = true;
  }

  void write_value() {
    if (below(200) == 0) {
      write_base64();
      return;
    }
    int roll = percent();
    if (roll < 32) {
      write_guid();
    } else if (roll < 60) {
      write_number();
    } else if (roll < 78) {
      write_string();
    } else if (roll < 83) {
      out_ += below(2) ? u"-0.25e-3" : u"1.5";
    } else if (roll < 87) {
      write_link();
    } else if (roll < 92) {
      // an empty element
    } else {
      out_ += below(2) ? u"\"ru\"" : u"\"\"";
    }
  }

  void write_hex(int count) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int i = 0; i < count; ++i) out_ += kHex[below(16)];
  }

  void write_guid() {
    write_hex(8);
    for (int group : {4, 4, 4}) {
      out_ += u'-';
      write_hex(group);
    }
    out_ += u'-';
    write_hex(12);
  }

  void write_number() {
    int roll = percent();
    // The cast comes before the minus sign, since negating an unsigned 5 would give 4294967291.
    int64_t value = roll < 40 ? below(3) : roll < 90 ? below(100000) : -static_cast<int64_t>(below(1000));
    std::string digits = std::to_string(value);
    out_.append(digits.begin(), digits.end());
  }

  void write_string() {
    static constexpr std::u16string_view kWords[] = {
        u"Справочник", u"Номенклатура", u"Контрагенты", u"Документ", u"Реализация", u"товаров",
        u"услуг",      u"Организация",  u"Сумма",       u"Дата",     u"Основной",   u"Склад"};
    out_ += u'"';
    int words = 1 + static_cast<int>(below(5));
    for (int i = 0; i < words; ++i) {
      if (i > 0) out_ += u' ';
      bool quoted = percent() < 15;
      if (quoted) out_ += u"\"\"";
      out_ += kWords[below(std::size(kWords))];
      if (quoted) out_ += u"\"\"";
    }
    out_ += u'"';
  }

  void write_link() {
    std::string digits = std::to_string(below(1000));
    out_.append(digits.begin(), digits.end());
    out_ += u':';
    write_hex(32);
  }

  void write_base64() {
    static constexpr std::u16string_view kAlphabet =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The block brings its own braces and is counted as one value, so open_ is left alone.
    out_ += u"{#base64:";
    size_t count = 100 + below(3000);
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && i % 76 == 0) out_ += u"\r\n";
      out_ += kAlphabet[below(kAlphabet.size())];
    }
    out_ += u"==}";
  }

  std::mt19937 random_;
  std::u16string out_;
  std::vector<int> open_;  // elements written so far in each open list
  bool last_was_list_ = false;
};

}  // namespace

std::u16string generate_metadata_text(size_t min_size, uint32_t seed) {
  return metadata_text_generator(seed).generate(min_size);
}

}  // namespace idscout::testing
