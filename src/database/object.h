#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database/blob.h"
#include "database/placement.h"
#include "platform/failure.h"
#include "platform/read_plan.h"

namespace idscout {

class T_1CD;
class stream;
class v8object;

// Whether `v8object::read_data` reads ahead of reads that follow one another.
enum class read_ahead { on, off };

// Chains of one blob file to read ahead: the object (not owned) and the first
// blocks of its chains (not owned), for v8object::fetch_blob_chains.
struct blob_chains {
  v8object* blob_file = nullptr;
  std::span<const uint32_t> first_blocks;
};

// What an object's header page made of it. The kind follows from the
// database's version and the header page number alone: page 1 always holds the
// free-block object.
enum object_kind_t : int32_t {
  kind_none = 0,      // the header was rejected
  kind_data_82 = 1,   // versions 8.0.3.0 to 8.2.14.0, "1CDBOBV8" header
  kind_free_82 = 2,   // the same, header page 1
  kind_data_838 = 3,  // version 8.3.8.0, header marked 0x1C 0xFD
  kind_free_838 = 4,  // version 8.3.8.0, header page 1, marked 0x1C 0xFF
};

// An object of the database: an internal file whose bytes are scattered over
// pages and found through its header page. It reads only the bytes it needs,
// with sized reads that bypass the database's page cache for pages not cached
// there, and reads ahead for reads that follow one another (see `read_data`);
// it must be destroyed before that cache is released.
class v8object {
 public:
  // Reads and checks the header page `header_page` of `base` (not owned, must
  // outlive the object). Never throws: a bad header leaves a `kind_none`
  // object, and what failed is added to `met`.
  v8object(T_1CD* base, uint32_t header_page, failures& met);
  ~v8object();
  v8object(const v8object&) = delete;
  v8object& operator=(const v8object&) = delete;

  // The content length in bytes (for `kind_free_82`, four bytes per entry).
  uint64_t get_length() const;
  // The whole content, read once and kept by the object until it is destroyed.
  // Null when the length is 0 or the content cannot be read (what failed is
  // added to `met`).
  const uint8_t* get_data(failures& met);
  // The whole content as UTF-16LE text of length / 2 code units, read straight
  // into the string. Empty when the length is 0 or the content cannot be read
  // (what failed is added to `met`, as by `get_data`). Nothing is kept by the
  // object.
  std::u16string read_utf16le_text(failures& met);
  // Copies `count` bytes of the content from byte `start` into `destination`
  // and returns `destination`. Null when the range lies beyond the content or
  // a page cannot be read (what failed is added to `met`; the bytes copied so
  // far stay), and for a `kind_none` object (adding nothing: its header
  // failed when it was opened). A read that starts where the previous one
  // ended, or a little after it, reads ahead into a window owned by the
  // object, twice as far each time up to 256 KiB; a read elsewhere reads just
  // its own bytes and starts the read-ahead over.
  uint8_t* read_data(uint8_t* destination, uint64_t start, uint64_t count, failures& met);

  // Reads the blob whose chain of 256-byte blocks starts at `first_block` of
  // this object's content into `target` (emptied first when `placing` says
  // so), adding what fails to `met`, and returns `target`. Defined with the
  // blob reader.
  stream& read_blob(stream& target, uint32_t first_block, uint32_t length, blob_target placing, failures& met);
  // Reads together, ahead of reading the blobs whose chains start at
  // `first_blocks` of this object's content, the blocks of those chains, a
  // link of every chain at a time (see T_1CD::fetch_stretches), so that the
  // blobs' reads find them fetched. Gives nothing back: a chain whose pages
  // do not tell where it goes just ends here, and fails when it is read.
  // Defined with the blob reader.
  void fetch_blob_chains(std::span<const uint32_t> first_blocks);
  // The same for the chains of several blob files of one database together,
  // a link of every chain of all of them at a time.
  static void fetch_blob_chains(std::span<const blob_chains> files);
  // Turns the read-ahead of `read_data` on (as it is when the object is made)
  // or off, for reads whose bytes were fetched ahead: past them it would
  // carry pages no one reads, each a round trip of its own on a file server.
  void set_read_ahead(read_ahead mode) { reading_ahead_ = mode == read_ahead::on; }

  T_1CD* base;                  // the database; not owned
  uint64_t length = 0;          // bytes, or entries for kind_free_82
  int32_t object_kind = kind_none;
  int32_t placement_level = 0;  // 8.3.8.0 data objects: 0 or non-zero
  uint32_t placement_size = 0;  // entries in `placement`
  std::unique_ptr<uint32_t[]> placement;  // page numbers from the header page
  uint32_t header_page = UINT32_MAX;      // all ones after a rejected header
  std::unique_ptr<uint8_t[]> data;        // the whole content once read

 private:
  // What the placement page `listed_which_` says (objects whose header lists
  // placement pages), as far as it was read.
  uint64_t listed_which_ = UINT64_MAX;
  placement_list listed_;
  // The read-ahead window: `window_size_` content bytes from `window_start_`
  // on, in a buffer of `window_room_` bytes that is not cleared between
  // windows; where the last read ended; how far the next window reaches.
  std::unique_ptr<uint8_t[]> window_;
  size_t window_room_ = 0;
  size_t window_size_ = 0;
  uint64_t window_start_ = 0;
  uint64_t last_end_ = UINT64_MAX;
  uint64_t span_ = 0;
  bool reading_ahead_ = true;
  // Where the content's pages lie in the file, for fetch_blob_chains: read
  // once, quietly, as far as the header and placement pages tell.
  std::vector<uint32_t> fetch_pages_;
  bool fetch_pages_read_ = false;

  // Which content pages a copy goes through: any page of the content,
  // reading placement pages as needed, or only those whose numbers are at
  // hand (for reading ahead: no placement page is read).
  enum class content_reach { any_page, pages_at_hand };

  // Sets the fields of a rejected header.
  void reset();
  // Copies up to `count` content bytes from `start` (a range inside the
  // content) through the pages `reach` allows, one read for each run of
  // content pages that lie one after another in the file, and returns how
  // many were copied: fewer when a page is out of reach or cannot be read
  // (what failed is added to `met`).
  uint64_t copy_content(uint8_t* destination, uint64_t start, uint64_t count, content_reach reach, failures& met);
  // Serves `read_data` for an object whose content is not held whole.
  bool read_ahead_into(uint8_t* destination, uint64_t start, uint64_t count, failures& met);
  // The number of the file page that holds content page `index`; false when a
  // placement page cannot be read or is damaged, or the index lies beyond the
  // placement kept (what failed is added to `met`).
  bool content_page(uint64_t index, uint32_t* page, failures& met);
  // The same without reading anything: false whenever the answer is not at
  // hand or `content_page` would fail.
  bool content_page_at_hand(uint64_t index, uint32_t* page) const;
  // Reads the entries of placement page `which` that the content can use (at
  // least up to `slot`); false when the page cannot be read (added to `met`).
  bool load_listed(uint64_t which, uint32_t slot, failures& met);
  // Whether a content of `total` bytes can be read whole into memory; when
  // not, adds to `met` that it is longer than the database file or than the
  // process can hold.
  bool check_whole_length(uint64_t total, failures& met) const;
  // The content of `total` bytes does not fit in memory.
  failure no_memory(uint64_t total) const;
  // The content lies beyond the pages the file can hold.
  failure beyond_file() const;
  // Where the content's pages lie in the file, as far as the header page and
  // the placement pages tell, read without giving anything back: at most one
  // entry for each page of the content and of the file.
  std::vector<uint32_t> content_pages_quietly();
};

// The reads that opening an object and reading its whole content make, worked
// out a step at a time ahead of making them, so that the reads of many
// objects (the table descriptions a root lists) are asked for together, a
// step for all of them at once: first the start of the header page, then the
// rest of its entries, then the placement pages the content uses, then the
// content pages. Each step looks at the bytes the step before asked for,
// read through the database's stream (from what was fetched), and gives no
// failure back: a damaged object just ends its plan, and fails when it is
// read. The stretches are those v8object reads, so that it finds them fetched.
class object_read_plan {
 public:
  // Plans the object whose header page is `header_page` of `base` (not owned,
  // open, outliving the plan): what opening it reads, and what reading its
  // whole content reads when it is no longer than `content_up_to` bytes.
  object_read_plan(T_1CD* base, uint32_t header_page, uint64_t content_up_to = UINT64_MAX);

  // Appends the stretches of the file that the next step reads, taking their
  // length from `budget` and planning nothing when it would not cover them.
  // False when the plan has ended (nothing appended).
  bool next(std::vector<byte_range>& wanted, int64_t& budget);

 private:
  enum class step { header, entries, placement, content, done };

  // Each step appends the stretches it reads (see `next`) and gives the step
  // that follows it. The start of the header page with its first entry.
  step plan_header(std::vector<byte_range>& wanted, int64_t& budget);
  // The header's other entries, once its start says how many there are.
  step plan_entries(std::vector<byte_range>& wanted, int64_t& budget);
  // The placement pages the content uses, or the content pages themselves
  // where the header lists them; nothing for a content longer than planned.
  step plan_placement(std::vector<byte_range>& wanted, int64_t& budget);
  // The content pages the placement pages list.
  step plan_content(std::vector<byte_range>& wanted, int64_t& budget);

  // Appends the file stretches of the content pages, one for each page.
  void want_content(const std::vector<uint32_t>& pages, std::vector<byte_range>& wanted, int64_t& budget);
  // Appends `range` when `budget` covers it; false otherwise.
  static bool take(byte_range range, std::vector<byte_range>& wanted, int64_t& budget);
  // Reads `count` bytes at `offset` of page `page` quietly; false when they cannot be read.
  bool read(uint32_t page, uint32_t offset, size_t count, uint8_t* destination) const;

  T_1CD* base_;
  uint32_t header_page_;
  uint64_t content_up_to_;
  step step_ = step::header;
  int32_t kind_ = kind_none;
  uint64_t length_ = 0;
  int32_t level_ = 0;
  uint32_t entries_ = 0;                  // entries of the header page kept
  std::vector<uint32_t> placement_;       // the header page's entries, once read
};

}  // namespace idscout
