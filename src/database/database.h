#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/message_registrator.h"
#include "database/page_cache.h"
#include "platform/failure.h"
#include "platform/prefetch_stream.h"
#include "platform/stream.h"

namespace idscout {

class table;
class v8object;

// Bytes of a run of pages that lie one after another in the file: `length`
// bytes from byte `offset` of `page` on, to be copied to `destination` (not owned).
struct page_run {
  uint32_t page = 0;
  uint32_t offset = 0;
  size_t length = 0;
  uint8_t* destination = nullptr;
};

// The format version of a database file, as `T_1CD::version` holds it. Code
// order matters: 6 means the 8.3.8.0 layouts, 1 and 2 the 8.0 layouts.
enum db_ver : int32_t {
  ver8_0_3_0 = 1,
  ver8_0_5_0 = 2,
  ver8_1_0_0 = 3,
  ver8_2_0_0 = 4,
  ver8_2_14_0 = 5,
  ver8_3_8_0 = 6,
};

// An open file database: the file, its header, its page size and the page
// cache every read goes through, the free-block and root objects and the
// table catalogue. Only one may exist at a time on each thread, since the page
// cache is per thread; it is used and destroyed on the thread that made it.
// The database only reads: no byte of the file is ever written.
class T_1CD {
 public:
  // Opens the database at `path` (relative paths are expanded) for reading,
  // with other programs allowed to use the file meanwhile, and reads its table
  // catalogue. Never throws for a bad file: failures are reported through
  // `active_registrator` and leave the object not open. `registrator` is the
  // one the caller has installed as `active_registrator`; it is not owned.
  // With `explain_open_failure`, a file that cannot be opened is reported as
  // "Ошибка открытия файла" with the path as given (Файл) and the system's
  // reason (Причина). The tables named in `wanted` (ignoring case) are read in
  // full, CONFIG's way; only CONFIG's faults are errors, another table's are
  // reported as warnings, since it never decides what the base holds. The
  // objects of those tables are opened after every description is read, their
  // reads made together, with the records of the tables named in `read_whole`
  // (whose records are all read, as a rule few) when their data objects are
  // small.
  T_1CD(const std::u16string& path, MessageRegistrator* registrator, bool explain_open_failure = false,
        std::vector<std::u16string> wanted = {u"CONFIG"}, std::vector<std::u16string> read_whole = {});
  // Destroys the objects and the tables, then releases the page cache, then
  // closes the file.
  ~T_1CD();
  T_1CD(const T_1CD&) = delete;
  T_1CD& operator=(const T_1CD&) = delete;

  // True when the file is open; nothing else may be used otherwise.
  bool is_open() const { return stream != nullptr; }

  // Copies the first `count` bytes of `page` (a whole page when negative; never
  // more than the page size) into `destination`. False when the database is
  // not open (silently) or the page cannot be read (reported).
  bool read_block(uint32_t page, uint8_t* destination, int32_t count = -1);
  // The cached bytes of `page`, read-only, owned by the page cache; valid until
  // the page leaves the cache (no sooner than maximum - 1 further fetches of
  // other pages). Null when not open (silently) or unreadable (reported).
  const uint8_t* get_block(uint32_t page);

  // The kept table named `name` ignoring case (one of those wanted), owned by
  // the database; null when there is none.
  table* table_named(std::u16string_view name) const;

  // Copies `count` bytes from byte `offset` of `page` on, running on into the
  // pages that follow, into `destination`: from the page cache for pages
  // cached there, straight from the file otherwise, without caching them.
  // False when not open (adding nothing) or unreadable (adding to `met` what
  // `get_block` reports, naming the first page beyond the file).
  bool read_page_bytes(uint32_t page, uint32_t offset, size_t count, uint8_t* destination, failures& met);

  // Reads the runs as read_page_bytes reads each, all of them together (see
  // stream::read_together) unless a page of theirs is in the page cache, and
  // returns how many of the first runs arrived whole. For a run that did not,
  // what read_page_bytes would add is added to `met`; those after it may have
  // been copied all the same.
  size_t read_page_runs(std::span<const page_run> runs, failures& met);

  // Reads together, ahead of opening them, what opening the objects whose
  // header pages are `header_pages` and reading their whole contents will
  // read (see object_read_plan), a step for all of them at a time, and keeps
  // it for those reads, forgetting what was fetched for earlier objects; then
  // announces the header pages of the objects to be read next, `next_pages`,
  // so that they travel meanwhile (see stream::announce). With
  // `content_up_to` (one for each header page), an object's content is
  // fetched only when it is no longer than that. Reports nothing: a read that
  // fails here is made again, and reported, when the objects are read.
  void fetch_objects(std::span<const uint32_t> header_pages, std::span<const uint32_t> next_pages = {},
                     std::span<const uint64_t> content_up_to = {});
  // Reads the stretches of `wanted` together and keeps them beside what was
  // fetched before (see prefetch_stream::fetch), made as scattered reads where
  // the file is large. False when a read failed; nothing is reported: the
  // bytes are read again, and a failure reported, when they are read.
  bool fetch_stretches(std::span<const byte_range> wanted);

  std::u16string file_name;              // the path given, expanded to an absolute one
  std::unique_ptr<prefetch_stream> stream;  // reads the open file; null when not open
  page_cache pages;                      // the file's pages read and kept
  int32_t version = 0;                   // the db_ver code
  uint32_t page_size = 0;                // bytes per page
  uint32_t page_count = 0;               // file length / page size

  std::unique_ptr<v8object> free_object;  // header page 1
  std::unique_ptr<v8object> root_object;  // header page 2
  int32_t table_count = 0;                // number of tables kept
  std::vector<std::unique_ptr<table>> tables;  // the kept tables, in root-list order
  std::string locale;                     // the locale text of the root content
  table* table_config = nullptr;          // the kept table named CONFIG; not owned, may be null

  std::u16string version_text;  // the header's version, e.g. "8.2.14.0"

 private:
  // Opens the file and checks its header; leaves `stream` null on failure.
  void open_file(const std::u16string& given_path, bool explain_failure);
  // Opens the free-block and root objects and reads the table catalogue.
  void read_table_catalogue();
  // Reports a page that cannot be read; `page_total` is the file's length in pages.
  void report_page_beyond_file(uint32_t page, uint64_t page_total) const;

  std::vector<std::u16string> wanted_;  // the tables read in full
  std::vector<std::u16string> read_whole_;  // those whose records are fetched with their objects
  std::unique_ptr<file_stream> file_;  // the open file, read through `stream`
  bool large_ = false;                 // longer than the size for scattered reads
};

}  // namespace idscout
