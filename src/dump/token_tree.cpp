#include "dump/token_tree.h"

#include "dump/dump_defect.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

std::u16string token_node::as_text() const {
  if (type == kind::text) return text;
  if (type == kind::bytes) return std::u16string(bytes.begin(), bytes.end());
  return {};
}

bool token_node::binary_value(std::vector<uint8_t>& out) const {
  out.clear();
  // The leading integer 0 is the mark of a binary value; [0] alone gives no bytes and true. For
  // example, [0, bytes 41 42, 7] gives 41 42 07.
  if (!is_list() || items.empty() || items[0].type != kind::integer || items[0].integer != 0) return false;
  for (size_t i = 1; i < items.size(); ++i) {
    const token_node& chunk = items[i];
    if (chunk.type == kind::bytes) {
      out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    } else if (chunk.type == kind::integer && chunk.integer >= 0 && chunk.integer <= 255) {
      out.push_back(static_cast<uint8_t>(chunk.integer));
    } else {
      // Chunks before the bad one stay in `out`, so it counts only when the result is true.
      return false;
    }
  }
  return true;
}

token_tree_builder::token_tree_builder(const token_reader& tokens, size_t byte_limit)
    : tokens_(tokens), limit_(byte_limit), left_(byte_limit) {
  open_.push_back(&root_);
}

bool token_tree_builder::add(token_event event) {
  if (event == token_event::close) {
    open_.pop_back();
    return !open_.empty();
  }
  const token& t = tokens_.current();
  const size_t cost = 16 + t.payload.size();
  if (cost > left_) {
    throw dump_defect(u"Ошибка разбора выгрузки. Слишком большое значение.", tokens_.position());
  }
  left_ -= cost;
  token_node& node = open_.back()->items.emplace_back();
  if (event == token_event::open) {
    open_.push_back(&node);
    return true;
  }
  switch (t.kind()) {
    case payload_kind::guid:
      node.type = token_node::kind::guid;
      node.bytes.assign(t.payload.begin(), t.payload.end());
      break;
    case payload_kind::utf16_text:
      node.type = token_node::kind::text;
      node.text = utf16le_to_utf16(t.payload.data(), t.payload.size());
      break;
    case payload_kind::decimal_text:
      node.type = token_node::kind::text;
      node.text.assign(t.payload.begin(), t.payload.end());
      break;
    case payload_kind::bytes:
      node.type = token_node::kind::bytes;
      node.bytes.assign(t.payload.begin(), t.payload.end());
      break;
    default:
      node.type = token_node::kind::integer;
      node.integer = t.integer;
      break;
  }
  return true;
}

token_node parse_token_bytes(std::span<const uint8_t> bytes, size_t byte_limit) {
  memory_stream source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  token_reader tokens(source, 0, token_storage::stored);
  token_tree_builder builder(tokens, byte_limit);
  token_event event{};
  while (tokens.next(event)) builder.add(event);
  return std::move(builder.root());
}

}  // namespace idscout
