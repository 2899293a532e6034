#include "server/server_address.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace idscout {

const char16_t kAmbiguousPasswordReason[] =
    u"Адрес читается неоднозначно: в нём есть пароль, которого клиентская библиотека PostgreSQL паролем не считает; "
    u"адрес не использован";

namespace {

char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// `prefix` has to be in lower case already, since only `text` is folded.
bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The character at `at` of a URI's text, a %XX escape decoded; `length` is
// how many characters of the text it takes.
char uri_char(std::string_view text, size_t at, size_t& length) {
  if (text[at] == '%' && at + 2 < text.size() && hex_digit(text[at + 1]) >= 0 && hex_digit(text[at + 2]) >= 0) {
    length = 3;
    return static_cast<char>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2]));
  }
  length = 1;
  return text[at];
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    out += uri_char(text, i, length);
    i += length;
  }
  return out;
}

// True when `word` (lower case) begins at `at`, any letter case, each
// character plain or percent-encoded; `end` is where it ends.
bool word_at(std::string_view text, size_t at, std::string_view word, size_t& end) {
  size_t i = at;
  for (char wanted : word) {
    if (i >= text.size()) return false;
    size_t length = 0;
    if (ascii_lower(uri_char(text, i, length)) != wanted) return false;
    i += length;
  }
  end = i;
  return true;
}

// Where the first password-like word of `text` begins; npos when none.
size_t password_word(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kWords = {"password", "passwd", "pwd"};
  for (size_t at = 0; at < text.size(); ++at) {
    for (std::string_view word : kWords) {
      size_t end = 0;
      if (word_at(text, at, word, end)) return at;
    }
  }
  return std::string_view::npos;
}

bool is_sqlstate(std::string_view text) {
  return text.size() == 5 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
         });
}

// A stretch of an address that carries a password: [begin, end) is cut out
// of the text shown, `value` the password as the client library takes it.
struct password_piece {
  size_t begin = 0;
  size_t end = 0;
  std::string value;
};

// The end of a keyword=value string's value that begins at `at`, and the
// value as the client library reads it: a quoted value ends after its
// closing quote, a bare one at a blank; a backslash escapes what follows.
size_t value_end(std::string_view text, size_t at, std::string& value) {
  const bool quoted = at < text.size() && text[at] == '\'';
  size_t i = quoted ? at + 1 : at;
  while (i < text.size()) {
    if (quoted ? text[i] == '\'' : is_blank(text[i])) return quoted ? i + 1 : i;
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
    ++i;
  }
  return text.size();
}

std::optional<size_t> uri_scheme_end(std::string_view address) {
  for (std::string_view scheme : {std::string_view("postgresql://"), std::string_view("postgres://")}) {
    if (starts_with_ignore_case(address, scheme)) return scheme.size();
  }
  return std::nullopt;
}

// The pieces of a URI: the user info's password, the query's password
// parameters (each with the '&' after it, or the last with the one before).
std::vector<password_piece> uri_pieces(std::string_view uri, size_t scheme_end) {
  std::vector<password_piece> pieces;
  const size_t at = uri.rfind('@');
  size_t query_from = scheme_end;
  if (at != std::string_view::npos && at >= scheme_end) {
    const size_t colon = uri.find(':', scheme_end);
    if (colon < at) pieces.push_back({colon, at, percent_decoded(uri.substr(colon + 1, at - colon - 1))});
    query_from = at;
  }
  const size_t query = uri.find('?', query_from);
  if (query == std::string_view::npos) return pieces;
  size_t start = query + 1;
  while (start <= uri.size()) {
    const size_t amp = std::min(uri.find('&', start), uri.size());
    const std::string_view parameter = uri.substr(start, amp - start);
    const size_t equals = parameter.find('=');
    std::string name = percent_decoded(parameter.substr(0, equals));
    while (!name.empty() && is_blank(name.back())) name.pop_back();
    while (!name.empty() && is_blank(name.front())) name.erase(name.begin());
    if (equals != std::string_view::npos && starts_with_ignore_case(name, "password") && name.size() == 8) {
      const std::string value = percent_decoded(parameter.substr(equals + 1));
      if (amp < uri.size()) {
        pieces.push_back({start, amp + 1, value});
      } else {
        pieces.push_back({start - 1, amp, value});
      }
    }
    start = amp + 1;
  }
  return pieces;
}

// The pieces of a keyword=value string, read as the client library reads
// one (a keyword is what comes before blanks or '='), the keyword compared in
// any case; the reading stops where the text stops being such a string, and
// `whole` tells whether it read all of it, every keyword named.
std::vector<password_piece> keyword_pieces(std::string_view text, bool& whole) {
  std::vector<password_piece> pieces;
  whole = false;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    const size_t keyword_begin = i;
    while (i < text.size() && !is_blank(text[i]) && text[i] != '=') ++i;
    const std::string_view keyword = text.substr(keyword_begin, i - keyword_begin);
    while (i < text.size() && is_blank(text[i])) ++i;
    if (keyword.empty() || i == text.size() || text[i] != '=') return pieces;
    ++i;
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string value;
    const size_t end = value_end(text, i, value);
    size_t cut_end = end;
    while (cut_end < text.size() && is_blank(text[cut_end])) ++cut_end;
    if (keyword.size() == 8 && starts_with_ignore_case(keyword, "password")) {
      pieces.push_back({keyword_begin, cut_end, std::move(value)});
    }
    i = end;
  }
  whole = true;
  return pieces;
}

// The pieces of `address`; `whole` false when it is a keyword=value string
// that does not read as one to its end, whose pieces are then no safe guide
// to what to cut.
std::vector<password_piece> password_pieces(std::string_view address, bool& whole) {
  whole = true;
  if (std::optional<size_t> scheme_end = uri_scheme_end(address)) return uri_pieces(address, *scheme_end);
  return keyword_pieces(address, whole);
}

}  // namespace

std::string address_value(std::string_view value) {
  // An empty value has to become '' because a bare keyword= would leave nothing to read as its
  // value.
  const bool plain = !value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos;
  if (plain) return std::string(value);
  std::string out = "'";
  for (char ch : value) {
    if (ch == '\'' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "'";
}

bool is_server_address(std::u16string_view text) {
  std::string ascii;
  for (char16_t ch : text.substr(0, 64)) ascii += ch < 0x80 ? static_cast<char>(ch) : '\x80';
  if (uri_scheme_end(ascii)) return true;
  size_t i = 0;
  while (i < ascii.size() && is_blank(ascii[i])) ++i;
  static constexpr std::array<std::string_view, 6> kKeywords = {"host", "hostaddr", "port", "dbname", "user",
                                                                "service"};
  for (std::string_view keyword : kKeywords) {
    if (ascii.compare(i, keyword.size(), keyword) != 0) continue;
    size_t j = i + keyword.size();
    while (j < ascii.size() && is_blank(ascii[j])) ++j;
    if (j < ascii.size() && ascii[j] == '=') return true;
  }
  return false;
}

std::string address_without_password(std::string_view address) {
  bool whole = true;
  std::vector<password_piece> pieces = password_pieces(address, whole);
  // Text that reads as no address: nothing from a password-like word on.
  if (!whole) pieces.clear();
  std::sort(pieces.begin(), pieces.end(), [](const password_piece& a, const password_piece& b) { return a.begin < b.begin; });
  std::string out;
  size_t kept_from = 0;
  for (const password_piece& piece : pieces) {
    if (piece.begin > kept_from) out += address.substr(kept_from, piece.begin - kept_from);
    kept_from = std::max(kept_from, piece.end);
  }
  if (kept_from < address.size()) out += address.substr(kept_from);
  out = text_before_password_word(out);
  while (!out.empty() && (is_blank(out.back()) || out.back() == '?' || out.back() == '&')) out.pop_back();
  return out;
}

std::string text_before_password_word(std::string_view text) {
  return std::string(text.substr(0, std::min(password_word(text), text.size())));
}

std::vector<std::string> address_passwords(std::string_view address) {
  std::vector<std::string> passwords;
  bool whole = true;
  for (password_piece& piece : password_pieces(address, whole)) {
    if (!piece.value.empty()) passwords.push_back(std::move(piece.value));
  }
  return passwords;
}

std::string without_secrets(std::string message, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = message.find(secret); at != std::string::npos; at = message.find(secret, at + 3)) {
      message.replace(at, secret.size(), "***");
    }
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

std::u16string unparsed_address_reason(std::string_view message) {
  std::string text(message);
  // Every quotation mark the library's messages use, in any language.
  static constexpr std::array<std::string_view, 6> kQuotes = {"\"", "'", "\xC2\xAB", "\xC2\xBB", "\xE2\x80\x9E",
                                                              "\xE2\x80\x9C"};
  size_t first = std::string::npos;
  size_t last = 0;
  size_t last_end = 0;
  for (std::string_view quote : kQuotes) {
    const size_t at = text.find(quote);
    if (at != std::string::npos) first = std::min(first, at);
    const size_t back = text.rfind(quote);
    if (back != std::string::npos && back >= last) {
      last = back;
      last_end = back + quote.size();
    }
  }
  // A quote left open (the quoted address held a line break or a quote of
  // its own) is cut to the end.
  if (first != std::string::npos) text.replace(first, last > first ? last_end - first : text.size() - first, "\"\xE2\x80\xA6\"");
  text.resize(std::min(text.find('\n'), text.size()));
  return u"Адрес не разобран: " + utf8_to_utf16(address_without_password(text));
}

std::string plain_server_message(std::string_view verbose, std::vector<std::string>& codes) {
  std::string out;
  while (!verbose.empty()) {
    const size_t end = std::min(verbose.find('\n'), verbose.size());
    std::string line(verbose.substr(0, end));
    verbose.remove_prefix(std::min(end + 1, verbose.size()));
    const size_t lead = line.find(":  ");
    if (lead != std::string::npos && line.find(' ') == lead + 1 && line.find(".c:", lead) != std::string::npos &&
        line.find(", ", lead) != std::string::npos) {
      continue;
    }
    for (size_t at = line.find(":  "); at != std::string::npos; at = line.find(":  ", at + 1)) {
      const std::string_view rest = std::string_view(line).substr(at + 3);
      if (rest.size() >= 7 && is_sqlstate(rest.substr(0, 5)) && rest.substr(5, 2) == ": ") {
        codes.emplace_back(rest.substr(0, 5));
        line.erase(at + 3, 7);
      }
    }
    out += line;
    out += '\n';
  }
  return out;
}

double statement_timeout_seconds(std::string_view options, double otherwise) {
  size_t at = std::string_view::npos;
  for (std::string_view name : {std::string_view("statement_timeout="), std::string_view("statement-timeout=")}) {
    const size_t found = options.rfind(name);
    if (found != std::string_view::npos && (at == std::string_view::npos || found + name.size() > at)) {
      at = found + name.size();
    }
  }
  if (at == std::string_view::npos) return otherwise;
  size_t i = at;
  if (i < options.size() && options[i] == '\'') ++i;
  constexpr double kMostMilliseconds = 2147483647;
  double number = 0;
  bool digits = false;
  while (i < options.size() && options[i] >= '0' && options[i] <= '9') {
    number = std::min(number * 10 + (options[i++] - '0'), kMostMilliseconds * 1e6);
    digits = true;
  }
  if (!digits) return otherwise;
  const std::string_view unit = options.substr(i, std::min(options.find_first_of(" \t'", i), options.size()) - i);
  static constexpr std::array<std::pair<std::string_view, double>, 7> kUnits = {
      {{"", 1}, {"us", 0.001}, {"ms", 1}, {"s", 1000}, {"min", 60000}, {"h", 3600000}, {"d", 86400000}}};
  for (const auto& [name, milliseconds] : kUnits) {
    if (unit == name) return std::min(number * milliseconds, kMostMilliseconds) / 1000;
  }
  return otherwise;
}

std::u16string address_text_with_database(std::string_view address, const std::optional<std::string>& database) {
  std::string text = address_without_password(address);
  if (database) text += " dbname=" + address_value(*database);
  return utf8_to_utf16(text);
}

}  // namespace idscout
