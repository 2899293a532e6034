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
// holding only a placeholder configuration, directly followed by a wide
// container holding the real one. Given the root catalog of a configuration
// file, returns a catalog over the part that follows the classic container
// (with the root's `compressed`), or null when nothing follows it (a classic
// file) or the root is itself wide (a wide container from offset 0: the root
// is the configuration). Bytes that follow but are no container give a catalog
// without files, so the caller reports the missing files as for any damaged
// file instead of falling back to the placeholder. The returned catalog reads
// through `root`'s stream, must be destroyed before `root`, and never writes.
std::unique_ptr<v8catalog> open_configuration_part(v8catalog& root);

}  // namespace idscout
