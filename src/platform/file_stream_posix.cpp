#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fault.h"
#include "platform/native_name.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// The system's text for errno, taken in a way that is safe on any thread.
std::u16string describe(const std::u16string& what, const std::u16string& path) {
  // Taken before the texts are joined, since the allocations and conversions below may change
  // errno.
  const int code = errno;
  return what + u" " + path + u" (" + utf8_to_utf16(std::generic_category().message(code)) + u")";
}

}  // namespace

file_stream::file_stream(const std::u16string& path, file_mode mode) : path_(path) {
  const std::string native = utf16_to_native_name(path);
  if (native.find('\0') != std::string::npos) {
    // No name holds one; the system would open the name cut there.
    errno = EINVAL;
    throw fault(describe(u"Не удалось открыть файл", path));
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case file_mode::read_shared: flags |= O_RDONLY; break;
    case file_mode::read_write_exclusive: flags |= O_RDWR; break;
    case file_mode::create_read_write_exclusive: flags |= O_RDWR | O_CREAT; break;
  }
  // Opened without blocking, so that a path that has become a named pipe or a
  // device since it was found never waits for a writer; only a regular file
  // is taken, and its reads then block as usual.
  int fd = ::open(native.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) throw fault(describe(u"Не удалось открыть файл", path));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    if (!folder) throw fault(u"Не удалось открыть файл " + path + u" (это не обычный файл)");
    errno = EISDIR;
    throw fault(describe(u"Не удалось открыть файл", path));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(fd);
    errno = code;
    throw fault(describe(u"Не удалось открыть файл", path));
  }
  if (mode != file_mode::read_shared) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw fault(describe(u"Файл занят другой программой:", path));
    }
    writable_ = true;
  }
  handle_ = fd;
}

void file_stream::expect_reads(read_pattern pattern) {
#if defined(POSIX_FADV_RANDOM)
  ::posix_fadvise(static_cast<int>(handle_), 0, 0,
                  pattern == read_pattern::scattered ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
#else
  (void)pattern;
#endif
}

// Asks the kernel to start loading the ranges into its cache; the results are ignored, since
// advice affects speed and not the bytes read.
void file_stream::announce(std::span<const byte_range> ranges) {
#if defined(POSIX_FADV_WILLNEED)
  for (const byte_range& range : ranges) {
    ::posix_fadvise(static_cast<int>(handle_), range.offset, range.length, POSIX_FADV_WILLNEED);
  }
#else
  (void)ranges;
#endif
}

file_stream::~file_stream() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int64_t file_stream::size() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) throw fault(describe(u"Ошибка получения размера файла", path_));
  return static_cast<int64_t>(info.st_size);
}

void file_stream::set_size(int64_t new_size) {
  if (!writable_) throw fault(u"Файл " + path_ + u" открыт только для чтения");
  if (::ftruncate(static_cast<int>(handle_), new_size) != 0) throw fault(describe(u"Ошибка изменения размера файла", path_));
}

// Repeats pread, which may return less than asked, until `count` bytes are in or the file ends.
// With count 10 and a first result of 6, the next call asks for 4 bytes at offset + 6.
size_t file_stream::read_at(int64_t offset, void* destination, size_t count) {
  size_t done = 0;
  auto* out = static_cast<char*>(destination);
  while (done < count) {
    ssize_t got = ::pread(static_cast<int>(handle_), out + done, count - done, offset + static_cast<int64_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw fault(describe(u"Ошибка чтения файла", path_));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Any error but EINTR ends the loop without a fault, and the bytes got so far are returned.
// read_together() continues from that count with read_at(), which reports an error that persists.
size_t file_stream::read_cached(int64_t offset, void* destination, size_t count) {
#if defined(RWF_NOWAIT)
  if (offset < 0) return 0;  // preadv2 would read at the file's position
  size_t done = 0;
  auto* out = static_cast<char*>(destination);
  while (done < count) {
    iovec piece{out + done, count - done};
    ssize_t got = ::preadv2(static_cast<int>(handle_), &piece, 1, offset + static_cast<int64_t>(done), RWF_NOWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // not cached (EAGAIN), not supported here, or the end of the file
    done += static_cast<size_t>(got);
  }
  return done;
#else
  (void)offset;
  (void)destination;
  (void)count;
  // Zero makes read_together() pass the whole request to read_at().
  return 0;
#endif
}

// Continues after a partial pwrite as read_at() does; when a later piece fails, the earlier ones
// stay written.
void file_stream::write_at(int64_t offset, const void* source, size_t count) {
  if (!writable_) throw fault(u"Файл " + path_ + u" открыт только для чтения");
  size_t done = 0;
  const auto* in = static_cast<const char*>(source);
  while (done < count) {
    ssize_t put = ::pwrite(static_cast<int>(handle_), in + done, count - done, offset + static_cast<int64_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw fault(describe(u"Ошибка записи файла", path_));
    }
    done += static_cast<size_t>(put);
  }
}

}  // namespace idscout
