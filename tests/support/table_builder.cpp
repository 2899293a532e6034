/*
 * Builds synthetic 1CD database files in memory for tests and opens them through the reader under
 * test. Data flows from small pieces to a whole file: value encoders feed record_writer, blob
 * chains come from blob_file_writer, and their bytes become objects whose header pages a table
 * description then names by number. So objects are added first, descriptions after them, and
 * catalogue_builder::bytes() comes last to lay out the root. The opening helpers write such a file
 * to disk, open it and pass what the opening met to the global current_recorder, if one is
 * installed.
 */
#include "support/table_builder.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

#include "database/table.h"
#include "frontend/identify_database.h"
#include "platform/text.h"
#include "support/report_recorder.h"

namespace idscout::testing {

namespace {

// Wraps the text in quotes and doubles each quote inside it, so a"b becomes "a""b" and the inner
// quote does not end the string.
std::u16string quote_text(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    out += c;
    if (c == u'"') out += u'"';
  }
  return out + u"\"";
}

std::u16string number(int64_t value) { return ascii_to_utf16(std::to_string(value)); }

// Bytes a value of the field takes in a record, the NULL flag included.
size_t record_size(const field_model& f) {
  // The NULL flag takes one byte in front of the value, whatever the type.
  const size_t n = f.nullable ? 1 : 0;
  const size_t length = static_cast<size_t>(f.length);
  const std::u16string& t = f.type;
  if (t == u"B") return n + length;
  if (t == u"L") return n + 1;
  // One sign nibble and `length` digit nibbles, rounded up to whole bytes: length 5 gives 3 bytes,
  // length 10 gives 6.
  if (t == u"N") return n + (length + 2) / 2;
  if (t == u"NC") return n + 2 * length;
  // A two-byte character count precedes the full-width text, so length 128 takes 258 bytes.
  if (t == u"NVC") return n + 2 * length + 2;
  if (t == u"RV") return n + 16;
  if (t == u"NT" || t == u"T" || t == u"I") return n + 8;
  if (t == u"DT") return n + 7;
  if (t == u"VB") return n + length + 2;
  throw std::invalid_argument("unknown field type code");
}

// Packs the last two decimal digits, tens in the high nibble; higher digits drop out, so 2014
// gives 0x14.
uint8_t bcd(int value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

// Nests the parts in a fixed order: name, fields, indexes, record lock, then the data, blob and
// index object numbers. A field reads like {"FILENAME","NVC",0,128,0,"CI"}. The object numbers are
// written as they stand at the call, so they must be set before it.
std::u16string description_model::text() const {
  std::u16string out = u"{" + quote_text(name) + u",0,\n{\"Fields\"";
  for (const field_model& f : fields) {
    out += u",\n{" + quote_text(f.name) + u"," + quote_text(f.type) + u"," + (f.nullable ? u"1" : u"0") + u"," +
           number(f.length) + u"," + number(f.precision) + u"," + (f.case_sensitive ? u"\"CS\"" : u"\"CI\"") + u"}";
  }
  out += u"\n},\n{\"Indexes\"";
  for (const index_model& x : indexes) {
    out += u",\n{" + quote_text(x.name) + u"," + number(x.type);
    for (const auto& [field_name, length] : x.fields) out += u",\n{" + quote_text(field_name) + u"," + number(length) + u"}";
    out += u"\n}";
  }
  // Without indexes the list closes at once, as {"Indexes"}.
  out += indexes.empty() ? u"}" : u"\n}";
  out += u",\n{\"Recordlock\"," + std::u16string(recordlock ? u"\"1\"" : u"\"0\"") + u"},\n{\"Files\"," +
         number(data_object) + u"," + number(blob_object) + u"," + number(index_object) + u"}\n}";
  return out;
}

std::vector<field_model> config_fields(config_layout layout) {
  std::vector<field_model> fields = {
      {u"FILENAME", u"NVC", false, 128, 0, false}, {u"CREATION", u"DT", false, 0, 0, true},
      {u"MODIFIED", u"DT", false, 0, 0, true},     {u"ATTRIBUTES", u"N", false, 5, 0, true},
      {u"DATASIZE", u"N", false, 20, 0, true},     {u"BINARYDATA", u"I", false, 0, 0, true},
  };
  if (layout == config_layout::with_partno) fields.push_back({u"PARTNO", u"N", false, 10, 0, true});
  return fields;
}

// Offsets start at 1, after the deleted marker, and each field follows the one before without
// padding. For the seven fields of config_fields() they are 1, 259, 266, 273, 276, 287 and 295,
// and the record is 301 bytes long.
record_writer::record_writer(std::vector<field_model> fields) : fields_(std::move(fields)), record_length_(1) {
  for (const field_model& f : fields_) {
    offsets_.push_back(record_length_);
    record_length_ += record_size(f);
  }
  // A record is at least 5 bytes long: a single "L" field would give 2, and the 3 bytes added stay
  // zero.
  if (record_length_ < 5) record_length_ = 5;
}

void record_writer::begin_record(bool deleted) {
  // The zero fill matters: a nullable field that is never set keeps flag 0, and unset values read
  // as zeros.
  bytes_.resize(bytes_.size() + record_length_, 0);
  bytes_[bytes_.size() - record_length_] = deleted ? 1 : 0;
}

// Writes into the last record, found by counting back from the end of the bytes, so begin_record()
// must have been called first. The value must fill the field exactly; a short one is refused, not
// padded.
void record_writer::set(size_t number, const std::vector<uint8_t>& value) {
  const field_model& f = fields_.at(number);
  if (value.size() + (f.nullable ? 1 : 0) != record_size(f)) throw std::invalid_argument("value of the wrong size");
  size_t at = bytes_.size() - record_length_ + offsets_[number];
  if (f.nullable) bytes_[at++] = 1;
  std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<ptrdiff_t>(at));
}

// The count in front is the length of the text, not of the field; the rest stays zero. "ab" in a
// field of length 4 gives 10 bytes: the count 2, two characters and four zero bytes.
std::vector<uint8_t> string_value(std::u16string_view text, int32_t length) {
  if (text.size() > static_cast<size_t>(length)) throw std::invalid_argument("string longer than its field");
  std::vector<uint8_t> bytes(2 + 2 * static_cast<size_t>(length), 0);
  store_u16(bytes, 0, static_cast<uint16_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) store_u16(bytes, 2 + 2 * i, text[i]);
  return bytes;
}

std::vector<uint8_t> number_value(uint64_t value, int32_t length) {
  std::vector<uint8_t> bytes((static_cast<size_t>(length) + 2) / 2, 0);
  // Even nibble numbers are the high halves of bytes. The value is ORed in, so each nibble may be
  // written once, over zeros.
  auto put = [&bytes](size_t nibble, uint8_t v) { bytes[nibble / 2] |= (nibble & 1) ? v : static_cast<uint8_t>(v << 4); };
  put(0, 1);  // non-negative
  // Digits go in from the last to the first, leaving nibble 0 to the sign: 123 in length 5 gives
  // 10 01 23. With an even length the final low nibble stays zero.
  for (size_t j = static_cast<size_t>(length); j >= 1; --j) {
    put(j, static_cast<uint8_t>(value % 10));
    value /= 10;
  }
  // Digits left over here did not fit, so the number is refused instead of being cut.
  if (value != 0) throw std::invalid_argument("number wider than its field");
  return bytes;
}

std::vector<uint8_t> datetime_value(int year, int month, int day, int hour, int minute, int second) {
  // The year takes two bytes, century first: 2014 becomes 20 14.
  return {bcd(year / 100), bcd(year), bcd(month), bcd(day), bcd(hour), bcd(minute), bcd(second)};
}

std::vector<uint8_t> blob_reference(uint32_t first_block, uint32_t length) {
  std::vector<uint8_t> bytes(8);
  store_u32(bytes, 0, first_block);
  store_u32(bytes, 4, length);
  return bytes;
}

uint32_t blob_file_writer::add(const std::vector<uint8_t>& content) {
  if (content.empty()) return 0;
  // The file always holds whole 256-byte blocks and starts with the unused block 0, so the first
  // blob gets block 1 and 0 is free to mean "no blob" or "end of chain".
  const uint32_t first = static_cast<uint32_t>(bytes_.size() / 256);
  const size_t blocks = (content.size() + 249) / 250;
  for (size_t i = 0; i < blocks; ++i) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 256, 0);
    const size_t count = std::min<size_t>(250, content.size() - 250 * i);
    // A block is the next block's number (4 bytes), the count of bytes used (2 bytes) and 250
    // bytes of room. A blob of 600 bytes added first takes blocks 1, 2 and 3 with counts 250, 250
    // and 100 and links 2, 3 and 0.
    store_u32(bytes_, at, i + 1 < blocks ? first + static_cast<uint32_t>(i) + 1 : 0);
    store_u16(bytes_, at + 4, static_cast<uint16_t>(count));
    std::copy_n(content.begin() + static_cast<ptrdiff_t>(250 * i), count, bytes_.begin() + static_cast<ptrdiff_t>(at + 6));
  }
  return first;
}

// Follows the links already in the chain and overwrites only the content; links and byte counts
// stay, which is why the new content must have the old length.
void blob_file_writer::replace(uint32_t first_block, const std::vector<uint8_t>& content) {
  size_t done = 0;
  for (uint32_t block = first_block; block != 0 && done < content.size();) {
    const size_t at = size_t{block} * 256;
    const size_t count = std::min<size_t>(250, content.size() - done);
    std::copy_n(content.begin() + static_cast<ptrdiff_t>(done), count, bytes_.begin() + static_cast<ptrdiff_t>(at + 6));
    done += count;
    block = static_cast<uint32_t>(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | bytes_[at + 3] << 24);
  }
}

catalogue_builder::catalogue_builder(db_ver version, uint32_t page_size) : file_(version, page_size) {}

// The list is the locale padded or cut to its width, the count, then 4 bytes per entry: three
// entries after a 32-byte locale make 48 bytes. The cut comes last, so it may fall inside any of
// these parts.
std::vector<uint8_t> catalogue_builder::root_list(const std::vector<uint32_t>& entries) const {
  const size_t locale_width = file_.version() <= ver8_0_5_0 ? 8 : 32;
  std::vector<uint8_t> bytes(locale_width + 4 + 4 * entries.size(), 0);
  std::copy_n(locale_.begin(), std::min(locale_.size(), locale_width), bytes.begin());
  store_u32(bytes, locale_width, listed_count_.value_or(static_cast<uint32_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) store_u32(bytes, locale_width + 4 + 4 * i, entries[i]);
  if (root_cut_ && *root_cut_ < bytes.size()) bytes.resize(*root_cut_);
  return bytes;
}

std::vector<uint8_t> catalogue_builder::bytes() {
  // The order in which the descriptions are laid out, and the empty pages
  // before each; the generator is fixed, so the layout is the same every time.
  std::minstd_rand random(20140);
  std::vector<size_t> order(descriptions_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (layout_ == description_layout::scattered) {
    // A shuffle written out by hand, since the order std::shuffle gives may differ between
    // standard libraries.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random() % i]);
  }
  std::vector<uint32_t> entries(descriptions_.size());
  std::vector<uint8_t> root;
  object_options root_options;
  if (file_.version() != ver8_3_8_0) {
    for (size_t i : order) {
      const std::u16string& text = descriptions_[i];
      std::vector<uint8_t> content(2 * text.size());
      for (size_t k = 0; k < text.size(); ++k) store_u16(content, 2 * k, text[k]);
      // A description of one page is three pages (header, placement, content):
      // 4 to 10 empty pages before it put the header pages 7 to 13 apart.
      if (layout_ != description_layout::packed) file_.skip_pages(4 + random() % 7);
      // Stored under the description's own index, not its turn in `order`, so the list keeps the
      // order of add_description() however the objects are scattered.
      entries[i] = file_.add_object(content);
    }
    root = root_list(entries);
  } else {
    // Blob 1 is the list; its size is known before the descriptions' numbers.
    blob_file_writer blobs;
    // The list must be added first to become blob 1, yet it holds block numbers not known until
    // the descriptions are added. Zero entries give it the right size, cut included, and replace()
    // fills in the real ones below.
    const std::vector<uint8_t> placeholder(root_list(std::vector<uint32_t>(descriptions_.size())).size());
    const uint32_t list_block = blobs.add(placeholder);
    for (size_t i : order) {
      std::string ansi = utf16_to_charset(descriptions_[i], "windows-1251");
      entries[i] = blobs.add(std::vector<uint8_t>(ansi.begin(), ansi.end()));
    }
    // A list cut to nothing has no block to fill, and the root then stays empty although
    // description blobs were added.
    if (list_block != 0) {
      blobs.replace(list_block, root_list(entries));
      root = blobs.bytes();
    }
    if (layout_ != description_layout::packed) root_options.gap = 9;
  }
  const uint64_t page = file_.page_size();
  // With one level, page / 4 - 6 pages can be placed: 1018 pages of 4096 bytes, or 4,169,728
  // bytes. A larger root needs the second level.
  if (file_.version() == ver8_3_8_0 && root.size() > (page / 4 - 6) * page) root_options.placement_level = 1;
  file_.set_root(root, root_options);
  return file_.bytes();
}

std::unique_ptr<T_1CD> open_database_reported(const std::u16string& path, database_options options) {
  if (!options.progress) {
    // Looks up current_recorder at each message instead of capturing it, so progress goes to
    // whichever recorder is installed at that moment.
    options.progress = [](const std::u16string& text) {
      if (current_recorder != nullptr) current_recorder->ReportStatus(text);
    };
  }
  auto database = std::make_unique<T_1CD>(path, std::move(options));
  if (current_recorder != nullptr) report_database_failures(*current_recorder, database->opening_failures());
  return database;
}

void report_opening(table& t) {
  // Taken before the check for a recorder, so with none installed the failures are gone, not kept
  // for a later call.
  const weighed_failures met = t.take_opening_failures();
  if (current_recorder != nullptr) report_database_failures(*current_recorder, met);
}

opened_database::opened_database(const std::vector<uint8_t>& bytes) {
  // The file must be on disk before the opening. The folder is declared before the database in the
  // class, so the database is destroyed first and the folder after it.
  const std::filesystem::path path = dir_.write("base.1CD", bytes);
  db_ = open_database_reported(utf8_to_utf16(path.string()));
}

opened_database::~opened_database() = default;

objects_database::objects_database(db_ver version, const std::vector<std::vector<uint8_t>>& contents) {
  catalogue_builder builder(version);
  for (const std::vector<uint8_t>& c : contents) pages_.push_back(builder.add_object(c));
  // Must be in scope before the opening below: it receives the opening's reports, and they end
  // with it when the constructor returns.
  report_recorder opening;
  file_ = std::make_unique<opened_database>(builder.bytes());
}

std::u16string objects_database::page_text(size_t i) const { return number(pages_.at(i)); }

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  // Negative window bits ask zlib for a raw stream, without header or checksum, with a 32 KB
  // window (2 to the 15th).
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives room for the worst case, so the single Z_FINISH call below can complete the
  // stream; the buffer is then cut to the bytes written.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())));
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Frees zlib's state before the result is checked, so the throw below does not leak it.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

}  // namespace idscout::testing
