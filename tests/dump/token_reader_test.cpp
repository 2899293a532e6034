// The token stream of a dump, byte by byte as the format note gives it: each
// case is an inflated stream, deflated into a file and read back as events,
// or the defect it must be refused with and where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump/dump_defect.h"
#include "dump/token_reader.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/container_builder.h"

namespace idscout {
namespace {

// Bytes written as a list of pieces: numbers for single bytes, strings for
// their ASCII bytes.
struct piece {
  piece(int byte) : bytes{static_cast<uint8_t>(byte)} {}
  piece(const char* text) : bytes(text, text + std::char_traits<char>::length(text)) {}
  piece(std::vector<uint8_t> raw) : bytes(std::move(raw)) {}
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> stream_of(std::initializer_list<piece> pieces) {
  std::vector<uint8_t> out;
  for (const piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
  return out;
}

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A defect as the walks below write it: "! <report> @<position>", then its
// further parameter as name=value.
std::string defect_words(const fault& defect) {
  const failure& met = defect.what_failed();
  std::string out = "! " + utf16_to_utf8(met.text);
  for (const failure_parameter& p : met.parameters)
    out += p.name == kDefectPosition ? " @" + utf16_to_utf8(p.value) : " " + utf16_to_utf8(p.name + u"=" + p.value);
  return out;
}

// The events of the stream, one word each: "[" and "]" for lists opened and
// closed, integers in decimal, 'text' for byte strings, u:text for UTF-16
// text, g:hex for a GUID, d:text for a decimal text; or, at the first defect,
// "! <report> @<position>" and its further parameter.
std::string read_events(const std::vector<uint8_t>& inflated) {
  memory_stream file(testing::raw_deflate(inflated));
  token_reader reader(file, 0);
  std::string out;
  try {
    token_event event{};
    while (reader.next(event)) {
      if (!out.empty()) out += ' ';
      if (event == token_event::open) {
        out += '[';
        continue;
      }
      if (event == token_event::close) {
        out += ']';
        continue;
      }
      const token& t = reader.current();
      switch (t.kind()) {
        case payload_kind::small_integer:
        case payload_kind::unsigned_integer:
        case payload_kind::negative_integer:
          out += std::to_string(t.integer);
          break;
        case payload_kind::bytes:
          out += "'" + std::string(t.payload.begin(), t.payload.end()) + "'";
          break;
        case payload_kind::utf16_text:
          out += "u:" + utf16_to_utf8(utf16le_to_utf16(t.payload.data(), t.payload.size()));
          break;
        case payload_kind::guid:
          out += "g:" + hex(t.payload);
          break;
        case payload_kind::decimal_text:
          out += "d:" + std::string(t.payload.begin(), t.payload.end());
          break;
        default:
          out += "?";
      }
    }
  } catch (const fault& defect) {
    if (!out.empty()) out += ' ';
    out += defect_words(defect);
  }
  return out;
}

// How a walk passes over a top-level list once it is open.
enum class list_walk { event_by_event, skipped };

// The stream walked a top-level list at a time: "[]" for each, each list
// walked by `next` event after event, or with `skip_to` once it is open; or,
// at the first defect, " " and defect_words.
std::string top_level_lists(token_reader& reader, list_walk walk) {
  std::string out;
  try {
    token_event event{};
    while (reader.next(event)) {
      if (event != token_event::open || reader.depth() != 1) continue;
      if (walk == list_walk::skipped) {
        reader.skip_to(0);
      } else {
        while (reader.depth() > 0 && reader.next(event)) {
        }
      }
      out += "[]";
    }
  } catch (const fault& defect) {
    out += " " + defect_words(defect);
  }
  return out;
}

// The same, of an inflated stream deflated into a file.
std::string top_level_lists(const std::vector<uint8_t>& inflated, list_walk walk) {
  memory_stream file(testing::raw_deflate(inflated));
  token_reader reader(file, 0);
  return top_level_lists(reader, walk);
}

struct token_case {
  const char* name;
  std::vector<uint8_t> inflated;
  std::string events;
};

void PrintTo(const token_case& c, std::ostream* out) { *out << c.name; }

class TokenStream : public ::testing::TestWithParam<token_case> {};

TEST_P(TokenStream, ReadsAsTheFormatGivesIt) { EXPECT_EQ(read_events(GetParam().inflated), GetParam().events); }

// Skipping a list makes the checks that reading it event by event makes, and
// stops where that reading would: a close that also opens the next list
// leaves that open to the next event.
TEST_P(TokenStream, SkippingListsChecksThemAsReadingDoes) {
  EXPECT_EQ(top_level_lists(GetParam().inflated, list_walk::skipped),
            top_level_lists(GetParam().inflated, list_walk::event_by_event));
}

std::vector<uint8_t> guid_bytes() {
  std::vector<uint8_t> g;
  for (int i = 0; i < 16; ++i) g.push_back(static_cast<uint8_t>(0x10 * (i % 16) + i));
  return g;
}

// A list nested `levels` deep: [0, [0, [0, ...]]], closed.
std::vector<uint8_t> nested(size_t levels) {
  std::vector<uint8_t> bytes{0x41};
  bytes.resize(levels, 0xC1);
  bytes.resize(2 * levels, 0x20);
  return bytes;
}

// A list of `items` zeros.
std::vector<uint8_t> long_list(size_t items) {
  std::vector<uint8_t> bytes{0x41};
  bytes.resize(items, 0x81);
  bytes.push_back(0x20);
  return bytes;
}

std::string nested_events(size_t levels) {
  std::string out;
  for (size_t i = 0; i < levels; ++i) out += std::string(i ? " " : "") + "[ 0";
  for (size_t i = 0; i < levels; ++i) out += " ]";
  return out;
}

const std::vector<uint8_t> kUtf16Long = [] {
  std::vector<uint8_t> bytes{0x98, 0x04, 0x01};  // 260 code units
  for (int i = 0; i < 260; ++i) {
    bytes.push_back(0x16);  // Ж
    bytes.push_back(0x04);
  }
  return bytes;
}();

const std::vector<uint8_t> kBytesLong = [] {
  std::vector<uint8_t> bytes{0x9B, 0x2C, 0x01};  // 300 bytes
  bytes.resize(bytes.size() + 300, 'z');
  return bytes;
}();

std::string zhe(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "Ж";
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Dump, TokenStream,
    ::testing::Values(
        // The note's example: a named item, an integer of four bytes, a close
        // folded into the next item's opening.
        token_case{"NamedItems",
                   stream_of({0x5A, 17, "CompatibilityMode", 0x8F, 0xC7, 0x39, 0x01, 0x00, 0xFA, 10, "CustomFlag",
                              0x9A, 7, "UseMVCC", 0x82, 0x20}),
                   "[ 'CompatibilityMode' 80327 ] [ 'CustomFlag' 'UseMVCC' 1 ]"},
        // Every integer form: immediates 0 and 9, one, two, four and eight
        // bytes, and the negative forms by their magnitude.
        token_case{"Integers",
                   stream_of({0x41, 0x8A, 0x8B, 10, 0x8C, 1, 0x8D, 0x00, 0x01, 0x8E, 0xFF, 0xFF, 0x8F, 0x00, 0x00,
                              0x01, 0x00, 0x90, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x00, 0x1B, 0xE0, 0x74, 0xFD, 0x44, 0x02,
                              0x00, 0x20}),
                   "[ 0 9 10 -1 256 -65535 65536 -4294967295 638805331680000 ]"},
        token_case{"GuidAndDecimalText",
                   stream_of({0x5A, 1, "g", 0x95, guid_bytes(), 0x96, 0x1A, 5, "-12.5", 0x96, 0x1A, 3, "0.0", 0x20}),
                   "[ 'g' g:00112233445566778899aabbccddeeff d:-12.5 d:0.0 ]"},
        token_case{"Utf16Texts", stream_of({0x5A, 1, "t", 0x97, 2, 0x2F, 0x04, 0x30, 0x04, kUtf16Long, 0x20}),
                   "[ 't' u:Яа u:" + zhe(260) + " ]"},
        token_case{"LongByteString", stream_of({0x5A, 1, "b", kBytesLong, 0x20}),
                   "[ 'b' '" + std::string(300, 'z') + "' ]"},
        // C0 opens a list whose first item is a list; A2 closes and adds a value.
        token_case{"ListsInLists", stream_of({0x5A, 1, "a", 0xC0, 0x41, 0x20, 0xA2, 0xC1, 0xE2, 0x20, 0x20}),
                   "[ 'a' [ [ 0 ] ] 1 [ 0 ] [ 1 ] ]"},
        // A list opened with its first value, then a later value in it: the
        // value counts as the new list's item, so the later one's SEP agrees.
        token_case{"ListOpenedWithAValue", stream_of({0x5A, 1, "a", 0xC1, 0x81, 0xC0, 0x41, 0x20, 0x20, 0x20, 0x20}),
                   "[ 'a' [ 0 0 [ [ 0 ] ] ] ]"},
        token_case{"NestedToTheLimit", nested(token_reader::kMaxDepth), nested_events(token_reader::kMaxDepth)},
        token_case{"EmptyStream", {}, ""},

        // Defects, each at the offset of the token that shows it.
        token_case{"ValueWithoutSeparator", stream_of({0x5A, 1, "a", 0x20, 0x5A, 1, "b", 0x20}),
                   "[ 'a' ] ! Ошибка разбора выгрузки. Признак разделителя не соответствует списку. @4"},
        token_case{"SeparatorInEmptyList", stream_of({0xDA, 1, "a", 0x20}),
                   "! Ошибка разбора выгрузки. Признак разделителя не соответствует списку. @0"},
        token_case{"SeparatorInEmptyInnerList", stream_of({0x5A, 1, "a", 0xC0, 0x81, 0x20, 0x20}),
                   "[ 'a' [ ! Ошибка разбора выгрузки. Признак разделителя не соответствует списку. @4"},
        token_case{"CloseAtTopLevel", stream_of({0x5A, 1, "a", 0x20, 0x20}),
                   "[ 'a' ] ! Ошибка разбора выгрузки. Закрытие списка на верхнем уровне. @4"},
        token_case{"StreamEndsInsideList", stream_of({0x5A, 1, "a", 0xC1, 0x20}),
                   "[ 'a' [ 0 ] ! Ошибка разбора выгрузки. Поток закончился внутри списка. @5 Глубина=1"},
        token_case{"StreamEndsInsideToken", stream_of({0x5A, 5, "ab"}),
                   "! Ошибка разбора выгрузки. Поток оборван внутри значения. @0"},
        token_case{"StreamEndsInsideInteger", stream_of({0x41, 0x91, 1, 2, 3}),
                   "[ 0 ! Ошибка разбора выгрузки. Поток оборван внутри значения. @1"},
        token_case{"DecimalTextWithoutMarker", stream_of({0x5A, 1, "n", 0x96, 0x1B, 3, "1.5", 0x20}),
                   "[ 'n' ! Ошибка разбора выгрузки. Неверное число в тексте. @3"},
        token_case{"DecimalTextNotANumber", stream_of({0x5A, 1, "n", 0x96, 0x1A, 3, "1.a", 0x20}),
                   "[ 'n' ! Ошибка разбора выгрузки. Неверное число в тексте. @3"},
        // Tags never met: a value without OPEN as a first item, a type never
        // met (19, 25, 28), flag groups never met, and bytes that the flag
        // rule allows but no dump held.
        token_case{"UnknownTagValueFirst", stream_of({0x02}), "! Ошибка разбора выгрузки. Неизвестный тег. @0 Тег=0x02"},
        token_case{"UnknownTagType19", stream_of({0x41, 0x93, 0x20}),
                   "[ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @1 Тег=0x93"},
        token_case{"UnknownTagType25", stream_of({0x41, 0x99, 0x20}),
                   "[ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @1 Тег=0x99"},
        token_case{"UnknownTagType28", stream_of({0x41, 0x9C, 0x20}),
                   "[ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @1 Тег=0x9C"},
        token_case{"UnknownTagOpenAlone", stream_of({0x40, 0x20}),
                   "! Ошибка разбора выгрузки. Неизвестный тег. @0 Тег=0x40"},
        token_case{"UnknownTagSeparatorAlone", stream_of({0x41, 0x80, 0x20}),
                   "[ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @1 Тег=0x80"},
        token_case{"UnknownTagCloseAndOpen", stream_of({0x41, 0x21, 0x20}),
                   "[ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @1 Тег=0x21"},
        token_case{"UnknownTagCloseThenInteger2", stream_of({0x41, 0xC1, 0xA3, 0x20}),
                   "[ 0 [ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @2 Тег=0xA3"},
        token_case{"UnknownTagNeverMetOpen", stream_of({0x42, 0x20}),
                   "! Ошибка разбора выгрузки. Неизвестный тег. @0 Тег=0x42"},
        token_case{"UnknownTagNeverMetCloseOpen", stream_of({0x41, 0xC1, 0xE0, 0x20}),
                   "[ 0 [ 0 ! Ошибка разбора выгрузки. Неизвестный тег. @2 Тег=0xE0"},
        // One list more than allowed deep.
        token_case{"NestedTooDeep", nested(token_reader::kMaxDepth + 1),
                   nested_events(token_reader::kMaxDepth).substr(0, 4 * token_reader::kMaxDepth - 1) +
                       " ! Ошибка разбора выгрузки. Превышена глубина вложенности списков. @64 Предел=64"}),
    [](const ::testing::TestParamInfo<token_case>& info) { return std::string(info.param.name); });

// A token stream kept uncompressed takes any tag of a known type, and a
// skipped list of it is checked as reading it is: a tag that adds nothing
// and is not a close alone is refused either way.
TEST(TokenStream, SkippingStoredTokensChecksThemAsReadingDoes) {
  const auto lists = [](const std::vector<uint8_t>& bytes, list_walk walk) {
    memory_stream file(bytes);
    token_reader reader(file, 0, token_storage::stored);
    return top_level_lists(reader, walk);
  };
  for (const std::vector<uint8_t>& bytes :
       {stream_of({0x40, 0x02, 0x83, 0x20, 0xC0, 0x20}), stream_of({0x41, 0xC1, 0xA0, 0x20}),
        stream_of({0x41, 0xC1, 0x60, 0x20, 0x20}), stream_of({0x41, 0x01, 0x20})}) {
    SCOPED_TRACE(hex(bytes));
    EXPECT_EQ(lists(bytes, list_walk::skipped), lists(bytes, list_walk::event_by_event));
  }
  EXPECT_EQ(lists(stream_of({0x40, 0x02, 0x83, 0x20, 0xC0, 0x20}), list_walk::skipped), "[][]");
  EXPECT_EQ(lists(stream_of({0x41, 0xC1, 0xA0, 0x20}), list_walk::skipped),
            " ! Ошибка разбора выгрузки. Неизвестный тег. @2 Тег=0xA0");
}

// Tokens of every plain size, from one byte to a UTF-16 text with a 2-byte
// count, over more than a window, so that every kind of token is met cut by
// the window's end (its length field too); `defect` follows them, inside
// the list.
std::vector<uint8_t> window_crossing_list(std::initializer_list<piece> defect) {
  std::vector<uint8_t> bytes{0x41};
  const std::vector<uint8_t> later_items[] = {
      {0x81}, {0x8A}, {0x8B, 0x7F}, {0x8C, 0x05}, {0x8D, 0x01, 0x02}, {0x8F, 1, 2, 3, 4},
      {0x91, 1, 2, 3, 4, 5, 6, 7, 8}, {0x97, 0x00}, {0x97, 0x01, 0x2F, 0x04}, {0x9A, 0x00},
      {0x9A, 0x03, 'a', 'b', 'c'}, kBytesLong, kUtf16Long, {0xC0, 0x41, 0x20, 0x20}, {0xC1, 0x20},
  };
  for (size_t i = 0; bytes.size() < 2 * token_reader::kWindow + 100; ++i) {
    const std::vector<uint8_t>& item = later_items[i % std::size(later_items)];
    bytes.insert(bytes.end(), item.begin(), item.end());
    if (i % 7 == 0) bytes.push_back(0x81);  // shifts where the next round's tokens fall
  }
  const std::vector<uint8_t> end = stream_of(defect);
  bytes.insert(bytes.end(), end.begin(), end.end());
  bytes.push_back(0x20);
  return bytes;
}

TEST(TokenStream, SkippingAcrossTheWindowChecksAsReadingDoes) {
  const std::vector<uint8_t> whole = window_crossing_list({});
  EXPECT_EQ(top_level_lists(whole, list_walk::skipped), "[]");
  EXPECT_EQ(top_level_lists(whole, list_walk::skipped), top_level_lists(whole, list_walk::event_by_event));
  // Defects far past the first window, each found at its own offset: a tag
  // never met, then a list opened without SEP after items.
  const std::vector<uint8_t> bad = window_crossing_list({0x01});
  const std::string refused = top_level_lists(bad, list_walk::skipped);
  EXPECT_EQ(refused, " ! Ошибка разбора выгрузки. Неизвестный тег. @" + std::to_string(bad.size() - 2) + " Тег=0x01");
  EXPECT_EQ(refused, top_level_lists(bad, list_walk::event_by_event));
  const std::vector<uint8_t> unseparated = window_crossing_list({0xC1, 0x20, 0x41, 0x20});
  EXPECT_EQ(top_level_lists(unseparated, list_walk::skipped),
            " ! Ошибка разбора выгрузки. Признак разделителя не соответствует списку. @" +
                std::to_string(unseparated.size() - 3));
  EXPECT_EQ(top_level_lists(unseparated, list_walk::skipped), top_level_lists(unseparated, list_walk::event_by_event));
}

TEST(TokenStreamLimits, SkippedListsAreHeldToTheLimitsToo) {
  EXPECT_EQ(top_level_lists(stream_of({0x5A, 1, "a", 0xFA, 1, "b", 0xC1, 0x20, 0x20}), list_walk::skipped), "[][]");
  EXPECT_EQ(top_level_lists(long_list(token_reader::kMaxListItems + 1), list_walk::skipped),
            " ! Ошибка разбора выгрузки. Слишком много элементов в списке. @" +
                std::to_string(token_reader::kMaxListItems) + " Предел=" + std::to_string(token_reader::kMaxListItems));
  EXPECT_EQ(top_level_lists(nested(token_reader::kMaxDepth + 1), list_walk::skipped),
            " ! Ошибка разбора выгрузки. Превышена глубина вложенности списков. @64 Предел=64");
}

TEST(TokenStreamLimits, ListOfTheLimitReadsAndOneItemMoreIsRefused) {
  // Counted rather than compared word by word: a million words.
  for (const uint32_t items : {token_reader::kMaxListItems, token_reader::kMaxListItems + 1}) {
    memory_stream file(testing::raw_deflate(long_list(items)));
    token_reader reader(file, 0);
    token_event event{};
    uint64_t values = 0;
    try {
      while (reader.next(event)) values += event == token_event::value;
      EXPECT_EQ(items, token_reader::kMaxListItems);
      EXPECT_EQ(values, items);
    } catch (const fault& defect) {
      EXPECT_EQ(items, token_reader::kMaxListItems + 1);
      EXPECT_EQ(defect_words(defect), "! Ошибка разбора выгрузки. Слишком много элементов в списке. @" +
                                          std::to_string(token_reader::kMaxListItems) +
                                          " Предел=" + std::to_string(token_reader::kMaxListItems));
      EXPECT_EQ(values, uint64_t{token_reader::kMaxListItems});
    }
  }
}

}  // namespace
}  // namespace idscout
