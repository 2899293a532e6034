/*
 * Builds sequential reading, writing and copying on the virtual read_at and write_at, and
 * implements a stream over a byte vector. The position moves only after the underlying call
 * returns, so a call that raises leaves it where it was.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/fault.h"

namespace idscout {

void stream::seek(int64_t pos) {
  if (pos < 0) throw fault(u"Ошибка позиционирования в потоке");
  position_ = pos;
}

size_t stream::read(void* destination, size_t count) {
  size_t got = read_at(position_, destination, count);
  position_ += static_cast<int64_t>(got);
  return got;
}

void stream::read_exact(void* destination, size_t count) {
  // On a short read the position has already moved past the bytes that did arrive.
  if (read(destination, count) != count) throw fault(u"Ошибка чтения потока: данные закончились раньше ожидаемого");
}

void stream::read_together(std::span<read_request> reads) {
  for (read_request& r : reads) r.got = read_at(r.offset, r.destination, r.length);
}

void stream::announce(std::span<const byte_range>) {}

void stream::write(const void* source, size_t count) {
  // Without this, an empty write at a position past the end would still grow a memory stream.
  if (count == 0) return;
  write_at(position_, source, count);
  position_ += static_cast<int64_t>(count);
}

void stream::copy_from(stream& source, int64_t count) {
  // The position may lie past the end, where the difference is negative; then nothing is copied.
  if (count < 0) count = std::max<int64_t>(0, source.size() - source.position());
  uint8_t buffer[65536];
  while (count > 0) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(count, sizeof buffer));
    source.read_exact(buffer, piece);
    write(buffer, piece);
    count -= static_cast<int64_t>(piece);
  }
}

void memory_stream::set_size(int64_t new_size) {
  if (new_size < 0) throw fault(u"Ошибка изменения размера потока");
  bytes_.resize(static_cast<size_t>(new_size));
}

size_t memory_stream::read_at(int64_t offset, void* destination, size_t count) {
  if (offset < 0 || offset >= size() || count == 0) return 0;
  // The check above keeps this subtraction from wrapping.
  size_t got = std::min(count, bytes_.size() - static_cast<size_t>(offset));
  std::memcpy(destination, bytes_.data() + offset, got);
  return got;
}

void memory_stream::write_at(int64_t offset, const void* source, size_t count) {
  size_t end = static_cast<size_t>(offset) + count;
  // A write past the end fills the gap with zeros: 2 bytes at offset 10 of a 4-byte stream make it
  // 12 long, with bytes 4 to 9 zero.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + offset, source, count);
}

std::vector<uint8_t> memory_stream::release() {
  held_ = memory_reservation();
  std::vector<uint8_t> out = std::move(bytes_);
  bytes_.clear();
  seek(0);
  return out;
}

}  // namespace idscout
