#include "container/configuration_part.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "container/read_ahead_stream.h"
#include "container/region_stream.h"
#include "platform/fault.h"

namespace idscout {

namespace {

// The blocks met so far, each with the number of the walk that met it first.
struct walked_blocks {
  std::unordered_map<int64_t, int> walk_of;
  int walks = 0;
};

// The farthest end of the blocks of the chain at `address` that no earlier
// walk has met: a walk that comes to such a block stops there, since the rest
// of that chain has been measured already, so chains that share their blocks
// (as a damaged directory's entries may) cost one walk over them in all.
int64_t chain_end(stream& data, int64_t address, const container_layout& layout, walked_blocks& walked) {
  int64_t end = 0;
  if (address == 0) return end;
  const int walk = ++walked.walks;
  chain_cursor cursor(data, address, layout);
  while (cursor.next()) {
    auto [found, first_visit] = walked.walk_of.try_emplace(cursor.address(), walk);
    if (!first_visit) {
      if (found->second == walk) throw fault(u"Ошибка чтения контейнера: цепочка блоков зациклена");
      break;
    }
    int64_t length = std::max<int64_t>(cursor.header().block_length, 0);
    int64_t room = cursor.stream_size() - cursor.body();
    end = std::max(end, cursor.body() + std::min(length, room + 1));  // past the stream is past the stream
  }
  return end;
}

}  // namespace

int64_t container_end(stream& whole, const container_layout& layout) {
  std::unique_ptr<stream> holder;
  stream& data = read_ahead_view(whole, holder);
  std::vector<uint8_t> head(static_cast<size_t>(layout.header_size));
  if (data.read_at(0, head.data(), head.size()) != head.size()) return data.size();
  int64_t end = layout.header_size;
  walked_blocks walked;
  end = std::max(end, chain_end(data, parse_container_header(head, layout).free_head, layout, walked));
  end = std::max(end, chain_end(data, layout.header_size, layout, walked));
  std::unique_ptr<memory_stream> directory = read_chain(data, layout.header_size, layout);
  for (const directory_entry& entry : parse_directory(directory->bytes(), layout)) {
    end = std::max(end, chain_end(data, entry.header_address, layout, walked));
    end = std::max(end, chain_end(data, entry.content_address, layout, walked));
  }
  return end;
}

std::unique_ptr<v8catalog> open_configuration_part(v8catalog& root) {
  stream* data = root.data();
  if (data == nullptr || !root.check_container() || root.layout() != kClassicLayout) return nullptr;
  int64_t end = 0;
  try {
    end = container_end(*data, kClassicLayout);
  } catch (const fault&) {
    return nullptr;  // a damaged classic container: it is read, and reported, as it is
  }
  if (end >= data->size()) return nullptr;
  auto part = std::make_unique<region_stream>(*data, end);
  if (!looks_like_container(*part)) return nullptr;
  return std::make_unique<v8catalog>(std::move(part), root.coding(), root.access());
}

}  // namespace idscout
