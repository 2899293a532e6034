#include "tree/value_classifier.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace idscout {
namespace {

// The seven expressions in the order they are tried, and the one-character
// expression that tells whether the library counts a code unit as \d.
struct compiled_patterns {
  struct entry {
    boost::wregex expression;
    tree_value_type type;
  };
  entry entries[7] = {
      {boost::wregex(L"^-?\\d+$"), nt_number},
      {boost::wregex(L"^-?\\d+(\\.?\\d*)?((e|E)-?\\d+)?$"), nt_number_exp},
      {boost::wregex(L"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"), nt_guid},
      {boost::wregex(L"^#base64:[0-9a-zA-Z\\+=\\r\\n\\/]*$"), nt_binary_base64},
      {boost::wregex(L"^[0-9]+:[0-9a-fA-F]{32}$"), nt_link},
      {boost::wregex(L"^[0-9a-zA-Z\\+=\\r\\n\\/]+$"), nt_binary_plain},
      {boost::wregex(L"^#data:[0-9a-zA-Z\\+=\\r\\n\\/]*$"), nt_binary_data},
  };
  boost::wregex digit{L"\\d"};
};

// Compiled on first use (a run of ASCII text never needs them), once, even
// when several threads ask at the same time.
const compiled_patterns& patterns() {
  static const compiled_patterns instance;
  return instance;
}

// Code units are handed to the library one to one, as a 16-bit wchar_t would.
std::wstring to_wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The character classes of the patterns, one bit each, for the ASCII code
// units; every other code unit is `non_ascii`.
enum : uint8_t {
  ascii_digit = 1,    // [0-9]
  hex_letter = 2,     // [a-fA-F]
  other_letter = 4,   // [g-zG-Z]
  base64_sign = 8,    // [+=\r\n/]
  minus = 16,         // -
  other_ascii = 32,   // any other ASCII code unit
  non_ascii = 64,
};
constexpr uint8_t hex_digit = ascii_digit | hex_letter;
constexpr uint8_t base64_char = ascii_digit | hex_letter | other_letter | base64_sign;

constexpr std::array<uint8_t, 128> ascii_classes = [] {
  std::array<uint8_t, 128> classes{};
  classes.fill(other_ascii);
  for (int c = '0'; c <= '9'; ++c) classes[c] = ascii_digit;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = c <= 'f' ? hex_letter : other_letter;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = c <= 'F' ? hex_letter : other_letter;
  for (char c : {'+', '=', '\r', '\n', '/'}) classes[static_cast<uint8_t>(c)] = base64_sign;
  classes['-'] = minus;
  return classes;
}();

uint8_t class_of(char16_t c) { return c < 128 ? ascii_classes[c] : uint8_t{non_ascii}; }

bool in_class(char16_t c, uint8_t mask) { return (class_of(c) & mask) != 0; }

// [0-9]
bool is_ascii_digit(char16_t c) { return in_class(c, ascii_digit); }
// [0-9a-fA-F]
bool is_hex_digit(char16_t c) { return in_class(c, hex_digit); }
// [0-9a-zA-Z+=\r\n/]
bool is_base64_char(char16_t c) { return in_class(c, base64_char); }

// Whether the library counts a code unit beyond ASCII as \d.
[[gnu::noinline]] bool is_other_digit(char16_t c) {
  return boost::regex_match(std::wstring(1, static_cast<wchar_t>(c)), patterns().digit);
}

// \d: the ASCII digits, and whatever other code unit the library counts.
bool is_digit(char16_t c) { return c < 0x80 ? is_ascii_digit(c) : is_other_digit(c); }

template <class Predicate>
size_t skip_while(std::u16string_view text, size_t pos, Predicate predicate) {
  while (pos < text.size() && predicate(text[pos])) ++pos;
  return pos;
}

template <class Predicate>
bool all_of(std::u16string_view text, Predicate predicate) {
  return skip_while(text, 0, predicate) == text.size();
}

// -?\d+
bool is_integer(std::u16string_view text) {
  size_t pos = !text.empty() && text[0] == u'-' ? 1 : 0;
  return text.size() > pos && skip_while(text, pos, is_digit) == text.size();
}

// -?\d+(\.?\d*)?((e|E)-?\d+)? read deterministically: after the integer part a
// dot can only belong to the fraction, and digits after the fraction can only
// be its own, so greedy reading decides.
bool is_number_with_exponent(std::u16string_view text) {
  size_t pos = !text.empty() && text[0] == u'-' ? 1 : 0;
  size_t after = skip_while(text, pos, is_digit);
  if (after == pos) return false;
  pos = after;
  if (pos < text.size() && text[pos] == u'.') pos = skip_while(text, pos + 1, is_digit);
  if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
    ++pos;
    if (pos < text.size() && text[pos] == u'-') ++pos;
    after = skip_while(text, pos, is_digit);
    if (after == pos) return false;
    pos = after;
  }
  return pos == text.size();
}

#if defined(__SSE2__)
// For eight code units, all ones in the lanes of those that are
// [0-9a-fA-F] (hex_only) or [0-9a-zA-Z+=\r\n/] (otherwise).
template <bool hex_only>
[[gnu::always_inline]] inline __m128i hex_or_base64_lanes(const char16_t* units) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  const __m128i zero = _mm_setzero_si128();
  // Unsigned x < n + 1 as "x minus n, saturated, is zero".
  const __m128i digit = _mm_sub_epi16(v, _mm_set1_epi16(u'0'));
  const __m128i letter = _mm_sub_epi16(_mm_or_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(u'a'));
  const __m128i is_digit = _mm_cmpeq_epi16(_mm_subs_epu16(digit, _mm_set1_epi16(9)), zero);
  const __m128i is_letter = _mm_cmpeq_epi16(_mm_subs_epu16(letter, _mm_set1_epi16(hex_only ? 5 : 25)), zero);
  const __m128i alphanumeric = _mm_or_si128(is_digit, is_letter);
  if constexpr (hex_only) return alphanumeric;
  const __m128i signs =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'+')), _mm_cmpeq_epi16(v, _mm_set1_epi16(u'='))),
                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'\r')),
                                             _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\n'))),
                                _mm_cmpeq_epi16(v, _mm_set1_epi16(u'/'))));
  return _mm_or_si128(alphanumeric, signs);
}
#endif

// Whether every code unit of `text` is [0-9a-fA-F] (hex_only) or
// [0-9a-zA-Z+=\r\n/] (otherwise); eight at a time, the last eight overlapping
// those before, when there are eight.
template <bool hex_only>
bool all_hex_or_base64(std::u16string_view text) {
#if defined(__SSE2__)
  if (text.size() >= 8) {
    __m128i all = _mm_set1_epi16(-1);
    const size_t last = text.size() - 8;
    for (size_t at = 0; at < last; at += 8) all = _mm_and_si128(all, hex_or_base64_lanes<hex_only>(text.data() + at));
    all = _mm_and_si128(all, hex_or_base64_lanes<hex_only>(text.data() + last));
    return _mm_movemask_epi8(all) == 0xFFFF;
  }
#endif
  if constexpr (hex_only) return all_of(text, is_hex_digit);
  return all_of(text, is_base64_char);
}

// Whether `text` has the length of a GUID and hyphens where it has them.
bool has_guid_hyphens(std::u16string_view text) {
  return text.size() == 36 && text[8] == u'-' && text[13] == u'-' && text[18] == u'-' && text[23] == u'-';
}

// 8-4-4-4-12 hexadecimal digits, for a text that has_guid_hyphens.
bool is_guid_with_hyphens(std::u16string_view text) {
#if defined(__SSE2__)
  // Units 0-7, 8-15, 16-23, 24-31 and 28-35 are hexadecimal digits but for
  // the hyphens, known to stand at 8 and 13 (lanes 0 and 5 of the second
  // eight) and at 18 and 23 (lanes 2 and 7 of the third).
  const __m128i hyphens_8 = _mm_setr_epi16(-1, 0, 0, 0, 0, -1, 0, 0);
  const __m128i hyphens_16 = _mm_setr_epi16(0, 0, -1, 0, 0, 0, 0, -1);
  const char16_t* units = text.data();
  const __m128i all =
      _mm_and_si128(_mm_and_si128(_mm_and_si128(hex_or_base64_lanes<true>(units),
                                                _mm_or_si128(hex_or_base64_lanes<true>(units + 8), hyphens_8)),
                                  _mm_and_si128(_mm_or_si128(hex_or_base64_lanes<true>(units + 16), hyphens_16),
                                                hex_or_base64_lanes<true>(units + 24))),
                    hex_or_base64_lanes<true>(units + 28));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  for (size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (!hyphen_place && !is_hex_digit(text[i])) return false;
  }
  return true;
#endif
}

// 8-4-4-4-12 hexadecimal digits.
bool is_guid(std::u16string_view text) { return has_guid_hyphens(text) && is_guid_with_hyphens(text); }

// `prefix` followed by base64 characters only (possibly none).
bool is_prefixed_base64(std::u16string_view text, std::u16string_view prefix) {
  return text.starts_with(prefix) && all_hex_or_base64<false>(text.substr(prefix.size()));
}

// [0-9]+:[0-9a-fA-F]{32}
bool is_link(std::u16string_view text) {
  size_t colon = skip_while(text, 0, is_ascii_digit);
  if (colon == 0 || colon >= text.size() || text[colon] != u':') return false;
  std::u16string_view hex = text.substr(colon + 1);
  return hex.size() == 32 && all_hex_or_base64<true>(hex);
}


// The classes of the code units of a non-empty `text`, or'ed. Up to eight
// units without a loop: units 0-3 and the last four, each place kept within
// the text, cover them all (some twice), and the numbers, most often short,
// leave no loop exit to guess.
uint8_t classes_present(std::u16string_view text) {
  const size_t length = text.size();
  uint8_t present = 0;
  if (length <= 8) {
    for (size_t k = 0; k < 4; ++k) {
      present |= class_of(text[std::min(k, length - 1)]);
      present |= class_of(text[length + k >= 4 ? length + k - 4 : 0]);
    }
    return present;
  }
  for (char16_t c : text) present |= class_of(c);
  return present;
}

// The patterns tried one after the other, each by a linear scan.
tree_value_type classify_in_order(std::u16string_view text) {
  if (is_integer(text)) return nt_number;
  if (is_number_with_exponent(text)) return nt_number_exp;
  if (is_guid(text)) return nt_guid;
  if (is_prefixed_base64(text, u"#base64:")) return nt_binary_base64;
  if (is_link(text)) return nt_link;
  if (all_hex_or_base64<false>(text)) return nt_binary_plain;
  if (is_prefixed_base64(text, u"#data:")) return nt_binary_data;
  return nt_unknown;
}

}  // namespace

tree_value_type classify_value(std::u16string_view text) {
  if (text.empty()) return nt_empty;
  // Only the two prefixed patterns can match a text that begins with "#".
  if (text[0] == u'#') {
    if (is_prefixed_base64(text, u"#base64:")) return nt_binary_base64;
    if (is_prefixed_base64(text, u"#data:")) return nt_binary_data;
    return nt_unknown;
  }
  // A GUID, the commonest value of metadata, is tested first: no number has
  // hyphens after its first character.
  if (has_guid_hyphens(text) && is_guid_with_hyphens(text)) return nt_guid;
  // The classes present decide the other common values in one pass: digits
  // alone are a number; base64 characters with one that no number has (a
  // letter beyond e or a sign) can match no earlier pattern.
  const uint8_t present = classes_present(text);
  if (present == ascii_digit) return nt_number;
  if ((present & ~base64_char) == 0 && (present & (other_letter | base64_sign)) != 0) return nt_binary_plain;
  return classify_in_order(text);
}

tree_value_type classify_value_by_patterns(std::u16string_view text) {
  if (text.empty()) return nt_empty;
  const std::wstring wide = to_wide(text);
  for (const compiled_patterns::entry& e : patterns().entries) {
    if (boost::regex_match(wide, e.expression)) return e.type;
  }
  return nt_unknown;
}

}  // namespace idscout
