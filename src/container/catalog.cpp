#include "container/catalog.h"

#include <algorithm>
#include <exception>
#include <new>

#include "container/catalog_file.h"
#include "container/read_ahead_stream.h"
#include "container/zip.h"
#include "platform/allocation.h"
#include "platform/fault.h"
#include "platform/path.h"
#include "platform/prefetch_stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// File headers whose reads are made together: the directory lists them all,
// so a few large reads bring a batch of them instead of one round trip each.
constexpr size_t kHeadersFetchedTogether = 1024;
// The bytes read for each file header: its block header and a file header
// with a name of up to about a hundred characters (a GUID and a suffix take
// about forty); a longer one reads its remaining bytes on its own.
constexpr int64_t kHeaderBytesFetched = 256;

// Opens an existing container file for reading and writing without sharing;
// when that is refused (a read-only file or medium, or a file held by another
// program), read-only and shared, so that it can still be read.
std::unique_ptr<stream> open_container_file(const std::u16string& path) {
  try {
    return std::make_unique<file_stream>(path, file_mode::read_write_exclusive);
  } catch (const fault&) {
    try {
      return std::make_unique<file_stream>(path, file_mode::read_shared);
    } catch (const fault&) {
    }
    throw;
  }
}

}  // namespace

v8catalog::v8catalog(const std::u16string& path, content_coding coding, container_access access)
    : own_lock_(std::make_unique<std::recursive_mutex>()), lock_(own_lock_.get()), coding_(coding), access_(access) {
  std::lock_guard guard(*lock_);
  if (access_ == container_access::read_only) {
    owned_data_ = std::make_unique<file_stream>(path, file_mode::read_shared);
  } else {
    if (!file_exists(path)) {
      file_stream created(path, file_mode::create_read_write_exclusive);
      std::vector<uint8_t> empty = empty_container(kClassicLayout);
      created.write(empty.data(), empty.size());
    }
    owned_data_ = open_container_file(path);
  }
  data_ = owned_data_.get();
  open_stream_container();
}

v8catalog::v8catalog(std::unique_ptr<stream> data, content_coding coding, container_access access)
    : own_lock_(std::make_unique<std::recursive_mutex>()),
      lock_(own_lock_.get()),
      owned_data_(std::move(data)),
      coding_(coding),
      access_(access) {
  open_over_stream(*owned_data_);
}

v8catalog::v8catalog(stream& data, content_coding coding)
    : own_lock_(std::make_unique<std::recursive_mutex>()), lock_(own_lock_.get()), coding_(coding) {
  open_over_stream(data);
}

v8catalog::v8catalog(v8file& owner)
    : lock_(&owner.lock_), owner_file_(&owner), access_(owner.catalog_->access_) {
  std::lock_guard guard(*lock_);
  owner.load_content();
  data_ = owner.content_.get();
  open_stream_container();
}

v8catalog::~v8catalog() {
  // No lock is held while the files are unloaded: unloading takes each file's
  // lock and then this catalog's, and locks are always taken in that order.
  closing_ = true;
  for (v8file* file = first_file_; file != nullptr; file = file->next_) {
    try {
      file->unload_content();
    } catch (const std::exception&) {
      // A failed write-back cannot be reported from here.
    }
  }
  destroy_files();
  try {
    if (data_ != nullptr) write_header_changes();
  } catch (const std::exception&) {
  }
  if (owner_file_ != nullptr) {
    {
      std::lock_guard guard(*lock_);  // the owner file's lock
      if (changed_) owner_file_->content_changed_ = true;
    }
    if (!owner_file_->closing_) {
      try {
        owner_file_->unload_content();  // stores this container into the parent; destroys data_
      } catch (const std::exception&) {
      }
    }
  } else {
    owned_data_.reset();
  }
  data_ = nullptr;
}

v8file* v8catalog::find_file(std::u16string_view name) {
  std::lock_guard guard(*lock_);
  if (!files_by_name_) files_by_name_ = std::make_unique<file_name_index>(files_);
  return files_by_name_->find(name);
}

bool v8catalog::check_container() {
  std::lock_guard guard(*lock_);
  if (container_tested_) return container_found_;
  container_tested_ = true;
  const container_layout* found = data_ == nullptr ? nullptr : detect_container(*data_);
  container_found_ = found != nullptr;
  if (found != nullptr) layout_ = *found;
  return container_found_;
}

std::unique_ptr<memory_stream> v8catalog::read_content(int64_t address) {
  if (address == 0) return std::make_unique<memory_stream>();
  std::lock_guard guard(*lock_);
  if (data_ == nullptr) return std::make_unique<memory_stream>();
  if (coding_ == content_coding::stored) return read_chain(*data_, address, layout_);
  return inflate_chain(*data_, address, layout_);
}

void v8catalog::open_over_stream(stream& data) {
  std::lock_guard guard(*lock_);
  data_ = &data;
  if (data_->size() == 0 && access_ == container_access::read_write) {
    std::vector<uint8_t> empty = empty_container(kClassicLayout);
    data_->write(empty.data(), empty.size());
  }
  open_stream_container();
}

void v8catalog::open_stream_container() {
  if (check_container()) {
    load_directory();
  } else {
    make_empty();
  }
}

void v8catalog::make_empty() {
  free_head_ = 0;
  default_block_size_ = 0;
  revision_ = 0;
  coding_ = content_coding::stored;
  free_list_changed_ = false;
  changed_ = false;
}

void v8catalog::load_directory() {
  std::lock_guard guard(*lock_);
  closing_ = false;
  try {
    read_container_header();
    if (data_->size() > layout_.header_size) {
      std::unique_ptr<stream> holder;
      stream& source = read_ahead_view(*data_, holder);
      // The directory and the headers never share a block or a byte, so
      // together they are no longer than the stream: a damaged directory whose
      // entries name one long header over and over is refused, not read again
      // and again.
      chain_steps steps;
      std::vector<directory_entry> entries;
      {
        memory_stream directory;
        read_chain(source, layout_.header_size, directory, layout_, steps);
        entries = parse_directory(directory.bytes(), layout_);
      }
      // No more files than the stream has room for headers.
      const auto most_files = static_cast<uint64_t>(source.size() / layout_.block_header_size);
      reserve_files(std::min<uint64_t>(entries.size(), most_files));
      files_.reserve(entries.size());
      read_files(source, entries, steps);
    }
  } catch (const std::exception&) {
    // A damaged directory leaves the catalog empty; the error goes no further.
    destroy_files();
    container_tested_ = true;
    container_found_ = false;
    make_empty();
  }
  free_list_changed_ = false;
  changed_ = false;
  closing_ = false;
}

void v8catalog::read_container_header() {
  std::vector<uint8_t> head(static_cast<size_t>(layout_.header_size));
  data_->seek(0);
  data_->read_exact(head.data(), head.size());
  const container_header header = parse_container_header(head, layout_);
  free_head_ = header.free_head;
  default_block_size_ = header.default_block_size;
  revision_ = header.revision;
}

void v8catalog::reserve_files(uint64_t count) {
  files_memory_ = std::make_unique<arena>();
  // The files and their names, most of them no longer than a GUID, at once;
  // no more than the process can address (the arena grows past a reservation
  // as it must).
  constexpr uint64_t kFileBytes = sizeof(v8file) + alignof(v8file) + 40 * sizeof(char16_t);
  files_memory_->reserve(reservation(count * kFileBytes, kAddressableBytes / 4));
}

void v8catalog::read_files(stream& source, const std::vector<directory_entry>& entries, chain_steps& steps) {
  // The file headers of a container in memory are read where they lie;
  // those of a file are fetched a batch at a time.
  std::unique_ptr<prefetch_stream> fetched;
  if (&source != data_) fetched = std::make_unique<prefetch_stream>(*data_);
  stream& headers = fetched ? static_cast<stream&>(*fetched) : source;
  std::vector<byte_range> wanted;
  // Each batch is fetched, and the next announced so that it travels while
  // this one is read (see stream::announce).
  const auto batch = [&](size_t first) {
    wanted.clear();
    for (size_t k = first; k < std::min(entries.size(), first + kHeadersFetchedTogether); ++k)
      wanted.push_back({entries[k].header_address, kHeaderBytesFetched});
    return std::span<const byte_range>(wanted);
  };
  memory_stream header_bytes;
  int64_t header_total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (fetched && i % kHeadersFetchedTogether == 0) {
      fetched->drop();
      fetched->fetch(batch(i));
      if (i + kHeadersFetchedTogether < entries.size()) fetched->announce(batch(i + kHeadersFetchedTogether));
    }
    read_chain(headers, entries[i].header_address, header_bytes, layout_, steps);
    header_total += header_bytes.size();
    if (header_total > source.size()) throw fault(u"Ошибка чтения контейнера: заголовки файлов длиннее контейнера");
    append_file(entries[i], parse_file_header(header_bytes.bytes()));
  }
}

void v8catalog::append_file(const directory_entry& entry, const file_header& parsed) {
  // Contents not yet stored are marked for write-back; a wide container, and
  // one opened read-only, is never written.
  const bool writable = layout_ == kClassicLayout && access_ == container_access::read_write;
  void* place = files_memory_->allocate(sizeof(v8file), alignof(v8file));
  v8file* file = new (place) v8file(this, files_memory_->copy_text(parsed.name), entry.content_address,
                                    entry.header_address, parsed.created, parsed.modified);
  files_.push_back(file);  // never throws: the room is reserved
  file->previous_ = last_file_;
  if (last_file_ != nullptr) {
    last_file_->next_ = file;
  } else {
    first_file_ = file;
  }
  last_file_ = file;
  file->content_changed_ = writable && entry.content_address == 0;
  file->header_changed_ = writable && entry.header_address == 0;
}

void v8catalog::destroy_files() noexcept {
  files_by_name_.reset();
  for (v8file* file : files_) {
    first_file_ = file->next_;
    if (first_file_ != nullptr) first_file_->previous_ = nullptr;
    file->~v8file();
  }
  files_.clear();
  files_memory_.reset();
  first_file_ = nullptr;
  last_file_ = nullptr;
}

}  // namespace idscout
