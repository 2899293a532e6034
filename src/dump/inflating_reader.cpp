/*
 * Serves a file's bytes from an offset on, inflated by zlib or copied as stored, through one read
 * call. Compressed input that a call leaves unused stays in input_ with zlib's pointers to it, so
 * the next call resumes where the last stopped.
 */
#include "dump/inflating_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "dump/dump_defect.h"

namespace idscout {

inflating_reader::inflating_reader(stream& file, int64_t offset, token_storage storage)
    : file_(file), next_offset_(offset), storage_(storage) {
  // Stored bytes are passed through: neither an input piece nor zlib's state.
  if (storage_ == token_storage::stored) return;
  input_.resize(kInputPiece);
  z_ = std::make_unique<z_stream_s>();
  *z_ = z_stream_s{};
  // Negative window bits make zlib expect raw deflate, with no header or checksum.
  if (inflateInit2(z_.get(), -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

inflating_reader::~inflating_reader() {
  if (z_) inflateEnd(z_.get());
}

size_t inflating_reader::read(uint8_t* destination, size_t count) {
  if (storage_ == token_storage::stored) {
    const size_t got = finished_ ? 0 : file_.read_at(next_offset_, destination, count);
    next_offset_ += static_cast<int64_t>(got);
    bytes_read_ += got;
    inflated_ += got;
    // A short read is taken as the file's end, so later calls return 0 without reading.
    finished_ = got < count;
    return got;
  }
  z_stream_s& z = *z_;
  size_t produced = 0;
  while (produced < count && !finished_) {
    // Refilled only when used up, as a new piece overwrites the old one.
    if (z.avail_in == 0) {
      const size_t got = file_.read_at(next_offset_, input_.data(), input_.size());
      if (got == 0) {
        throw dump_defect(u"Ошибка распаковки выгрузки. Сжатый поток оборван до последнего блока.",
                         inflated_ + produced);
      }
      next_offset_ += static_cast<int64_t>(got);
      bytes_read_ += got;
      z.next_in = input_.data();
      z.avail_in = static_cast<uInt>(got);
    }
    const size_t room = std::min<size_t>(count - produced, UINT_MAX);
    z.next_out = destination + produced;
    z.avail_out = static_cast<uInt>(room);
    // Z_BUF_ERROR only means that no progress was possible this round, so the loop goes on.
    const int code = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (code == Z_STREAM_END) {
      finished_ = true;
    } else if (code == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      throw dump_defect(u"Ошибка распаковки выгрузки. Неверный формат сжатого потока.", inflated_ + produced);
    }
  }
  // Advanced only at the end, which is why the defects above add `produced` to get their position.
  inflated_ += produced;
  return produced;
}

}  // namespace idscout
