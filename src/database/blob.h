#pragma once

#include <cstdint>
#include <string_view>

#include "platform/failure.h"

namespace idscout {

class stream;
class v8object;

// Whether a blob read empties its target first or writes at the target's
// position, after what it holds.
enum class blob_target { emptied, at_position };

// Who reads a blob chain. A table reads through its blob object, which may be
// missing; an object that is itself a blob file accepts an open length
// (all ones) that is never compared with what was read.
enum class blob_reader { table, object };

// Writes the content of the blob whose chain of 256-byte blocks starts at
// `first_block` in `blob_file` (may be null for a table without a blob object)
// to `target` at its position, after emptying `target` when `placing` says
// so. Every failure added to `met` names the reader with the pair
// (`key_name`, `key_value`) first. A chain that runs past the file, holds a
// block of more than 250 bytes or runs in a circle is cut off there, with a
// failure; so is a chain whose length differs from `length`. What was
// written stays. Returns `target`.
stream& read_blob_chain(v8object* blob_file, blob_reader reader, std::u16string_view key_name,
                        std::u16string_view key_value, stream& target, uint32_t first_block, uint32_t length,
                        blob_target placing, failures& met);

}  // namespace idscout
