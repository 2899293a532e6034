#include "platform/read_pool.h"
#include "platform/stream.h"

namespace idscout {

// Positioned reads of one open file may run on several threads at once.
void file_stream::read_together(std::span<read_request> reads) {
  run_together(reads.size(), [&](size_t i) {
    read_request& r = reads[i];
    r.got = read_at(r.offset, r.destination, r.length);
  });
}

}  // namespace idscout
