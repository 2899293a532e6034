#include "platform/read_plan.h"

#include <algorithm>

namespace idscout {

std::vector<byte_range> plan_reads(std::span<const byte_range> wanted, int64_t stream_size,
                                   const read_limits& limits) {
  // The wanted bytes inside the stream, sorted, then joined where they
  // overlap or touch.
  std::vector<byte_range> runs;
  runs.reserve(wanted.size());
  for (const byte_range& range : wanted) {
    if (range.offset < 0 || range.length <= 0 || range.offset >= stream_size) continue;
    runs.push_back({range.offset, std::min(range.length, stream_size - range.offset)});
  }
  std::sort(runs.begin(), runs.end(), [](const byte_range& a, const byte_range& b) { return a.offset < b.offset; });
  size_t joined = 0;
  for (const byte_range& run : runs) {
    if (joined > 0 && run.offset <= runs[joined - 1].end()) {
      byte_range& last = runs[joined - 1];
      last.length = std::max(last.end(), run.end()) - last.offset;
    } else {
      runs[joined++] = run;
    }
  }
  runs.resize(joined);

  // Runs taken together across holes of few pages of their own, as long as
  // the read stays within the largest; a run longer than that is read in
  // pieces of its own.
  const int64_t largest = std::max<int64_t>(limits.largest_read, 1);
  const int64_t page = std::max<int64_t>(limits.page, 1);
  std::vector<byte_range> reads;
  for (const byte_range& run : runs) {
    if (!reads.empty()) {
      byte_range& last = reads.back();
      const int64_t pages_between = run.offset / page - (last.end() - 1) / page - 1;
      if (pages_between <= limits.hole_pages && run.end() - last.offset <= largest) {
        last.length = run.end() - last.offset;
        continue;
      }
    }
    for (int64_t at = run.offset; at < run.end(); at += largest) reads.push_back({at, std::min(largest, run.end() - at)});
  }
  return reads;
}

}  // namespace idscout
