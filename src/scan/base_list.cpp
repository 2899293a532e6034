#include "scan/base_list.h"

#include <array>
#include <string_view>

#include "platform/text.h"

namespace idscout::scan {

namespace {

// At most this many problems are kept for one list; one more report says that
// the rest were left out, so a hostile list cannot flood the output.
constexpr size_t kMaxProblems = 100;

bool is_blank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\f' || ch == u'\v'; }

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char16_t ascii_lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch; }

bool equal_ascii_ignore_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool contains_ascii_ignore_case(std::u16string_view text, std::u16string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equal_ascii_ignore_case(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// A key whose value is a credential: never kept, never reported.
bool is_secret_key(std::u16string_view key) {
  return contains_ascii_ignore_case(key, u"pwd") || contains_ascii_ignore_case(key, u"psw") ||
         contains_ascii_ignore_case(key, u"pass");
}

// Keys the platform's client writes into its list, besides Connect.
constexpr std::array<std::u16string_view, 20> kKnownKeys{
    u"ID",         u"OrderInList", u"Folder",     u"OrderInTree",          u"External",
    u"App",        u"WA",          u"Version",    u"ClientConnectionSpeed", u"DefaultApp",
    u"AppArch",    u"Usr",         u"UseProxy",   u"DefaultVersion",        u"AdditionalParameters",
    u"ProxyHost",  u"ProxyPort",   u"ProxyUser",  u"DisableLocalSpeechToText", u"WSA"};

bool is_known_key(std::u16string_view key) {
  for (std::u16string_view known : kKnownKeys) {
    if (equal_ascii_ignore_case(key, known)) return true;
  }
  return false;
}

report line_report(MessageKind kind, std::u16string text, size_t line) {
  return report{kind, std::move(text), {{u"Строка", decimal_text(static_cast<uint64_t>(line))}}};
}

// The text of the list: the byte-order mark chooses UTF-16 or UTF-8, no mark
// means UTF-8. Bytes that do not decode are reported.
std::u16string decode_list(std::span<const uint8_t> bytes, std::vector<report>& problems) {
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    bool little_endian = bytes[0] == 0xFF;
    size_t count = (bytes.size() - 2) & ~size_t{1};
    if (bytes.size() % 2 != 0) {
      problems.push_back({Warning, u"Список баз в UTF-16 обрывается посреди символа", {}});
    }
    return little_endian ? utf16le_to_utf16(bytes.data() + 2, count) : utf16be_to_utf16(bytes.data() + 2, count);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string text = utf8_to_utf16(raw);
  if (utf16_to_utf8(text) != raw) {
    problems.push_back({Warning, u"Список баз содержит байты, не составляющие текст UTF-8", {}});
  }
  return text;
}

// One field of a connection string, Key=Value or Key="Value" with "" for a quote.
struct connection_field {
  std::u16string_view key;
  std::u16string value;
};

// Splits a connection string into its fields; returns false when its quoting
// or shape is odd (the fields read up to there, and the rest as well as it
// goes, are kept).
bool split_connection(std::u16string_view text, std::vector<connection_field>& fields) {
  bool well_formed = true;
  size_t i = 0;
  while (i < text.size()) {
    size_t equals = text.find(u'=', i);
    size_t semicolon = text.find(u';', i);
    if (equals == std::u16string_view::npos || (semicolon != std::u16string_view::npos && semicolon < equals)) {
      if (!trimmed(text.substr(i, semicolon == std::u16string_view::npos ? text.npos : semicolon - i)).empty()) {
        well_formed = false;
      }
      if (semicolon == std::u16string_view::npos) break;
      i = semicolon + 1;
      continue;
    }
    connection_field field{trimmed(text.substr(i, equals - i)), {}};
    i = equals + 1;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == u'"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == u'"') {
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            field.value += u'"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        field.value += text[i++];
      }
      if (!closed) well_formed = false;
      size_t end = text.find(u';', i);
      if (!trimmed(text.substr(i, end == text.npos ? text.npos : end - i)).empty()) well_formed = false;
      i = end == text.npos ? text.size() : end + 1;
    } else {
      size_t end = text.find(u';', i);
      field.value = trimmed(text.substr(i, end == text.npos ? text.npos : end - i));
      if (field.value.find(u'"') != std::u16string::npos) well_formed = false;
      i = end == text.npos ? text.size() : end + 1;
    }
    fields.push_back(std::move(field));
  }
  return well_formed;
}

// Fills the base's connection from a Connect value met on `line`; adds its
// problems to `problems`.
void read_connection(std::u16string_view value, size_t line, list_base& base, std::vector<report>& problems) {
  std::vector<connection_field> fields;
  if (!split_connection(value, fields)) {
    problems.push_back(line_report(Warning, u"Строка соединения списка баз с неправильными кавычками", line));
  }
  for (const connection_field& field : fields) {
    if (equal_ascii_ignore_case(field.key, u"File")) {
      base.connection = connection_kind::file;
      base.folder = field.value;
      return;
    }
  }
  for (const connection_field& field : fields) {
    if (equal_ascii_ignore_case(field.key, u"Srvr")) {
      base.connection = connection_kind::server;
      base.cluster = field.value;
      for (const connection_field& other : fields) {
        if (equal_ascii_ignore_case(other.key, u"Ref")) base.reference = other.value;
      }
      return;
    }
    if (equal_ascii_ignore_case(field.key, u"ws")) {
      base.connection = connection_kind::web;
      return;
    }
  }
  problems.push_back(line_report(Warning, u"Строка соединения списка баз не называет ни File, ни Srvr, ни ws", line));
}

// The section being read: a base once a Connect line is met, else a group.
struct section {
  list_base base;
  bool has_connection = false;
};

class list_reader {
 public:
  explicit list_reader(std::span<const uint8_t> bytes) {
    std::vector<report> decoding;
    text_ = decode_list(bytes, decoding);
    for (report& problem : decoding) add(list_.problems, std::move(problem));
  }

  base_list read() {
    std::u16string_view rest = text_;
    size_t number = 0;
    while (!rest.empty()) {
      size_t end = rest.find(u'\n');
      std::u16string_view line = rest.substr(0, end);
      rest = end == rest.npos ? std::u16string_view() : rest.substr(end + 1);
      read_line(trimmed(line), ++number);
    }
    close_section();
    if (dropped_ > 0) {
      list_.problems.push_back({Warning, u"Прочие ошибки списка баз не показаны",
                                {{u"Количество", decimal_text(static_cast<uint64_t>(dropped_))}}});
    }
    return std::move(list_);
  }

 private:
  void add(std::vector<report>& to, report problem) {
    if (kept_ >= kMaxProblems) {
      ++dropped_;
      return;
    }
    ++kept_;
    to.push_back(std::move(problem));
  }

  std::vector<report>& problems_here() {
    return current_ ? current_->base.problems : list_.problems;
  }

  void close_section() {
    if (!current_) return;
    if (current_->has_connection) {
      list_.bases.push_back(std::move(current_->base));
    } else {
      for (report& problem : current_->base.problems) list_.problems.push_back(std::move(problem));
    }
    current_.reset();
  }

  void read_line(std::u16string_view line, size_t number) {
    if (line.empty() || line.front() == u';' || line.front() == u'#') return;
    if (line.front() == u'[') {
      close_section();
      current_.emplace();
      size_t close = line.rfind(u']');
      if (close == line.npos) {
        add(problems_here(), line_report(Warning, u"Имя раздела списка баз без закрывающей скобки", number));
        close = line.size();
      }
      current_->base.name = line.substr(1, close - 1);
      return;
    }
    size_t equals = line.find(u'=');
    if (equals == line.npos) {
      add(problems_here(), line_report(Warning, u"Строка списка баз без знака =", number));
      return;
    }
    std::u16string_view key = trimmed(line.substr(0, equals));
    std::u16string_view value = trimmed(line.substr(equals + 1));
    if (!current_) {
      add(problems_here(), line_report(Warning, u"Строка списка баз вне раздела", number));
      return;
    }
    if (equal_ascii_ignore_case(key, u"Connect")) {
      if (current_->has_connection) {
        add(problems_here(), line_report(Warning, u"Повторная строка соединения в разделе списка баз", number));
        return;
      }
      current_->has_connection = true;
      std::vector<report> found;
      read_connection(value, number, current_->base, found);
      for (report& problem : found) add(problems_here(), std::move(problem));
      return;
    }
    if (is_secret_key(key) || is_known_key(key)) return;
    add(problems_here(),
        report{Info, u"Неизвестный ключ в списке баз",
               {{u"Ключ", std::u16string(key)}, {u"Строка", decimal_text(static_cast<uint64_t>(number))}}});
  }

  std::u16string text_;
  base_list list_;
  std::optional<section> current_;
  size_t kept_ = 0;
  size_t dropped_ = 0;
};

}  // namespace

base_list read_base_list(std::span<const uint8_t> bytes) { return list_reader(bytes).read(); }

std::u16string file_base_database(std::u16string_view folder, char16_t separator) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += separator;
  path += u"1Cv8.1CD";
  return path;
}

}  // namespace idscout::scan
