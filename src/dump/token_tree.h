#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dump/token_reader.h"

namespace idscout {

// A value of a dump's token stream kept in memory: an integer, a GUID (its 16
// raw bytes), a text, 8-bit bytes (text or a binary chunk alike), or a list.
struct token_node {
  enum class kind : uint8_t { integer, guid, text, bytes, list };

  kind type = kind::list;
  int64_t integer = 0;
  std::u16string text;         // a UTF-16 text, or a number written as text
  std::vector<uint8_t> bytes;  // 8-bit bytes, or a GUID's
  std::vector<token_node> items;  // of a list

  bool is_list() const { return type == kind::list; }
  // The item at `n` of a list, or null.
  const token_node* item(size_t n) const { return is_list() && n < items.size() ? &items[n] : nullptr; }
  // A text as text: UTF-16 as it is, 8-bit bytes widened unit by unit; empty
  // for other kinds.
  std::u16string as_text() const;
  // A binary value [0, chunk, ...] as its bytes (chunks concatenated, an
  // integer chunk standing for one byte); false when the node is not one.
  bool binary_value(std::vector<uint8_t>& out) const;
};

// Builds a tree from the events of a token_reader: the items of the list
// that is current when it starts, or of the top level. Keeps at most
// `byte_limit` bytes of values (and counts 16 per item besides); more raises
// a dump defect at `tokens`' position. The reader is not owned.
class token_tree_builder {
 public:
  token_tree_builder(const token_reader& tokens, size_t byte_limit);

  // Adds what one event of the reader did. Returns false when the event closed
  // the list the builder started in (its tree is complete).
  bool add(token_event event);
  // The list built so far.
  token_node& root() { return root_; }
  // Bytes of the limit taken so far.
  size_t used() const { return limit_ - left_; }

 private:
  const token_reader& tokens_;
  size_t limit_;
  size_t left_;
  token_node root_;
  std::vector<token_node*> open_;  // lists open, the root first
};

// The whole of a token stream kept uncompressed in `bytes` (as the zipped
// information of an installed extension), as the list of its top level,
// checked as token_reader checks a dump's and kept within `byte_limit`.
// Raises a dump_defect on a defect.
token_node parse_token_bytes(std::span<const uint8_t> bytes, size_t byte_limit);

}  // namespace idscout
