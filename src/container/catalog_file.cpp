#include "container/catalog_file.h"

#include <exception>
#include <vector>

#include "container/catalog.h"
#include "container/container_format.h"

namespace idscout {

v8file::v8file(v8catalog* catalog, std::u16string_view name, int64_t content_address, int64_t header_address,
               int64_t created, int64_t modified)
    : catalog_(catalog),
      name_(name),
      created_(created),
      modified_(modified),
      content_address_(content_address),
      header_address_(header_address) {}

v8file::~v8file() {
  // Set first so that the nested catalog's destructor does not call back into unload_content; the
  // call below does the write-back itself.
  closing_ = true;
  try {
    unload_content();
  } catch (const std::exception&) {
    // A failed write-back cannot be reported from a destructor.
  }
}

void v8file::load_content() {
  std::lock_guard guard(lock_);
  if (!loaded_) {
    content_ = catalog_->read_content(content_address_);
    loaded_ = true;
  }
}

void v8file::unload_content() {
  // The nested catalog is taken out first, since its destruction unloads this
  // file again, and destroyed outside this file's lock, since it takes the
  // locks of its own files, which are always taken before this one.
  std::unique_ptr<v8catalog> nested;
  {
    std::lock_guard guard(lock_);
    if (!loaded_) return;
    nested = std::move(nested_catalog_);
  }
  nested.reset();
  std::lock_guard guard(lock_);
  if (!loaded_) return;
  if (catalog_->data_ != nullptr && (content_changed_ || header_changed_)) catalog_->write_back(*this);
  content_.reset();
  container_state_ = container_state::unknown;
  loaded_ = false;
  content_changed_ = false;
  header_changed_ = false;
}

void v8file::read_all(stream& target) {
  std::lock_guard guard(lock_);
  load_content();
  const std::vector<uint8_t>& bytes = content_->bytes();
  target.write(bytes.data(), bytes.size());
}

std::span<const uint8_t> v8file::content_bytes() {
  std::lock_guard guard(lock_);
  load_content();
  return content_->bytes();
}

bool v8file::is_container() {
  std::lock_guard guard(lock_);
  if (container_state_ != container_state::unknown) return container_state_ == container_state::container;
  load_content();
  bool found = detect_container(*content_) != nullptr;
  container_state_ = found ? container_state::container : container_state::not_container;
  return found;
}

v8catalog* v8file::as_catalog() {
  std::lock_guard guard(lock_);
  if (!is_container()) return nullptr;
  if (!nested_catalog_) nested_catalog_ = std::make_unique<v8catalog>(*this);
  return nested_catalog_.get();
}

std::u16string v8file::full_name() const {
  std::vector<const v8file*> chain{this};
  for (const v8file* f = this; f->catalog_->owner_file_ != nullptr;) {
    f = f->catalog_->owner_file_;
    chain.push_back(f);
  }
  std::u16string result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!result.empty()) result += u'\\';
    result += (*it)->name_;
  }
  return result;
}

}  // namespace idscout
