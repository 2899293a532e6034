#include "platform/read_pool.h"
#include "platform/stream.h"

#include <vector>

namespace idscout {

// What the system's cache holds is read at once, on the calling thread; only
// the reads that would wait go out together (positioned reads of one open
// file may run on several threads at once), so a file read from the cache
// costs no handing over between threads.
void file_stream::read_together(std::span<read_request> reads) {
  std::vector<read_request*> waiting;
  for (read_request& r : reads) {
    r.got = read_cached(r.offset, r.destination, r.length);
    if (r.got < r.length) waiting.push_back(&r);
  }
  run_together(waiting.size(), [&](size_t i) {
    read_request& r = *waiting[i];
    r.got += read_at(r.offset + static_cast<int64_t>(r.got), r.destination + r.got, r.length - r.got);
  });
}

}  // namespace idscout
