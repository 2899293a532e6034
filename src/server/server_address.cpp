/*
 * Reads and writes PostgreSQL addresses as plain text, without calling the client library. One
 * path tests whether a text looks like an address, working on a short ASCII copy of its start. The
 * other turns an address into a display name: a URI goes through uri_without_password, a
 * keyword=value string is walked pair by pair with value_end, and address_text_with_database
 * appends the database through address_value and converts the result to UTF-16. The functions
 * share no state, so their calls need no order.
 */
#include "server/server_address.h"

#include <array>

#include "platform/text.h"

namespace idscout {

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

// The end of a keyword=value string's value that begins at `at`: a quoted
// value ends after its closing quote (backslash escapes), a bare one at a blank.
size_t value_end(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '\'') {
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '\'') {
        // The index after the closing quote: for 'a\'b' at 0 the escaped quote is stepped over and
        // the result is 6. An unclosed quote runs to the end of the text.
        return i + 1;
      }
    }
    return text.size();
  }
  size_t i = at;
  while (i < text.size() && !is_blank(text[i])) {
    if (text[i] == '\\') ++i;
    ++i;
  }
  // A bare value that ends in a backslash moves i one past the text; min brings it back.
  return std::min(i, text.size());
}

std::string uri_without_password(std::string_view uri, size_t scheme_end) {
  std::string out(uri.substr(0, scheme_end));
  std::string_view rest = uri.substr(scheme_end);
  // npos is the largest size_t, so min picks whichever delimiter exists, and stays npos when
  // neither does.
  const size_t authority_end = std::min(rest.find('/'), rest.find('?'));
  const std::string_view authority = rest.substr(0, authority_end);
  // The last @ ends the user info, so a password that itself holds an @ is cut whole.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    out += user_info.substr(0, user_info.find(':'));
    out += authority.substr(at);
  } else {
    out += authority;
  }
  if (authority_end == std::string_view::npos) return out;
  rest = rest.substr(authority_end);
  const size_t query = rest.find('?');
  out += rest.substr(0, query);
  if (query == std::string_view::npos) return out;
  std::string_view parameters = rest.substr(query + 1);
  // Stays ? until a parameter is kept, so dropping the first one still leaves a well-formed query.
  char separator = '?';
  while (!parameters.empty()) {
    const size_t amp = parameters.find('&');
    const std::string_view parameter = parameters.substr(0, amp);
    if (!starts_with_ignore_case(parameter, "password=")) {
      out += separator;
      out += parameter;
      separator = '&';
    }
    parameters = amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
  }
  return out;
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
  // One char per UTF-16 unit keeps positions aligned; a non-ASCII unit becomes \x80, which matches
  // no keyword, blank or scheme.
  for (char16_t ch : text.substr(0, 64)) ascii += ch < 0x80 ? static_cast<char>(ch) : '\x80';
  if (starts_with_ignore_case(ascii, "postgresql://") || starts_with_ignore_case(ascii, "postgres://")) return true;
  size_t i = 0;
  while (i < ascii.size() && is_blank(ascii[i])) ++i;
  static constexpr std::array<std::string_view, 6> kKeywords = {"host", "hostaddr", "port", "dbname", "user",
                                                                "service"};
  for (std::string_view keyword : kKeywords) {
    // For hostaddr=… the entry host matches first but is followed by a, not =, so the loop goes on
    // to hostaddr.
    if (ascii.compare(i, keyword.size(), keyword) != 0) continue;
    size_t j = i + keyword.size();
    while (j < ascii.size() && is_blank(ascii[j])) ++j;
    if (j < ascii.size() && ascii[j] == '=') return true;
  }
  return false;
}

std::string address_without_password_text(std::string_view address) {
  for (std::string_view scheme : {std::string_view("postgresql://"), std::string_view("postgres://")}) {
    if (starts_with_ignore_case(address, scheme)) return uri_without_password(address, scheme.size());
  }
  std::string out;
  size_t i = 0;
  while (i < address.size()) {
    while (i < address.size() && is_blank(address[i])) ++i;
    if (i == address.size()) break;
    size_t equals = address.find('=', i);
    if (equals == std::string_view::npos) {
      out += out.empty() ? "" : " ";
      out += address.substr(i);
      break;
    }
    size_t keyword_end = equals;
    while (keyword_end > i && is_blank(address[keyword_end - 1])) --keyword_end;
    const std::string_view keyword = address.substr(i, keyword_end - i);
    size_t start = equals + 1;
    while (start < address.size() && is_blank(address[start])) ++start;
    // The value is measured even for a password, so a quoted one with blanks is skipped as a
    // whole: host = db1 password='a b' port=5432 gives host=db1 port=5432.
    const size_t end = value_end(address, start);
    if (keyword != "password") {
      if (!out.empty()) out += ' ';
      out += keyword;
      out += '=';
      out += address.substr(start, end - start);
    }
    i = end;
  }
  return out;
}

std::u16string address_text_with_database(std::string_view address, const std::optional<std::string>& database) {
  std::string text = address_without_password_text(address);
  if (database) text += " dbname=" + address_value(*database);
  return utf8_to_utf16(text);
}

}  // namespace idscout
