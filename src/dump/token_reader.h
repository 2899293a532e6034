#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dump/dump_token.h"
#include "dump/inflating_reader.h"
#include "platform/stream.h"

namespace idscout {

// What one token does to the tree of lists, split in its steps: a token is
// one to three events, in the order close, open, value.
enum class token_event { close, open, value };

// Reads the token stream of a dump, inflating it from the file forward
// through a window of fixed size, and checks its structure as it goes: every
// tag is a known one, SEP agrees with the list it adds to, no list closes at
// the top level, the stream does not end inside a list or a token, and the
// limits below hold. The file is not owned and must outlive the reader.
class token_reader {
 public:
  // Lists open at once, the top level not counted (11 met in real dumps).
  static constexpr size_t kMaxDepth = 64;
  // Items in one list (6,819 met).
  static constexpr uint32_t kMaxListItems = uint32_t{1} << 20;
  // Bytes of inflated stream held at once: room for the longest token.
  static constexpr size_t kWindow = 256 * 1024;
  // Bytes inflated at least when the window runs short.
  static constexpr size_t kFillStep = 16 * 1024;

  // The deflate stream starts at `offset` of `file`; with stored tokens the
  // tokens themselves start there and run to the file's end, and every tag
  // of a known type is taken (tag_set::any_known_type).
  token_reader(stream& file, int64_t offset, token_storage storage = token_storage::deflated);

  // Moves to the next event and sets `event`; false at the end of the stream
  // (the top level complete). Raises a dump_defect on a defect or a limit
  // exceeded, `fault` when the file cannot be read.
  bool next(token_event& event);

  // Moves on as `next` would, with the same checks, until no more than
  // `target` lists are open: the last event taken is the close that leaves
  // `target` open (a token that also opens a list or adds a value gives those
  // as the next events). Does nothing when no more are open already.
  void skip_to(size_t target);

  // The token of the last event; its payload stays valid until the next call.
  const token& current() const { return token_; }
  // The offset of that token in the inflated stream.
  uint64_t position() const { return window_offset_ + begin_; }
  // Lists open after the last event, the top level not counted.
  size_t depth() const { return depth_; }
  // Bytes of the file read so far.
  uint64_t bytes_read() const { return inflater_.bytes_read(); }

 private:
  // Decodes the next token; false at the end of the stream. Inlined into the
  // walks, since it runs once for every token of the stream.
  [[gnu::always_inline]] inline bool decode_next();
  // What decode_next does when the token at hand is not one whole token of
  // the stream: inflates more (true: decode again), meets the stream's end
  // (false) or raises the defect.
  [[gnu::noinline]] bool decode_rest(decode_status status, size_t needed);
  // Passes over the whole tokens in the window that need no more than their
  // tag and size, with the checks of `next`, while more than `target` lists
  // stay open: stops before a token that is not whole, is a decimal text,
  // fails a check or closes the list that leaves `target` open.
  void skip_plain_tokens(size_t target);
  // Makes at least `count` bytes available from begin_; false when the stream
  // ends first.
  bool fill(size_t count);
  [[noreturn, gnu::cold, gnu::noinline]] void fail(std::u16string_view text) const;
  // The same, with a detail's name and number.
  [[noreturn, gnu::cold, gnu::noinline]] void fail_with(std::u16string_view text, std::u16string_view detail_name,
                                                       uint64_t detail) const;
  // The steps of a token on the tree of lists, each with its checks: the
  // current list closes; the token's SEP agrees with the current list; an
  // item is added to the current list; a new list opens inside it.
  void close_list();
  void check_separator() const;
  void count_item();
  void open_list();

  inflating_reader inflater_;
  std::vector<uint8_t> window_;
  size_t begin_ = 0;  // of the current token
  size_t end_ = 0;    // of the bytes inflated so far
  uint64_t window_offset_ = 0;
  token token_;
  tag_set tags_ = tag_set::dump;
  int step_ = 3;  // the token's next step: 0 close, 1 open, 2 value, 3 done
  std::array<uint32_t, kMaxDepth + 1> counts_{};  // items of each open list, the top level first
  size_t depth_ = 0;
};

}  // namespace idscout
