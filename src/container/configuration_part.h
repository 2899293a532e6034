#pragma once

#include <cstdint>
#include <memory>

#include "container/catalog.h"
#include "container/container_format.h"
#include "platform/stream.h"

namespace idscout {

// The first byte after the container in `data`: the farthest end of any block
// of its directory chain, its free list and the header and content chains of
// its files, found by reading block headers only (and the directory). Never
// less than the container header. Raises `fault` for a chain in a cycle.
int64_t container_end(stream& data, const container_layout& layout);

// Newer platforms save a configuration file in two parts: a classic container
// holding only a placeholder configuration, directly followed by a container
// (wide or classic) holding the real one. Given the root catalog of such a
// file, returns a catalog over the part that follows the classic container
// (with the root's content coding and access); null when the root is not
// classic, its blocks cannot be measured (a chain in a cycle), nothing follows
// it, or what follows does not start like a container of either width. A part
// that starts like one but is damaged inside is returned, so its reads meet
// the damage. The returned catalog reads through `root`'s stream, must be
// destroyed before `root`, and never writes.
std::unique_ptr<v8catalog> open_configuration_part(v8catalog& root);

}  // namespace idscout
