/*
 * Opens a 1CDBMSV8 database file, checks its header and serves its pages to the objects and tables
 * built on it. The constructor opens and checks the file first and reads the table catalogue only
 * when that left a stream. Single pages then go through the page cache, while runs of pages and
 * planned fetches can take their bytes from the stream directly. A non-null stream is the mark of
 * an open database that the read methods test first. Read faults caught here become failures or a
 * plain false, so callers get results instead of exceptions.
 */
#include "database/database.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "database/common.h"
#include "database/object.h"
#include "database/page_cache.h"
#include "database/table.h"
#include "platform/fault.h"
#include "platform/path.h"
#include "platform/text.h"

namespace idscout {

namespace {

// Covers the fields read at opening: the signature at 0, four version bytes at 8, the page count
// at 12 and the page size at 20, which ends at byte 24.
constexpr size_t kHeaderSize = 24;
constexpr uint32_t kSmallestPage = 4096;
constexpr uint32_t kLargestPage = 65536;
// The planned reads of a database longer than this are made with no
// read-ahead of the system's: they lie at scattered pages, and reading ahead
// of each would carry pages no one reads, which on a file server costs the
// wire. Other reads (records, blobs: one after another) keep it, and so does
// a smaller database, whose read-ahead brings the whole file in few requests.
constexpr uint64_t kScatteredReadsFrom = uint64_t{64} << 20;

constexpr char16_t kNotDatabase[] = u"Файл не является базой 1С (сигнатура не равна \"1CDBMSV8\")";

struct known_version {
  const char16_t* text;
  db_ver code;
};

// A version missing here gets code 0 and is refused by check_header. Those listed use 4096-byte
// pages, except ver8_3_8_0, whose page size is taken from the header.
constexpr std::array<known_version, 6> kVersions{{
    {u"8.0.3.0", ver8_0_3_0},
    {u"8.0.5.0", ver8_0_5_0},
    {u"8.1.0.0", ver8_1_0_0},
    {u"8.2.0.0", ver8_2_0_0},
    {u"8.2.14.0", ver8_2_14_0},
    {u"8.3.8.0", ver8_3_8_0},
}};

// The four version bytes of the header as signed decimals joined by dots.
std::u16string format_version(const uint8_t* bytes) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += u'.';
    text += decimal_text(int64_t{static_cast<int8_t>(bytes[i])});
  }
  return text;
}

// The code of a supported version text, or 0.
int32_t version_code(const std::u16string& text) {
  for (const known_version& known : kVersions)
    if (text == known.text) return known.code;
  return 0;
}

}  // namespace

T_1CD::T_1CD(const std::u16string& path, database_options options) : options_(std::move(options)) {
  file_name = expand_path(path);
  open_file(path, options_.open_failure);
  if (is_open()) read_table_catalogue();
}

T_1CD::~T_1CD() {
  // The order is spelled out because the implicit one would destroy file_, declared last, before
  // the stream that reads through it.
  free_object.reset();
  root_object.reset();
  for (std::unique_ptr<table>& kept : tables) kept.reset();
  tables.clear();
  table_count = 0;
  table_config = nullptr;
  pages.release_all();
  stream.reset();
  file_.reset();
}

void T_1CD::open_file(const std::u16string& given_path, open_failure_text told) {
  std::unique_ptr<file_stream> file;
  try {
    file = std::make_unique<file_stream>(file_name, file_mode::read_shared);
  } catch (const fault& refused) {
    // The path as the caller gave it is told here, though the expanded file_name is what was
    // opened.
    keep(told == open_failure_text::with_reason
             ? failure(u"Ошибка открытия файла", u"Файл", given_path, u"Причина", refused.description())
             : failure(u"Ошибка открытия файла базы (файл открыт другой программой?)"));
    return;
  }
  try {
    uint8_t header[kHeaderSize] = {};
    const size_t got = file->read_at(0, header, kHeaderSize);
    if (got < kHeaderSize) {
      keep(failure(kNotDatabase));
      return;
    }
    const uint64_t file_size = static_cast<uint64_t>(file->size());
    // Sets page_size and page_count, which the page cache setup below depends on.
    if (outcome checked = check_header(header, file_size); !checked) {
      keep(std::move(checked).error());
      return;
    }
    large_ = file_size > kScatteredReadsFrom;
    // The stream is built on the file object itself; moving the unique_ptr afterwards leaves that
    // object at the same address.
    stream = std::make_unique<prefetch_stream>(*file);
    file_ = std::move(file);
    pages.set_page_size(page_size);
    pages.init_index(page_count);
    const uint32_t header_count = load_u32(header + 12);
    // A differing count is kept as a failure but the database stays open, and page_count from the
    // file's length goes on bounding the reads.
    if (header_count != page_count) {
      keep(failure(u"Длина файла в блоках и количество блоков в заголовке не равны", u"Длина файла в блоках",
                   decimal_text(uint64_t{page_count}), u"Блоков в заголовке", decimal_text(uint64_t{header_count})));
    }
  } catch (const fault& broken) {
    // The fault may come after the stream was set, so both are reset, stream first, and is_open
    // turns false.
    keep(failure(broken.description()));
    stream.reset();
    file_.reset();
  }
}

outcome T_1CD::check_header(const uint8_t* header, uint64_t file_size) {
  if (std::memcmp(header, "1CDBMSV8", 8) != 0) return failure(kNotDatabase);
  page_size = kSmallestPage;
  version_text = format_version(header + 8);
  version = version_code(version_text);
  if (version == ver8_3_8_0) page_size = load_u32(header + 20);
  if (version == 0 || page_size < kSmallestPage || page_size > kLargestPage) {
    return failure(u"Неподдерживаемая версия базы 1С", u"Версия базы", version_text);
  }
  page_count = static_cast<uint32_t>(file_size / page_size);
  // Multiplying back in 64 bits catches a remainder as well as a page count cut to 32 bits: 10000
  // bytes at 4096 give 2 pages, and 8192 differs from 10000.
  if (uint64_t{page_count} * page_size != file_size) {
    return failure(u"Длина файла базы не кратна длине страницы (" + hex_text(page_size) + u")", u"Длина файла",
                   hex_text(file_size));
  }
  return succeeded();
}

void T_1CD::fetch_objects(std::span<const uint32_t> header_pages, std::span<const uint32_t> next_pages,
                          std::span<const uint64_t> content_up_to) {
  if (!stream) return;
  stream->drop();
  std::vector<object_read_plan> plans;
  plans.reserve(header_pages.size());
  for (size_t i = 0; i < header_pages.size(); ++i) {
    plans.emplace_back(this, header_pages[i], i < content_up_to.size() ? content_up_to[i] : UINT64_MAX);
  }
  int64_t budget = static_cast<int64_t>(prefetch_stream::kDefaultBudget);
  std::vector<byte_range> wanted;
  for (bool more = true; more;) {
    more = false;
    wanted.clear();
    // The call to next must stand left of the ||: the other way round, the first plan with more to
    // read would keep the later ones from adding their step to this round.
    for (object_read_plan& plan : plans) more = plan.next(wanted, budget) || more;
    if (more && !fetch_stretches(wanted)) break;  // read again, and reported, when the objects are read
  }
  // The header pages of the next objects travel while these are read.
  wanted.clear();
  for (uint32_t page : next_pages) wanted.push_back({int64_t{page} * page_size, int64_t{page_size}});
  stream->announce(wanted);
}

bool T_1CD::fetch_stretches(std::span<const byte_range> wanted) {
  if (!stream) return false;
  if (large_) file_->expect_reads(read_pattern::scattered);
  bool fetched = true;
  try {
    stream->fetch(wanted);
  } catch (const fault&) {
    fetched = false;
  }
  // Reached after a failed fetch too, since the fault is caught above, so the scattered pattern
  // never stays on for later reads.
  if (large_) file_->expect_reads(read_pattern::as_system_sees_fit);
  return fetched;
}

failure T_1CD::page_beyond_file(uint32_t page, uint64_t page_total) {
  return failure(u"Попытка чтения блока за пределами файла.", u"Индекс блока", hex_text(page), u"Всего блоков",
                 hex_text(page_total));
}

const uint8_t* T_1CD::get_block(uint32_t page, failures& met) {
  if (!stream) return nullptr;
  if (page >= page_count) {
    met.add(page_beyond_file(page, page_count));
    return nullptr;
  }
  try {
    if (const uint8_t* bytes = pages.fetch(stream.get(), page)) return bytes;
    // The page was inside the file when it was opened: another program has
    // shortened the file since.
    met.add(page_beyond_file(page, static_cast<uint64_t>(stream->size()) / page_size));
  } catch (const fault& broken) {
    met.add(broken.description(), u"Индекс блока", hex_text(page));
  }
  return nullptr;
}

bool T_1CD::read_page_bytes(uint32_t page, uint32_t offset, size_t count, uint8_t* destination, failures& met) {
  if (!stream) return false;
  // The last page touched: with 4096-byte pages, 200 bytes from offset 4000 of page 5 end in page
  // 6. A count of 0 is set apart because count - 1 would wrap.
  const uint64_t last = count == 0 ? page : (uint64_t{page} * page_size + offset + count - 1) / page_size;
  if (last >= page_count) {
    // Names the first page outside the file: in a file of 10 pages, a run over pages 8 to 11 is
    // told as page 10.
    met.add(page_beyond_file(page >= page_count ? page : page_count, page_count));
    return false;
  }
  try {
    if (pages.read(stream.get(), page, offset, count, destination)) return true;
    met.add(page_beyond_file(page, static_cast<uint64_t>(stream->size()) / page_size));
  } catch (const fault& broken) {
    met.add(broken.description(), u"Индекс блока", hex_text(page));
  }
  return false;
}

size_t T_1CD::read_page_runs(std::span<const page_run> runs, failures& met) {
  if (!stream) return 0;
  // Once true, the runs are read one by one through read_page_bytes, which can use cached pages
  // and tells exactly which run failed.
  bool cached = false;
  for (const page_run& run : runs) {
    const uint64_t first = uint64_t{run.page} * page_size + run.offset;
    const uint64_t last = run.length == 0 ? run.page : (first + run.length - 1) / page_size;
    if (last >= page_count) cached = true;  // read alone below, which tells it
    for (uint64_t p = run.page; p <= last && !cached; ++p) cached = pages.is_cached(static_cast<uint32_t>(p));
  }
  if (runs.size() <= 1 || cached) {
    size_t done = 0;
    while (done < runs.size() &&
           read_page_bytes(runs[done].page, runs[done].offset, runs[done].length, runs[done].destination, met)) {
      ++done;
    }
    return done;
  }
  std::vector<read_request> reads;
  reads.reserve(runs.size());
  for (const page_run& run : runs) {
    reads.push_back({static_cast<int64_t>(uint64_t{run.page} * page_size + run.offset), run.length, run.destination, 0});
  }
  try {
    stream->read_together(reads);
  } catch (const fault& broken) {
    // A fault of the joint read can't be tied to one run, so the first run's page is named and
    // none counts as read.
    met.add(broken.description(), u"Индекс блока", hex_text(runs.front().page));
    return 0;
  }
  // Counts only the unbroken row of whole runs from the start; a short one ends it even if later
  // runs arrived.
  size_t done = 0;
  while (done < runs.size() && reads[done].got == runs[done].length) ++done;
  if (done < runs.size()) {
    // The file was shortened since it was opened.
    met.add(page_beyond_file(runs[done].page, static_cast<uint64_t>(stream->size()) / page_size));
  }
  return done;
}

table* T_1CD::table_named(std::u16string_view name) const {
  for (const std::unique_ptr<table>& kept : tables)
    if (equal_ignore_case(kept->name(), name)) return kept.get();
  return nullptr;
}

bool T_1CD::read_block(uint32_t page, uint8_t* destination, failures& met, int32_t count) {
  if (!stream) return false;
  const uint8_t* bytes = get_block(page, met);
  if (!bytes) return false;
  // A negative count means the whole page, and a larger one is cut to it: 5000 copies 4096 bytes
  // of a 4096-byte page.
  size_t size = count < 0 ? page_size : std::min<size_t>(static_cast<size_t>(count), page_size);
  std::memcpy(destination, bytes, size);
  return true;
}

}  // namespace idscout
