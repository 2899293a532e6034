#include <windows.h>

#include <algorithm>

#include "platform/fault.h"
#include "platform/long_path.h"
#include "platform/path.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// The system's text for an error code, without the line break it ends with.
std::u16string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, buffer + length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  if (text.empty()) text = u"код ошибки " + decimal_text(static_cast<int64_t>(code));
  return text;
}

std::u16string describe(const std::u16string& what, const std::u16string& path, DWORD code) {
  return what + u" " + path + u" (" + system_message(code) + u")";
}

HANDLE native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED at(int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

// The most one ReadFile or WriteFile call is asked to move.
constexpr size_t kMaxTransfer = size_t{1} << 30;

}  // namespace

file_stream::file_stream(const std::u16string& path, file_mode mode) : path_(path) {
  DWORD access = GENERIC_READ;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode != file_mode::read_shared) {
    access |= GENERIC_WRITE;
    sharing = 0;
    if (mode == file_mode::create_read_write_exclusive) disposition = OPEN_ALWAYS;
  }
  // Opened through the long form, so that neither the path's length nor a
  // network share stands in the way; reports name the path as given.
  const std::u16string system_path = long_path(path, current_directory());
  HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(system_path.c_str()), access, sharing, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      throw fault(describe(u"Файл занят другой программой:", path, code));
    }
    throw fault(describe(u"Не удалось открыть файл", path, code));
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw fault(describe(u"Не удалось открыть файл", path, ERROR_INVALID_FUNCTION));
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  writable_ = mode != file_mode::read_shared;
}

void file_stream::expect_reads(read_pattern pattern) {
  // The system's read-ahead is chosen when a file is opened: a file opened
  // for reading is opened again with the flag or without it, and the first
  // handle closed.
  if (writable_ || pattern == pattern_) return;
  HANDLE again = ::ReOpenFile(native(handle_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              pattern == read_pattern::scattered ? FILE_FLAG_RANDOM_ACCESS : 0);
  if (again == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(native(handle_));
  handle_ = reinterpret_cast<intptr_t>(again);
  pattern_ = pattern;
}

// The system starts no reads on advice here: the reads are made when asked.
void file_stream::announce(std::span<const byte_range>) {}

file_stream::~file_stream() {
  if (handle_ != -1) ::CloseHandle(native(handle_));
}

int64_t file_stream::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(native(handle_), &size)) {
    throw fault(describe(u"Ошибка получения размера файла", path_, ::GetLastError()));
  }
  return size.QuadPart;
}

void file_stream::set_size(int64_t new_size) {
  if (!writable_) throw fault(u"Файл " + path_ + u" открыт только для чтения");
  LARGE_INTEGER end{};
  end.QuadPart = new_size;
  if (new_size < 0 || !::SetFilePointerEx(native(handle_), end, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(native(handle_))) {
    throw fault(describe(u"Ошибка изменения размера файла", path_, ::GetLastError()));
  }
}

size_t file_stream::read_at(int64_t offset, void* destination, size_t count) {
  if (offset < 0) throw fault(describe(u"Ошибка чтения файла", path_, ERROR_NEGATIVE_SEEK));
  size_t done = 0;
  auto* out = static_cast<char*>(destination);
  while (done < count) {
    OVERLAPPED where = at(offset + static_cast<int64_t>(done));
    DWORD got = 0;
    DWORD piece = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    if (!::ReadFile(native(handle_), out + done, piece, &got, &where)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      throw fault(describe(u"Ошибка чтения файла", path_, code));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The system offers no read that gives up where it would wait: every read of
// a batch goes out together.
size_t file_stream::read_cached(int64_t, void*, size_t) { return 0; }

void file_stream::write_at(int64_t offset, const void* source, size_t count) {
  if (!writable_) throw fault(u"Файл " + path_ + u" открыт только для чтения");
  if (offset < 0) throw fault(describe(u"Ошибка записи файла", path_, ERROR_NEGATIVE_SEEK));
  size_t done = 0;
  const auto* in = static_cast<const char*>(source);
  while (done < count) {
    OVERLAPPED where = at(offset + static_cast<int64_t>(done));
    DWORD put = 0;
    DWORD piece = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    if (!::WriteFile(native(handle_), in + done, piece, &put, &where) || put == 0) {
      throw fault(describe(u"Ошибка записи файла", path_, ::GetLastError()));
    }
    done += put;
  }
}

}  // namespace idscout
