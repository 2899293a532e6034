// The floor of identification: the least work that telling a file's
// configuration cannot avoid, done with pread and zlib alone, as the measure
// the identification benchmarks compare the tool with. It trusts its input
// (generated files of known shape), builds no trees and reports nothing but
// figures:
//
//   floor FILE.cf | FILE.1cd | FILE.dt
//
// For a configuration file it reads the container header, the directory, every
// file header, and inflates "version", "root" and the main metadata file (for
// a format below 100 the nested "metadata" container, walked in memory; for a
// two-part file the stub's "version", the stub's block headers up to its end,
// then the same over the wide container that follows). For a database it reads
// the header page, the root object, every table description (looking at its
// name; CONFIG's for the record layout), CONFIG's records page by page and the
// blobs of "version", "root" and the metadata record page by page, and inflates
// them. For an infobase dump it reads the header, then inflates the deflate
// stream forward, the file read in pieces of 64 KiB, as far as the end of the
// Config folder's record list, walking the tokens only by their sizes, keeping
// every record's data as it passes, and inflates "version", "root" and the
// record root names. Every read is sized to what is needed (a dump's pieces
// excepted: a deflate stream does not tell its length). It prints one line:
//   bytes_read=N reads=N pages=N inflated=N answer=GUID
// where pages counts the distinct 4 KiB pages of the file its reads touched:
// what a client that caches whole pages must fetch at least.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "floor: %s\n", what);
  std::exit(1);
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t u64(const uint8_t* p) { return u32(p) | static_cast<uint64_t>(u32(p + 4)) << 32; }

bool equal_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The file and what was read from it.
struct input {
  int fd = -1;
  uint64_t bytes_read = 0;
  uint64_t reads = 0;
  uint64_t inflated = 0;
  std::vector<bool> touched;  // by 4 KiB page of the file
  uint64_t pages = 0;

  void read(uint64_t offset, void* destination, size_t count) {
    if (count > 0) touch(offset, count);
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
      ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
      if (got <= 0) die("short read");
      ++reads;
      bytes_read += static_cast<uint64_t>(got);
      out += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<size_t>(got);
    }
  }

  void touch(uint64_t offset, size_t count) {
    const uint64_t last = (offset + count - 1) / 4096;
    if (touched.size() <= last) touched.resize(last + 1);
    for (uint64_t p = offset / 4096; p <= last; ++p) {
      if (!touched[p]) ++pages;
      touched[p] = true;
    }
  }
};

input in;

// A buffer grown with realloc, which moves large blocks by remapping pages
// rather than copying them, and fills nothing.
struct growing_buffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  growing_buffer() = default;
  growing_buffer(const growing_buffer&) = delete;
  growing_buffer& operator=(const growing_buffer&) = delete;
  ~growing_buffer() { std::free(data); }
  void reserve(size_t wanted) {
    data = static_cast<uint8_t*>(std::realloc(data, wanted));
    if (!data) die("out of memory");
    capacity = wanted;
  }
};

// Inflates the raw deflate stream `packed`: into `whole` when it is given (a
// nested container, walked afterwards), otherwise through a scratch buffer,
// keeping the first `head_bytes` of the text in `head` (no tree is built).
void inflate_into(const uint8_t* packed, size_t size, growing_buffer* whole, std::string* head,
                  size_t head_bytes = 4096) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) die("inflateInit2");
  z.next_in = const_cast<Bytef*>(packed);
  z.avail_in = static_cast<uInt>(size);
  static std::vector<uint8_t> scratch(256 * 1024);
  size_t produced = 0;
  if (whole) whole->reserve(std::max<size_t>(size * 2, 64 * 1024));
  for (;;) {
    uint8_t* out;
    size_t room;
    if (whole) {
      if (produced == whole->capacity) whole->reserve(whole->capacity * 2);
      out = whole->data + produced;
      room = whole->capacity - produced;
    } else {
      out = scratch.data();
      room = scratch.size();
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(room);
    int code = inflate(&z, Z_NO_FLUSH);
    size_t got = room - z.avail_out;
    if (head && head->size() < head_bytes)
      head->append(reinterpret_cast<const char*>(out), std::min(got, head_bytes - head->size()));
    produced += got;
    if (code == Z_STREAM_END) break;
    if (code != Z_OK) die("inflate");
  }
  inflateEnd(&z);
  if (whole) whole->size = produced;
  in.inflated += produced;
}

// The format number of a "version" text, {{216,0}} (with line breaks between
// the braces): the digits after the second opening brace; and whether a third
// element {80316,0} or later marks a two-part stub.
int format_number(const std::string& text, bool* marked) {
  size_t first = text.find('{');
  size_t second = first == std::string::npos ? first : text.find('{', first + 1);
  if (second == std::string::npos) die("no format number");
  int format = std::atoi(text.c_str() + second + 1);
  size_t third = text.find('{', second + 1);
  *marked = third != std::string::npos && std::atoi(text.c_str() + third + 1) >= 80316;
  return format;
}

// The first GUID of a "root" text (36 characters, dashes at 8, 13, 18, 23).
std::string first_guid(const std::string& text) {
  for (size_t i = 0; i + 36 <= text.size(); ++i) {
    if (text[i + 8] == '-' && text[i + 13] == '-' && text[i + 18] == '-' && text[i + 23] == '-' &&
        std::isxdigit(static_cast<unsigned char>(text[i])) && (i == 0 || text[i - 1] == ',')) {
      return text.substr(i, 36);
    }
  }
  die("no GUID in root");
}

// ---------------------------------------------------------------- containers

// The two container widths.
struct width {
  size_t header;        // container header bytes
  size_t block_header;  // block header bytes
  size_t digits;        // hexadecimal digits of a block header field
  size_t entry;         // directory entry bytes
  uint64_t end;         // the end marker
};
constexpr width kClassic{16, 31, 8, 12, 0x7FFFFFFF};
constexpr width kWide{20, 55, 16, 24, 0xFFFFFFFFFFFFFFFF};

uint64_t hex(const uint8_t* p, size_t digits) {
  uint64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    uint8_t c = p[i];
    value = value << 4 | ((c >= 'a' ? c - 0x57 : c > '9' ? c - 0x37 : c - 0x30) & 0xF);
  }
  return value;
}

struct block_header {
  uint64_t data_length, block_length, next;
};

// A container in the file at `base`, or in memory at `memory`.
struct container {
  width w;
  uint64_t base = 0;
  const uint8_t* memory = nullptr;
  uint64_t extent = 0;  // the largest block end seen, relative to the start

  // `count` bytes at `offset`, read into `buffer` (file) or pointed at (memory).
  const uint8_t* bytes(uint64_t offset, size_t count, std::vector<uint8_t>& buffer) {
    if (memory) return memory + offset;
    buffer.resize(count);
    in.read(base + offset, buffer.data(), count);
    return buffer.data();
  }
  block_header decode(const uint8_t* p) {
    return {hex(p + 2, w.digits), hex(p + 3 + w.digits, w.digits), hex(p + 4 + 2 * w.digits, w.digits)};
  }
  // Walks the chain at `address`, appending its content to `out` (when not
  // null). `guess` is how much to read with the first block header, to take a
  // small content in the same read.
  void chain(uint64_t address, std::vector<uint8_t>* out, size_t guess = 0) {
    std::vector<uint8_t> buffer;
    uint64_t total = 0, taken = 0;
    bool first = true;
    while (address != w.end) {
      const uint8_t* p = bytes(address, w.block_header + guess, buffer);
      block_header h = decode(p);
      extent = std::max(extent, address + w.block_header + h.block_length);
      if (first) total = h.data_length;
      first = false;
      uint64_t carried = std::min(total - taken, h.block_length);
      if (out && carried) {
        if (carried <= guess) {
          out->insert(out->end(), p + w.block_header, p + w.block_header + carried);
        } else {
          size_t at = out->size();
          out->resize(at + carried);
          if (memory) std::memcpy(out->data() + at, memory + address + w.block_header, carried);
          else in.read(base + address + w.block_header, out->data() + at, carried);
        }
      }
      taken += carried;
      address = h.next;
      guess = 0;
    }
  }
};

struct entry {
  std::string name;
  uint64_t content;
};

// The directory and every file header of `c`.
std::vector<entry> read_directory(container& c) {
  std::vector<uint8_t> directory;
  c.chain(c.w.header, &directory);
  const size_t a = c.w.entry / 3;
  std::vector<entry> files;
  files.reserve(directory.size() / c.w.entry);
  std::vector<uint8_t> header;
  for (size_t at = 0; at + c.w.entry <= directory.size(); at += c.w.entry) {
    const uint8_t* e = directory.data() + at;
    uint64_t header_address = a == 4 ? u32(e) : u64(e);
    uint64_t content = a == 4 ? u32(e + 4) : u64(e + 8);
    header.clear();
    c.chain(header_address, &header, 24 + 2 * 40);
    std::string name;
    for (size_t i = 20; i + 1 < header.size() && u16(header.data() + i) != 0; i += 2)
      name += static_cast<char>(header[i]);
    files.push_back({std::move(name), content});
  }
  return files;
}

uint64_t content_of(const std::vector<entry>& files, std::string_view name) {
  for (const entry& f : files)
    if (equal_ascii_ci(f.name, name)) return f.content;
  die("file not found");
}

// Inflates a file's packed content; the head of the text in `head`, or the
// whole result in `whole`.
void inflate_file(container& c, const std::vector<entry>& files, std::string_view name, std::string* head,
                  growing_buffer* whole = nullptr) {
  std::vector<uint8_t> packed;
  c.chain(content_of(files, name), &packed);
  inflate_into(packed.data(), packed.size(), whole, head);
}

// Identifies from the files of a configuration container.
std::string identify_files(container& c, const std::vector<entry>& files, int format) {
  std::string root;
  if (format >= 100) {
    inflate_file(c, files, "root", &root);
    std::string guid = first_guid(root);
    std::string metadata;
    inflate_file(c, files, guid, &metadata);
    return guid;
  }
  // The nested container, not compressed inside: walked in memory.
  growing_buffer nested;
  inflate_file(c, files, "metadata", nullptr, &nested);
  container inner{kClassic, 0, nested.data};
  std::vector<entry> inner_files = read_directory(inner);
  std::vector<uint8_t> text;
  inner.chain(content_of(inner_files, "root"), &text);
  std::string guid = first_guid(std::string(text.begin(), text.end()));
  inner.chain(content_of(inner_files, guid), nullptr);
  return guid;
}

std::string identify_container() {
  container c{kClassic};
  std::vector<uint8_t> b;
  const uint8_t* head = c.bytes(0, 16 + 31, b);
  if (head[16] != '\r') c.w = kWide;
  std::vector<entry> files = read_directory(c);
  std::string version;
  inflate_file(c, files, "version", &version);
  bool marked = false;
  int format = format_number(version, &marked);
  if (c.w.header == kClassic.header && marked) {
    // A two-part file: the stub ends after its last block; walk every chain's
    // block headers to find it, then read the wide container there.
    // (read_directory has walked the directory and the header chains.)
    for (const entry& f : files) c.chain(f.content, nullptr);
    container wide{kWide, c.extent};
    files = read_directory(wide);
    version.clear();
    inflate_file(wide, files, "version", &version);
    format = format_number(version, &marked);
    return identify_files(wide, files, format);
  }
  return identify_files(c, files, format);
}

// ----------------------------------------------------------------- databases

uint32_t page_size = 4096;
bool layout_838 = false;

// An object of the database: its header entries, read sized, and the one page
// of content last read (for records and blob blocks).
struct object {
  uint64_t length = 0;
  int level = 0;
  std::vector<uint32_t> entries;
  // placement pages read so far: which placement page, its entries
  int64_t placement_which = -1;
  std::vector<uint32_t> placement;
  int64_t page_index = -1;
  std::vector<uint8_t> page;

  explicit object(uint32_t header_page) {
    uint8_t h[24];
    in.read(uint64_t{header_page} * page_size, h, sizeof h);
    uint64_t covered;
    if (layout_838) {
      if (h[0] != 0x1C || h[1] != 0xFD) die("not an object");
      level = static_cast<int16_t>(u16(h + 2));
      length = u64(h + 16);
      covered = level == 0 ? page_size : uint64_t{page_size} * (page_size / 4);
    } else {
      if (std::memcmp(h, "1CDBOBV8", 8) != 0) die("not an object");
      length = u32(h + 8);
      covered = uint64_t{1023} * page_size;
    }
    entries.resize((length + covered - 1) / covered);
    in.read(uint64_t{header_page} * page_size + 24, entries.data(), 4 * entries.size());
  }
  uint64_t pages() const { return (length + page_size - 1) / page_size; }
  // The file page of content page `index`.
  uint32_t file_page(uint64_t index) {
    if (layout_838 && level == 0) return entries[index];
    const uint64_t slots = layout_838 ? page_size / 4 : 1023;
    const uint64_t which = index / slots;
    if (static_cast<int64_t>(which) != placement_which) {
      // The entries this object needs from that placement page, and no more.
      const uint64_t needed = std::min<uint64_t>(slots, pages() - which * slots);
      const uint64_t skip = layout_838 ? 0 : 4;  // the count word
      placement.resize(needed);
      in.read(uint64_t{entries[which]} * page_size + skip, placement.data(), 4 * needed);
      placement_which = static_cast<int64_t>(which);
    }
    return placement[index % slots];
  }
  // Copies content bytes [start, start + count) page by page, each page once.
  void read(uint64_t start, uint8_t* out, uint64_t count) {
    while (count > 0) {
      const uint64_t index = start / page_size;
      const uint64_t offset = start % page_size;
      const uint64_t piece = std::min<uint64_t>(count, page_size - offset);
      if (static_cast<int64_t>(index) != page_index) {
        const uint64_t in_page = std::min<uint64_t>(page_size, length - index * page_size);
        page.resize(in_page);
        in.read(uint64_t{file_page(index)} * page_size, page.data(), in_page);
        page_index = static_cast<int64_t>(index);
      }
      std::memcpy(out, page.data() + offset, piece);
      out += piece;
      start += piece;
      count -= piece;
    }
  }
  // Reads exactly `count` bytes at `start` straight into `out` (one-off reads).
  void read_direct(uint64_t start, uint8_t* out, uint64_t count) {
    while (count > 0) {
      const uint64_t index = start / page_size;
      const uint64_t offset = start % page_size;
      const uint64_t piece = std::min<uint64_t>(count, page_size - offset);
      in.read(uint64_t{file_page(index)} * page_size + offset, out, piece);
      out += piece;
      start += piece;
      count -= piece;
    }
  }
  // The content of the blob at `first` (length `length`, or open when all ones).
  std::vector<uint8_t> blob(uint32_t first, uint32_t blob_length) {
    std::vector<uint8_t> out;
    if (blob_length != 0xFFFFFFFF) out.reserve(blob_length);
    uint8_t block[256];
    for (uint32_t current = first; current != 0;) {
      read(uint64_t{current} * 256, block, 256);
      const uint16_t count = u16(block + 4);
      out.insert(out.end(), block + 6, block + 6 + count);
      current = u32(block);
    }
    return out;
  }
};

// The text of a description, narrowed to bytes (names and codes are ASCII).
std::string narrow_utf16(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.size() / 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(bytes[2 * i]);
  return text;
}

// The table name at the start of a description, {"NAME",...
std::string_view table_name(std::string_view text) {
  size_t open = text.find('"');
  size_t close = text.find('"', open + 1);
  return text.substr(open + 1, close - open - 1);
}

// CONFIG's record layout from its description: the record length, and the
// offsets of FILENAME (field 0, with its nullable flag) and BINARYDATA (field 5).
struct layout {
  uint32_t record_length = 0;
  uint32_t filename = 0;
  bool filename_nullable = false;
  uint32_t binarydata = 0;
  uint32_t data_page = 0, blob_page = 0;
};

layout config_layout(std::string_view description) {
  struct field_def {
    std::string type;
    bool nullable;
    uint32_t length;
  };
  std::vector<field_def> fields;
  size_t at = description.find("{\"Fields\"");
  auto separator = [](char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); };
  auto skip = [&] { while (at < description.size() && separator(description[at])) ++at; };
  auto token = [&] {
    skip();
    size_t from = at;
    if (description[at] == '"') {
      size_t to = description.find('"', at + 1);
      at = to + 1;
      return std::string(description.substr(from + 1, to - from - 1));
    }
    while (at < description.size() && description[at] != ',' && description[at] != '}' && !std::isspace(static_cast<unsigned char>(description[at]))) ++at;
    return std::string(description.substr(from, at - from));
  };
  at += 9;
  for (;;) {
    skip();
    if (description[at] != '{') break;
    ++at;
    token();  // name
    field_def field;
    field.type = token();
    field.nullable = token() == "1";
    field.length = static_cast<uint32_t>(std::atoi(token().c_str()));
    token();  // precision
    token();  // case sensitivity
    skip();
    ++at;  // }
    fields.push_back(field);
  }
  const bool recordlock = description.substr(description.find("\"Recordlock\"") + 13, 3).find('1') != std::string_view::npos;
  at = description.find("{\"Files\"") + 8;
  layout out;
  out.data_page = static_cast<uint32_t>(std::atoi(token().c_str()));
  out.blob_page = static_cast<uint32_t>(std::atoi(token().c_str()));
  auto size = [](const field_def& field) -> uint32_t {
    const uint32_t flag = field.nullable, length = field.length;
    const std::string& type = field.type;
    if (type == "B") return flag + length;
    if (type == "L") return flag + 1;
    if (type == "N") return flag + (length + 2) / 2;
    if (type == "NC") return flag + 2 * length;
    if (type == "NVC") return flag + 2 * length + 2;
    if (type == "RV") return flag + 16;
    if (type == "DT") return flag + 7;
    if (type == "VB") return flag + length + 2;
    return flag + 8;  // NT, T, I
  };
  uint32_t offset = 1;
  bool has_rv = false;
  for (const field_def& field : fields)
    if (field.type == "RV") has_rv = true, offset += size(field);
  if (recordlock && !has_rv) offset += 8;
  std::vector<uint32_t> offsets(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == "RV") continue;
    offsets[i] = offset;
    offset += size(fields[i]);
  }
  out.record_length = std::max<uint32_t>(offset, 5);
  out.filename = offsets[0];
  out.filename_nullable = fields[0].nullable;
  out.binarydata = offsets[5];
  return out;
}

std::string identify_database() {
  uint8_t header[24];
  in.read(0, header, sizeof header);
  if (std::memcmp(header, "1CDBMSV8", 8) != 0) die("not a database");
  layout_838 = header[8] == 8 && header[9] == 3;
  if (layout_838) page_size = u32(header + 20);
  const bool old_root = header[8] == 8 && header[9] == 0;

  // The root: the list of description pages (or blobs of the root object).
  object root(2);
  std::vector<uint8_t> list;
  if (layout_838) {
    list = root.blob(1, 0xFFFFFFFF);
  } else {
    list.resize(root.length);
    root.read_direct(0, list.data(), root.length);
  }
  const size_t count_at = old_root ? 8 : 32;
  const uint32_t tables = u32(list.data() + count_at);
  std::string config;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint32_t entry_value = u32(list.data() + count_at + 4 + 4 * i);
    std::string text;
    if (layout_838) {
      std::vector<uint8_t> bytes = root.blob(entry_value, 0xFFFFFFFF);
      text.assign(bytes.begin(), bytes.end());
    } else {
      object description(entry_value);
      std::vector<uint8_t> bytes(description.length);
      description.read_direct(0, bytes.data(), bytes.size());
      text = narrow_utf16(bytes);
    }
    if (equal_ascii_ci(table_name(text), "CONFIG")) config = std::move(text);
  }
  if (config.empty()) die("no CONFIG");
  const layout l = config_layout(config);

  // The records, read page by page once; then the three blobs.
  object data(l.data_page);
  object blobs(l.blob_page);
  const uint64_t records = data.length / l.record_length;
  std::vector<uint8_t> record(l.record_length);
  struct found {
    uint32_t first = 0, length = 0;
    bool seen = false;
  };
  found version, root_record;
  std::vector<std::pair<std::string, found>> names;  // every live name, for the GUID named by "root"
  names.reserve(records);
  for (uint64_t r = 0; r < records; ++r) {
    data.read(r * l.record_length, record.data(), l.record_length);
    if (record[0] != 0) continue;
    const uint8_t* f = record.data() + l.filename;
    if (l.filename_nullable) ++f;
    const uint16_t chars = u16(f);
    std::string name(chars, '\0');
    for (uint16_t c = 0; c < chars; ++c) name[c] = static_cast<char>(f[2 + 2 * c]);
    found where{u32(record.data() + l.binarydata), u32(record.data() + l.binarydata + 4), true};
    if (!version.seen && equal_ascii_ci(name, "version")) version = where;
    if (!root_record.seen && equal_ascii_ci(name, "root")) root_record = where;
    names.emplace_back(std::move(name), where);
  }
  auto inflate_record = [&](const found& r, std::string* head, growing_buffer* whole = nullptr) {
    if (!r.seen) die("record not found");
    std::vector<uint8_t> packed = blobs.blob(r.first, r.length);
    inflate_into(packed.data(), packed.size(), whole, head);
  };
  std::string text;
  inflate_record(version, &text);
  bool marked = false;
  const int format = format_number(text, &marked);
  if (format < 100) {
    growing_buffer nested;
    inflate_record([&] {
      for (auto& [name, where] : names)
        if (equal_ascii_ci(name, "metadata")) return where;
      return found{};
    }(), nullptr, &nested);
    container inner{kClassic, 0, nested.data};
    std::vector<entry> inner_files = read_directory(inner);
    std::vector<uint8_t> root_text;
    inner.chain(content_of(inner_files, "root"), &root_text);
    std::string guid = first_guid(std::string(root_text.begin(), root_text.end()));
    inner.chain(content_of(inner_files, guid), nullptr);
    return guid;
  }
  text.clear();
  inflate_record(root_record, &text);
  const std::string guid = first_guid(text);
  for (auto& [name, where] : names) {
    if (equal_ascii_ci(name, guid)) {
      text.clear();
      inflate_record(where, &text);
      return guid;
    }
  }
  die("metadata record not found");
}

// ---------------------------------------------------------------- dumps

// The deflate stream of a dump, inflated forward into a window of 256 KiB.
struct dump_stream {
  z_stream z{};
  uint64_t file_offset = 9;
  std::vector<uint8_t> packed = std::vector<uint8_t>(64 * 1024);
  std::vector<uint8_t> window = std::vector<uint8_t>(256 * 1024);
  size_t begin = 0, end = 0;
  bool finished = false;

  dump_stream() {
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) die("inflateInit2");
  }
  ~dump_stream() { inflateEnd(&z); }

  // Makes `count` bytes available from `begin`.
  void fill(size_t count) {
    if (end - begin >= count) return;
    std::memmove(window.data(), window.data() + begin, end - begin);
    end -= begin;
    begin = 0;
    while (end < count) {
      if (finished) die("dump stream ends early");
      if (z.avail_in == 0) {
        ssize_t got = pread(in.fd, packed.data(), packed.size(), static_cast<off_t>(file_offset));
        if (got <= 0) die("short read");
        ++in.reads;
        in.bytes_read += static_cast<uint64_t>(got);
        file_offset += static_cast<uint64_t>(got);
        z.next_in = packed.data();
        z.avail_in = static_cast<uInt>(got);
      }
      z.next_out = window.data() + end;
      z.avail_out = static_cast<uInt>(std::min<size_t>(window.size() - end, std::max<size_t>(count - end, 16384)));
      const size_t room = z.avail_out;
      int code = inflate(&z, Z_NO_FLUSH);
      end += room - z.avail_out;
      in.inflated += room - z.avail_out;
      if (code == Z_STREAM_END) finished = true;
      else if (code != Z_OK && code != Z_BUF_ERROR) die("inflate");
    }
  }
};

// The size of the token at `p` (whose first 3 bytes are at hand).
size_t token_size(const uint8_t* p) {
  switch (p[0] & 0x1F) {
    case 11: case 12: return 2;
    case 13: case 14: return 3;
    case 15: case 16: return 5;
    case 17: return 9;
    case 21: return 17;
    case 22: return 3 + p[2];
    case 23: return 2 + 2 * size_t{p[1]};
    case 24: return 3 + 2 * size_t{u16(p + 1)};
    case 26: return 2 + size_t{p[1]};
    case 27: return 3 + size_t{u16(p + 1)};
    default: return 1;
  }
}

std::string identify_dump() {
  uint8_t header[9];
  in.read(0, header, sizeof header);
  dump_stream s;
  // The walk: lists open, and where the Config folder's records are.
  int depth = 0;
  int item_values = 0;        // values of the current top-level item
  bool folder = false;        // it is a folder item
  int config = 0;             // 0 before the Config folder, 1 at its name, 2 in its records
  int record_values = 0;      // values of the current record
  int chunks = 0;             // items of the current data list
  std::string name;
  std::vector<uint8_t> data;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
  for (;;) {
    s.fill(3);
    s.fill(token_size(s.window.data() + s.begin));
    const uint8_t* p = s.window.data() + s.begin;
    const uint8_t tag = p[0];
    const uint8_t type = tag & 0x1F;
    s.begin += token_size(p);
    if (tag & 0x20) {
      --depth;
      if (config == 2 && depth == 2) records.emplace_back(std::move(name), std::move(data));
      if (config == 2 && depth < 2) break;
    }
    if (tag & 0x40) {
      ++depth;
      if (depth == 1) item_values = 0, folder = false;
      if (config == 1 && depth == 2) config = 2;
      if (config == 2 && depth == 3) record_values = 0, data.clear(), name.clear();
      if (config == 2 && depth == 4) chunks = 0;
    }
    if (type == 0) continue;
    if (depth == 1 && config == 0) {
      const std::string_view text(reinterpret_cast<const char*>(p + 2), type == 26 ? p[1] : 0);
      if (item_values == 0) folder = text == "Folder";
      if (item_values == 1 && folder && text == "Config") config = 1;
      ++item_values;
    } else if (config == 2 && depth == 3) {
      if (record_values++ == 1) name.assign(reinterpret_cast<const char*>(p + 2), p[1]);
    } else if (config == 2 && depth == 4 && chunks++ > 0) {
      if (type == 26) data.insert(data.end(), p + 2, p + 2 + p[1]);
      if (type == 27) data.insert(data.end(), p + 3, p + 3 + u16(p + 1));
      if (type == 11) data.push_back(p[1]);
    }
  }
  auto record = [&](std::string_view wanted) -> const std::vector<uint8_t>& {
    for (const auto& [record_name, record_data] : records)
      if (equal_ascii_ci(record_name, wanted)) return record_data;
    die("record not found");
  };
  std::string text;
  const std::vector<uint8_t>& version = record("version");
  inflate_into(version.data(), version.size(), nullptr, &text);
  bool marked = false;
  if (format_number(text, &marked) < 100) die("dumps of the older layout are not measured");
  text.clear();
  const std::vector<uint8_t>& root = record("root");
  inflate_into(root.data(), root.size(), nullptr, &text);
  const std::string guid = first_guid(text);
  const std::vector<uint8_t>& metadata = record(guid);
  text.clear();
  inflate_into(metadata.data(), metadata.size(), nullptr, &text);
  return guid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor FILE.cf|FILE.1cd|FILE.dt\n");
    return 2;
  }
  std::string path = argv[1];
  in.fd = open(argv[1], O_RDONLY);
  if (in.fd < 0) die("cannot open");
  std::string extension = path.substr(path.rfind('.') + 1);
  const std::string answer = equal_ascii_ci(extension, "1cd")  ? identify_database()
                             : equal_ascii_ci(extension, "dt") ? identify_dump()
                                                               : identify_container();
  std::printf("bytes_read=%llu reads=%llu pages=%llu inflated=%llu answer=%s\n",
              static_cast<unsigned long long>(in.bytes_read), static_cast<unsigned long long>(in.reads),
              static_cast<unsigned long long>(in.pages), static_cast<unsigned long long>(in.inflated), answer.c_str());
  close(in.fd);
  return 0;
}
