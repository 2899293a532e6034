#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/memory_budget.h"
#include "platform/read_plan.h"

namespace idscout {

// One read of a batch made by `stream::read_together`: up to `length` bytes
// at `offset` into `destination` (not owned); `got` receives how many arrived.
struct read_request {
  int64_t offset = 0;
  size_t length = 0;
  uint8_t* destination = nullptr;
  size_t got = 0;
};

// A seekable byte stream. Reads and writes happen at the current position and
// advance it. Every failure raises `fault` with a Russian description.
class stream {
 public:
  virtual ~stream() = default;
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;

  // Number of bytes in the stream.
  virtual int64_t size() const = 0;
  // Grows (with zero bytes) or shrinks the stream; the position is kept.
  virtual void set_size(int64_t new_size) = 0;

  int64_t position() const { return position_; }
  // Moves the position; any non-negative value, even past the end, is allowed.
  void seek(int64_t pos);

  // Reads up to `count` bytes; returns how many arrived (0 at the end).
  size_t read(void* destination, size_t count);
  // Reads exactly `count` bytes or raises `fault`.
  void read_exact(void* destination, size_t count);
  // Reads up to `count` bytes at `offset` without moving the position.
  virtual size_t read_at(int64_t offset, void* destination, size_t count) = 0;
  // Makes every read of `reads` as read_at makes it, setting each one's
  // `got`, without moving the position. A file makes them together (see
  // run_together), so that reads waiting on a file server cost about one
  // round trip; other streams make them one after another. Raises `fault` as
  // read_at does, once every read has ended.
  virtual void read_together(std::span<read_request> reads);
  // Tells the stream that the stretches of `ranges` will be read soon: a file
  // asks the system to start reading them into its cache, without waiting,
  // so that they travel while the caller works on what it has. Advice only:
  // nothing for other streams, nor where the system takes no such advice.
  virtual void announce(std::span<const byte_range> ranges);

  // Writes all `count` bytes at the position, growing the stream when needed.
  void write(const void* source, size_t count);

  // Copies `count` bytes (all that remain when negative) from `source`'s
  // position to this stream's position; raises `fault` on a short read.
  void copy_from(stream& source, int64_t count = -1);

 protected:
  stream() = default;
  // Writes `count` bytes at `offset`, growing the stream when needed.
  virtual void write_at(int64_t offset, const void* source, size_t count) = 0;

 private:
  int64_t position_ = 0;
};

// A stream held in memory. It owns its bytes; `bytes()` exposes them without a copy.
class memory_stream : public stream {
 public:
  memory_stream() = default;
  explicit memory_stream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // Takes the bytes out, leaving the stream empty at position 0, and gives
  // back what it held of the memory budget.
  std::vector<uint8_t> release();
  // Keeps `reservation` (the budget's bytes for the stream's bytes, taken by
  // whoever filled them) while the stream lives or until release.
  void hold(memory_reservation reservation) { held_ = std::move(reservation); }

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  std::vector<uint8_t> bytes_;
  memory_reservation held_;
};

// How a file is read for now: at scattered places, or as the system sees
// fit (with its read-ahead), as a file just opened is read.
enum class read_pattern { as_system_sees_fit, scattered };

// How a file stream opens its file.
enum class file_mode {
  // Read only; other programs may read and write the file meanwhile.
  read_shared,
  // Read and write, no other program may use the file (an exclusive lock).
  read_write_exclusive,
  // Like read_write_exclusive, creating an empty file when none exists.
  create_read_write_exclusive,
};

// A stream over a file of the file system; it owns the open handle.
class file_stream : public stream {
 public:
  // Opens `path` in `mode`; raises `fault` when the file cannot be opened.
  file_stream(const std::u16string& path, file_mode mode);
  ~file_stream() override;

  int64_t size() const override;
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;
  void read_together(std::span<read_request> reads) override;
  void announce(std::span<const byte_range> ranges) override;

  // Tells the system how the file is read for now: at scattered places, and
  // then it reads no further ahead than each read asks (for the pages of a
  // large database read here and there, where the system's read-ahead would
  // carry bytes no one reads); or as it sees fit, reading ahead as it does
  // for a file just opened. Advice only: nothing where the system takes
  // none, and a failure is ignored.
  void expect_reads(read_pattern pattern);

  bool writable() const { return writable_; }

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  // Reads, from `offset` on, what the system's cache holds of the `count`
  // bytes there, without waiting on a disk or a network; returns how many it
  // read: 0 where nothing there is cached or where the system cannot tell.
  size_t read_cached(int64_t offset, void* destination, size_t count);

  std::u16string path_;
  bool writable_ = false;
  read_pattern pattern_ = read_pattern::as_system_sees_fit;  // as last told by expect_reads
  intptr_t handle_ = -1;
};

}  // namespace idscout
