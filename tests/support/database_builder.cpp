/*
 * Builds a database file in memory as a sparse map of pages, with next_page_ as the count of pages
 * laid out so far. Data, placement and free-list pages are appended through add_page_after_gap,
 * while pages 1 and 2 have fixed numbers and are replaced in place. An object's pages are written
 * before its header, because the header lists their numbers. Page 0 is not in the map: bytes and
 * write_to make it from header_ when they run, so changes made through header() count up to then.
 */
#include "support/database_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace idscout::testing {

namespace {

// One count word and 1023 page numbers make 1024 words, exactly one page of 4096 bytes.
constexpr uint32_t kSlots82 = 1023;  // data pages per "1CDBOBV8" placement page

std::array<uint8_t, 4> version_bytes(db_ver version) {
  switch (version) {
    case ver8_0_3_0: return {8, 0, 3, 0};
    case ver8_0_5_0: return {8, 0, 5, 0};
    case ver8_1_0_0: return {8, 1, 0, 0};
    case ver8_2_0_0: return {8, 2, 0, 0};
    case ver8_2_14_0: return {8, 2, 14, 0};
    case ver8_3_8_0: return {8, 3, 8, 0};
  }
  throw std::invalid_argument("unknown database version");
}

std::vector<uint8_t> entries_bytes(std::span<const uint32_t> entries) {
  std::vector<uint8_t> bytes(entries.size() * 4);
  for (size_t i = 0; i < entries.size(); ++i) store_u32(bytes, i * 4, entries[i]);
  return bytes;
}

}  // namespace

// at() throws std::out_of_range when the value would run past the end of the page.
void store_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void store_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void store_u64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// The bytes depend on the seed and the index alone, so a test can make the expected content again,
// and a shorter run is a prefix of a longer one with the same seed.
std::vector<uint8_t> patterned_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t x = static_cast<uint32_t>(i) + seed * 0x9E3779B9u;
    x ^= x >> 13;
    x *= 0x5BD1E995u;
    x ^= x >> 15;
    bytes[i] = static_cast<uint8_t>(x);
  }
  return bytes;
}

database_builder::database_builder(db_ver version, uint32_t page_size) : version_(version), page_size_(page_size) {
  header_.version = version_bytes(version);
  if (version == ver8_3_8_0) header_.page_size_field = page_size;
  // Empty lists append no pages, so a new builder has a page count of 3: the header page and these
  // two headers.
  set_free_pages({});
  set_root({});
}

void database_builder::skip_pages(uint64_t count) {
  // Page numbers are 32 bits wide; the check comes before the change, so a refused call leaves the
  // count as it was.
  if (next_page_ + count > UINT32_MAX) throw std::length_error("too many pages");
  next_page_ += static_cast<uint32_t>(count);
}

uint32_t database_builder::add_page(std::span<const uint8_t> bytes) { return add_page_after_gap(0, bytes); }

// With next_page_ at 3 and a gap of 2, pages 3 and 4 stay holes, the bytes go to page 5 and
// next_page_ becomes 6. Too many bytes are refused before any page is taken.
uint32_t database_builder::add_page_after_gap(uint32_t gap, std::span<const uint8_t> bytes) {
  if (bytes.size() > page_size_) throw std::length_error("more than one page of bytes");
  skip_pages(gap);
  uint32_t number = next_page_;
  skip_pages(1);
  std::vector<uint8_t>& stored = page(number);
  std::copy(bytes.begin(), bytes.end(), stored.begin());
  return number;
}

// The reference stays valid while other pages are added, as std::map does not move its nodes. The
// number should lie below page_count(), which alone sets the length of the file.
std::vector<uint8_t>& database_builder::page(uint32_t number) {
  if (number == 0) throw std::invalid_argument("the header page is laid out from header()");
  std::vector<uint8_t>& stored = pages_[number];
  if (stored.empty()) stored.assign(page_size_, 0);
  return stored;
}

// The header's number is taken first, so it precedes the object's other pages. With 4096-byte
// pages, no gap and an older version, 5000 bytes on a new builder give header 3, data pages 4 and
// 5 and placement page 6.
uint32_t database_builder::add_object(std::span<const uint8_t> content, const object_options& options) {
  uint32_t header = add_page_after_gap(options.gap, {});
  lay_out_object(header, content, options);
  return header;
}

// Pages of an earlier root object stay in the file, but the new header no longer lists them.
void database_builder::set_root(std::span<const uint8_t> content, const object_options& options) {
  lay_out_object(2, content, options);
}

void database_builder::lay_out_object(uint32_t header_number, std::span<const uint8_t> content,
                                      const object_options& options) {
  // The data pages, in content order.
  std::vector<uint32_t> data_pages;
  // The last piece may be shorter than a page and is zero-filled; empty content takes no data
  // pages.
  for (size_t at = 0; at < content.size(); at += page_size_)
    data_pages.push_back(add_page_after_gap(options.gap, content.subspan(at, std::min<size_t>(page_size_, content.size() - at))));

  std::vector<uint8_t> header(page_size_, 0);
  std::vector<uint32_t> entries;
  if (version_ != ver8_3_8_0) {
    if (content.size() > UINT32_MAX) throw std::length_error("object too long for a 32-bit length");
    // Each placement page starts with the count of numbers it lists: 1500 data pages make two
    // placement pages, of 1023 and 477 entries.
    for (size_t first = 0; first < data_pages.size(); first += kSlots82) {
      size_t listed = std::min<size_t>(kSlots82, data_pages.size() - first);
      std::vector<uint32_t> words{static_cast<uint32_t>(listed)};
      words.insert(words.end(), data_pages.begin() + first, data_pages.begin() + first + listed);
      entries.push_back(add_page_after_gap(options.gap, entries_bytes(words)));
    }
    std::memcpy(header.data(), "1CDBOBV8", 8);
    store_u32(header, 8, static_cast<uint32_t>(content.size()));
  } else {
    // Any level other than 0 gives a single layer of placement pages, whatever number is written
    // in the header.
    if (options.placement_level == 0) {
      entries = data_pages;
    } else {
      // These placement pages have no count word, so a 4096-byte page lists 1024 data pages and
      // unused slots stay zero.
      const size_t slots = page_size_ / 4;
      for (size_t first = 0; first < data_pages.size(); first += slots) {
        size_t listed = std::min(slots, data_pages.size() - first);
        entries.push_back(add_page_after_gap(
            options.gap, entries_bytes(std::span<const uint32_t>(data_pages).subspan(first, listed))));
      }
    }
    header[0] = 0x1C;
    header[1] = 0xFD;
    store_u16(header, 2, static_cast<uint16_t>(options.placement_level));
    store_u64(header, 16, content.size());
  }
  // Both layouts list their pages from offset 24, which leaves 1018 entries in a 4096-byte page.
  // At level 0 that limits an object to 1018 data pages, or 4,169,728 bytes.
  if (24 + entries.size() * 4 > page_size_) throw std::length_error("placement does not fit in the header page");
  std::vector<uint8_t> listed = entries_bytes(entries);
  std::copy(listed.begin(), listed.end(), header.begin() + 24);
  page(header_number) = std::move(header);
}

void database_builder::set_free_pages(std::span<const uint32_t> free_pages) {
  std::vector<uint8_t> header(page_size_, 0);
  std::vector<uint32_t> entries;
  size_t offset = 0;
  if (version_ != ver8_3_8_0) {
    std::vector<uint8_t> content = entries_bytes(free_pages);
    for (size_t at = 0; at < content.size(); at += page_size_)
      entries.push_back(add_page(std::span<const uint8_t>(content).subspan(at, std::min<size_t>(page_size_, content.size() - at))));
    std::memcpy(header.data(), "1CDBOBV8", 8);
    // This length counts page numbers, not bytes as in lay_out_object: three free pages give 3,
    // not 12.
    store_u32(header, 8, static_cast<uint32_t>(free_pages.size()));
    offset = 24;
  } else {
    entries.assign(free_pages.begin(), free_pages.end());
    header[0] = 0x1C;
    header[1] = 0xFF;
    offset = 8;
  }
  if (offset + (entries.size() + 1) * 4 > page_size_) throw std::length_error("free list does not fit");
  std::vector<uint8_t> listed = entries_bytes(entries);
  std::copy(listed.begin(), listed.end(), header.begin() + offset);
  page(1) = std::move(header);
}

std::vector<uint8_t> database_builder::header_page() const {
  std::vector<uint8_t> bytes(page_size_, 0);
  std::copy(header_.signature.begin(), header_.signature.end(), bytes.begin());
  std::copy(header_.version.begin(), header_.version.end(), bytes.begin() + 8);
  // Unless a test sets the count, it is the number of pages laid out, holes included.
  store_u32(bytes, 12, header_.page_count.value_or(next_page_));
  store_u32(bytes, 20, header_.page_size_field);
  return bytes;
}

std::vector<uint8_t> database_builder::bytes() const {
  const uint64_t total = uint64_t{next_page_} * page_size_;
  // The limit of 1 GiB, itself allowed, is checked before allocating, since holes cost nothing in
  // the map but take real memory here.
  if (total > (uint64_t{1} << 30)) throw std::length_error("use write_to for a file this long");
  std::vector<uint8_t> file(static_cast<size_t>(total), 0);
  std::vector<uint8_t> header = header_page();
  std::copy(header.begin(), header.end(), file.begin());
  for (const auto& [number, stored] : pages_)
    std::copy(stored.begin(), stored.end(), file.begin() + static_cast<ptrdiff_t>(uint64_t{number} * page_size_));
  return file;
}

void database_builder::write_to(const std::filesystem::path& path) const {
  {
    // The inner scope closes the stream, and so writes out its buffer, before the file is resized
    // below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> header = header_page();
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const auto& [number, stored] : pages_) {
      // The map runs in page order, so the seeks go forward and skip over holes without writing
      // them.
      out.seekp(static_cast<std::streamoff>(uint64_t{number} * page_size_));
      out.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  // Pages skipped after the last stored one were never written, so the length has to be set
  // separately.
  std::filesystem::resize_file(path, uint64_t{next_page_} * page_size_);
}

}  // namespace idscout::testing
