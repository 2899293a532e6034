#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace idscout {

class v8catalog;

// One file of a container, made by its catalog when the directory is read and
// living in the catalog's memory, with its name. It owns its lock, its loaded content and its nested catalog; its catalog is a
// link. The content is read (and inflated when the catalog's contents are
// compressed) on first use and kept until unloaded. Operations hold the file's
// re-entrant lock; where a catalog's lock is needed too, the file's is taken
// first, never the other way round. Errors of reading or inflating pass to the
// caller as `fault`.
class v8file {
 public:
  // Unloads the content (writing it back when it counts as changed); never throws.
  ~v8file();

  v8file(const v8file&) = delete;
  v8file& operator=(const v8file&) = delete;

  // Loads the content on first use. Raises what reading it raises.
  void load_content();
  // Destroys the nested catalog, writes back the content and header when they
  // count as changed, and forgets the content. A failing write-back raises `fault`.
  void unload_content();
  // Copies the whole content to `target` at its position.
  void read_all(stream& target);
  // Loads the content and returns its bytes without copying them: the file
  // owns them and keeps them until it is unloaded. Raises what loading raises.
  std::span<const uint8_t> content_bytes();
  // True when the content is a container (answer remembered until unloaded).
  bool is_container();
  // The content opened as a nested catalog, owned by this file and the same on
  // every call until unloaded; null when the content is no container.
  v8catalog* as_catalog();
  // The names of the enclosing container files and of this file, joined by backslashes.
  std::u16string full_name() const;

  // The name, kept by the catalog as long as the file.
  std::u16string_view name() const { return name_; }
  int64_t created() const { return created_; }
  int64_t modified() const { return modified_; }
  int64_t content_address() const { return content_address_; }
  int64_t header_address() const { return header_address_; }
  // The catalog that made the file and lists it; never null.
  v8catalog* catalog() const { return catalog_; }
  v8file* previous() const { return previous_; }
  v8file* next() const { return next_; }
  bool loaded() const { return loaded_; }
  bool content_changed() const { return content_changed_; }
  bool header_changed() const { return header_changed_; }

 private:
  friend class v8catalog;
  enum class container_state { unknown, container, not_container };

  v8file(v8catalog* catalog, std::u16string_view name, int64_t content_address, int64_t header_address, int64_t created,
         int64_t modified);

  std::recursive_mutex lock_;
  v8catalog* catalog_;
  std::u16string_view name_;
  int64_t created_;
  int64_t modified_;
  int64_t content_address_;
  int64_t header_address_;
  std::unique_ptr<memory_stream> content_;
  std::unique_ptr<v8catalog> nested_catalog_;
  v8file* previous_ = nullptr;
  v8file* next_ = nullptr;
  container_state container_state_ = container_state::unknown;
  bool loaded_ = false;
  bool content_changed_ = false;
  bool header_changed_ = false;
  bool closing_ = false;
};

}  // namespace idscout
