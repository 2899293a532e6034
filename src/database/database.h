#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "messages/message_registrator.h"
#include "database/page_cache.h"
#include "database/weighed_failures.h"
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

// How a database file that cannot be opened is told: as idscout tells it
// ("Ошибка открытия файла базы (файл открыт другой программой?)"), or as
// "Ошибка открытия файла" with the path as given (Файл) and the system's
// reason (Причина).
enum class open_failure_text { presumed_held, with_reason };

// What opening a database reads, and how.
struct database_options {
  open_failure_text open_failure = open_failure_text::presumed_held;
  // The tables read in full, CONFIG's way (names ignoring case).
  std::vector<std::u16string> wanted = {u"CONFIG"};
  // Those of them whose records are fetched with their objects (see T_1CD).
  std::vector<std::u16string> read_whole;
  // Told the progress of the catalogue's read ("Чтение таблиц N"); may be empty.
  std::function<void(const std::u16string&)> progress;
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
  // catalogue. Never throws for a bad file: what failed is kept in
  // opening_failures, and a file that cannot be opened or has a bad header
  // leaves the object not open (told as options.open_failure says). The tables
  // named in options.wanted are read in full, CONFIG's way; only the faults of
  // the file, the catalogue and CONFIG decide (failure_weight::deciding),
  // another table's are incidental, since it never decides what the base
  // holds. The objects of those tables are opened after every description is
  // read, their reads made together, with the records of the tables named in
  // options.read_whole (whose records are all read, as a rule few) when their
  // data objects are small.
  explicit T_1CD(const std::u16string& path, database_options options = {});
  // Destroys the objects and the tables, then releases the page cache, then
  // closes the file.
  ~T_1CD();
  T_1CD(const T_1CD&) = delete;
  T_1CD& operator=(const T_1CD&) = delete;

  // True when the file is open; nothing else may be used otherwise.
  bool is_open() const { return stream != nullptr; }
  // What opening the file and reading its catalogue met, in order.
  const weighed_failures& opening_failures() const { return failures_; }

  // Copies the first `count` bytes of `page` (a whole page when negative; never
  // more than the page size) into `destination`. False when the database is
  // not open (adding nothing) or the page cannot be read (added to `met`).
  bool read_block(uint32_t page, uint8_t* destination, failures& met, int32_t count = -1);
  // The cached bytes of `page`, read-only, owned by the page cache; valid until
  // the page leaves the cache (no sooner than maximum - 1 further fetches of
  // other pages). Null when not open (adding nothing) or unreadable (added to
  // `met`).
  const uint8_t* get_block(uint32_t page, failures& met);

  // The kept table named `name` ignoring case (one of those wanted), owned by
  // the database; null when there is none.
  table* table_named(std::u16string_view name) const;

  // Copies `count` bytes from byte `offset` of `page` on, running on into the
  // pages that follow, into `destination`: from the page cache for pages
  // cached there, straight from the file otherwise, without caching them.
  // False when not open (adding nothing) or unreadable (added to `met` as
  // `get_block` adds it, naming the first page beyond the file). A caller
  // that reads quietly drops `met`.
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
  void open_file(const std::u16string& given_path, open_failure_text told);
  // Checks the header's signature, version, page size and length; the
  // failure that keeps the file from being read, if any.
  outcome check_header(const uint8_t* header, uint64_t file_size);
  // Opens the free-block and root objects and reads the table catalogue.
  void read_table_catalogue();
  // The steps of that read: the root content (its bytes stay in `held` where
  // they are not the root object's own), the tables read in full with their
  // descriptions accepted, the fetch of their objects ahead of opening them,
  // and the opening, which keeps the tables that come out good.
  std::span<const uint8_t> read_root(std::vector<uint8_t>& held);
  std::vector<std::unique_ptr<table>> read_descriptions(std::span<const uint32_t> entries);
  void fetch_table_objects(const std::vector<std::unique_ptr<table>>& described);
  void keep_tables(std::vector<std::unique_ptr<table>> described);
  // Keeps a failure of the file or its catalogue: it decides.
  void keep(failure met) { failures_.add(std::move(met), failure_weight::deciding); }
  // A page that cannot be read; `page_total` is the file's length in pages.
  static failure page_beyond_file(uint32_t page, uint64_t page_total);

  database_options options_;  // the tables wanted, those read whole, the progress
  weighed_failures failures_;  // met opening the file and reading its catalogue
  std::unique_ptr<file_stream> file_;  // the open file, read through `stream`
  bool large_ = false;                 // longer than the size for scattered reads
};

}  // namespace idscout
