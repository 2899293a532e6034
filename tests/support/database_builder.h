#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "database/database.h"

namespace idscout::testing {

// How `database_builder::add_object` lays an object out.
struct object_options {
  // 8.3.8.0 only: the placement level written in the header (0: the header
  // lists the data pages; otherwise it lists placement pages).
  int16_t placement_level = 0;
  // Empty pages left before each page of the object, to scatter it over the file.
  uint32_t gap = 0;
};

// Lays out a database file byte for byte: the header page, the free-block
// object (page 1), the root object (page 2) and any number of data objects.
// Pages are kept only where something was written, so a file of tens of
// gigabytes holding a few real pages costs little memory, and `write_to`
// leaves the untouched pages as holes of a sparse file.
class database_builder {
 public:
  // The header page's fields; `bytes()` and `write_to` lay them out as set, so
  // tests can damage them.
  struct header_fields {
    std::array<uint8_t, 8> signature{'1', 'C', 'D', 'B', 'M', 'S', 'V', '8'};
    std::array<uint8_t, 4> version{};
    std::optional<uint32_t> page_count;  // the true page count when empty
    uint32_t page_size_field = 0;         // offset 20
  };

  // A database of `version` (its four header bytes) whose pages are
  // `page_size` bytes; the 8.3.8.0 family also writes the page size at offset
  // 20. Page 1 holds an empty free-block object, page 2 an empty root object.
  explicit database_builder(db_ver version, uint32_t page_size = 4096);

  header_fields& header() { return header_; }
  db_ver version() const { return version_; }
  uint32_t page_size() const { return page_size_; }
  // Pages laid out so far, holes included.
  uint32_t page_count() const { return next_page_; }

  // Appends `count` pages of zero bytes that are never stored.
  void skip_pages(uint64_t count);
  // Appends a page holding `bytes` (at most one page, zero-filled to its end);
  // returns its number.
  uint32_t add_page(std::span<const uint8_t> bytes = {});
  // The stored bytes of `page`, created zero-filled when it is a hole; tests
  // change them to damage a file.
  std::vector<uint8_t>& page(uint32_t page);

  // Lays out an object holding `content`; returns its header page.
  uint32_t add_object(std::span<const uint8_t> content, const object_options& options = {});
  // Lays out `content` as the root object, header page 2.
  void set_root(std::span<const uint8_t> content, const object_options& options = {});
  // Lays out the free-block object of page 1 listing `free_pages`.
  void set_free_pages(std::span<const uint32_t> free_pages);

  // The whole file.
  std::vector<uint8_t> bytes() const;
  // Writes the file to `path`: stored pages at their places, then the length
  // set with a truncate so that holes stay unallocated.
  void write_to(const std::filesystem::path& path) const;

 private:
  // Writes an object's header into `header_page` and its pages after the end.
  void lay_out_object(uint32_t header_page, std::span<const uint8_t> content, const object_options& options);
  // Appends a page after `gap` empty ones; returns its number.
  uint32_t add_page_after_gap(uint32_t gap, std::span<const uint8_t> bytes);
  std::vector<uint8_t> header_page() const;

  db_ver version_;
  uint32_t page_size_;
  header_fields header_;
  uint32_t next_page_ = 3;
  std::map<uint32_t, std::vector<uint8_t>> pages_;
};

// Little-endian writes into a page, for builders and tests that damage pages.
void store_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void store_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void store_u64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value);

// `count` bytes of a pattern that differs from page to page and from byte to
// byte, so that a misplaced piece shows.
std::vector<uint8_t> patterned_bytes(size_t count, uint32_t seed = 1);

}  // namespace idscout::testing
