#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "container/container_format.h"
#include "container/file_name_index.h"
#include "platform/arena.h"
#include "platform/stream.h"

namespace idscout {

class v8file;

// How a catalog may use its container.
enum class container_access {
  // Files the directory marks as not yet stored are written back when
  // unloaded, and the changed header fields when the catalog closes. A root
  // catalog over a path opens the file for reading and writing without
  // sharing (read-only and shared when that is refused) and creates it when
  // missing.
  read_write,
  // Nothing is ever written: no write-back, no file created. A root catalog
  // over a path opens the file for reading only, shared with other programs.
  read_only,
};

// How a catalog's file contents are stored.
enum class content_coding {
  stored,    // as they are
  deflated,  // each a raw deflate stream
};

// How large write_chain makes a block it appends at the end of the stream.
enum class appended_block {
  exact,   // just the bytes it carries
  padded,  // at least default_block_size, the rest zero-filled
};

// An open container: its directory read when it is opened, its files listed in
// directory order and, from the first lookup, by upper-cased name. A catalog
// owns its files; a root catalog owns its lock and, unless opened over a
// stream the caller keeps, its stream. A nested catalog (the content of a file
// that is itself a container) shares its owner file's lock and reads that
// file's content, which it must not outlive.
// Both address widths are read; a wide container is never written to.
// All operations hold the catalog's re-entrant lock. A nested catalog has its
// owner's access.
class v8catalog {
 public:
  // Opens the container file at `path`. With `read_write` access a missing file
  // is created as the 16-byte empty container, and the file is opened for
  // reading and writing without sharing; when that is refused, it is opened
  // read-only and shared instead, and any later write to it raises `fault`.
  // With `read_only` access the file is opened for reading only and shared.
  // Raises `fault` only when the file cannot be created or opened at all.
  // `coding` says how the file contents are stored.
  v8catalog(const std::u16string& path, content_coding coding,
            container_access access = container_access::read_write);
  // Opens a container over `data`, which the catalog owns and destroys. An
  // empty stream first receives the empty container (not with `read_only`
  // access).
  v8catalog(std::unique_ptr<stream> data, content_coding coding,
            container_access access = container_access::read_write);
  // Opens a container over `data`, which stays owned by the caller and must
  // outlive the catalog; an empty stream first receives the empty container.
  v8catalog(stream& data, content_coding coding);
  // Opens the content of `owner` as a nested container with stored
  // contents; used by v8file::as_catalog. Raises what loading the content raises.
  explicit v8catalog(v8file& owner);
  // Unloads and destroys every file (writing back what counts as changed),
  // rewrites the changed container header fields, and releases the stream as
  // said above. Never throws: failures of the write-back are dropped.
  ~v8catalog();

  v8catalog(const v8catalog&) = delete;
  v8catalog& operator=(const v8catalog&) = delete;

  // The file whose name equals `name` ignoring letter case (both sides are
  // upper-cased under the user's locale), or null. Of two files with the same
  // name the later in the directory wins.
  v8file* find_file(std::u16string_view name);
  // The first and last files in directory order (null when there are none);
  // v8file::next and v8file::previous walk the list.
  v8file* first_file() const { return first_file_; }
  v8file* last_file() const { return last_file_; }

  // Runs the container test on the stream once and remembers the answer.
  bool check_container();

  // How the file contents are stored (`stored` for a stream that is no container).
  content_coding coding() const { return coding_; }
  container_access access() const { return access_; }
  // The address width of the container (classic until a wide one is found).
  const container_layout& layout() const { return layout_; }
  int64_t free_head() const { return free_head_; }
  int32_t default_block_size() const { return default_block_size_; }
  int32_t revision() const { return revision_; }
  // The file whose content this catalog is, or null for a root catalog.
  v8file* owner_file() const { return owner_file_; }
  // The container stream (not owned by the caller); null when there is none.
  stream* data() const { return data_; }

  // A new stream with the content stored at `address`: read from its chain and
  // inflated when contents are compressed; empty for address 0. Raises `fault`
  // when the chain or the deflate stream is damaged.
  std::unique_ptr<memory_stream> read_content(int64_t address);

  // Writing (classic containers only; a wide one raises `fault`). Every write
  // raises `fault` when the stream cannot be written or a block to reuse is
  // damaged, and writes a block's header only after its bytes.

  // Where a chain write starts: `address` itself, unless it is 0 or the end
  // marker; then the head of the free list; when that is empty too, the end of
  // the stream.
  int64_t next_write_address(int64_t address);
  // Writes `length` bytes of `source` from its position (-1: the whole source
  // from position 0) as a chain over the blocks of the chain at `start`, keeping
  // their capacities, then over free blocks, then in one block appended at the
  // end, as large as `appended` says. Blocks of the old chain left over go to
  // the free list. A 16-byte container first receives an empty directory.
  // Returns the address of the first block.
  int64_t write_chain(stream& source, int64_t start, appended_block appended, int64_t length = -1);
  // Puts the chain at `address` on the free list (nothing for 0 or the end marker).
  void release_chain(int64_t address);
  // Writes a file content with write_chain (`length` as there), deflated first
  // when the catalog's contents are; returns its first block.
  int64_t store_content(stream& source, int64_t start, int64_t length = -1);

 private:
  friend class v8file;

  // Takes `data` as the container stream (owned elsewhere or by owned_data_).
  void open_over_stream(stream& data);
  void open_stream_container();
  // Reads the container header and the directory, making the files; a
  // damaged directory leaves the catalog empty, as no container.
  void load_directory();
  // The steps of load_directory, each raising `fault` for damage. Reads the
  // header fields.
  void read_container_header();
  // Makes a file for each directory entry, reading the headers through
  // `source` (the container stream or a read-ahead view of it), in batches
  // fetched ahead when `source` is not the stream itself; the blocks of the
  // header chains are counted in `steps` with the directory's.
  void read_files(stream& source, const std::vector<directory_entry>& entries, chain_steps& steps);
  // Makes files_memory_, with room for `count` files.
  void reserve_files(uint64_t count);
  // Makes the file of `entry` from its parsed header and appends it to the list.
  void append_file(const directory_entry& entry, const file_header& parsed);
  void make_empty();
  void destroy_files() noexcept;
  // Raises `fault` unless this catalog's stream can be written by the writer.
  void require_writable() const;
  // Reads the header of an existing block that a write reuses; raises `fault`
  // when it cannot be read in full or has no block header shape.
  block_header read_block_for_reuse(int64_t address);
  // Where write_chain puts the bytes of one block, found before anything of
  // it is written.
  struct chain_block {
    int64_t capacity = 0;
    int64_t next = 0;                // the block that follows, when more bytes do
    bool appended = false;           // the block is new, at the end of the stream
    bool from_free_list = false;     // the block is the head of the free list
    int64_t free_head_after = 0;     // the free list's head once it is taken
  };
  // Plans the block at `address` for `remaining` bytes: an existing one keeps
  // its capacity, one at the end of the stream is new and as large as
  // `appended` says. Raises `fault` for a damaged block or a container that
  // would pass 2 GiB.
  chain_block plan_chain_block(int64_t address, int64_t remaining, appended_block appended);
  // Stores the content and/or header of `file` marked as changed (under this
  // catalog's lock), as the write-back on unload does.
  void write_back(v8file& file);
  // Rewrites free_head and revision when they changed.
  void write_header_changes();

  std::unique_ptr<std::recursive_mutex> own_lock_;
  std::recursive_mutex* lock_ = nullptr;
  v8file* owner_file_ = nullptr;
  stream* data_ = nullptr;
  std::unique_ptr<stream> owned_data_;
  // The files in directory order; they and their names live in files_memory_,
  // and are destroyed by destroy_files.
  std::vector<v8file*> files_;
  std::unique_ptr<arena> files_memory_;
  v8file* first_file_ = nullptr;
  v8file* last_file_ = nullptr;
  std::unique_ptr<file_name_index> files_by_name_;  // built by the first find_file
  container_layout layout_ = kClassicLayout;
  int64_t free_head_ = 0;
  int32_t default_block_size_ = 0;
  int32_t revision_ = 0;
  content_coding coding_ = content_coding::stored;
  bool container_tested_ = false;
  bool container_found_ = false;
  bool free_list_changed_ = false;
  bool changed_ = false;
  bool closing_ = false;
  container_access access_ = container_access::read_write;
};

}  // namespace idscout
