/*
 * Generates infobase dumps for tests: a nine-byte header, then the raw deflate of a token stream.
 * A token_writer turns list and value steps into tag bytes, and the model functions drive one
 * writer in a fixed order: items up to Config, items after it, the DataBase opening, further rows,
 * the final closes. The writer holds back an open or a close until the next step, so its state
 * must live across these calls even when the bytes already written are taken away. The same
 * sequence feeds a dump held in memory, a file packed in batches, and a stream that computes its
 * bytes on each read.
 */
#include "support/dump_builder.h"

#include <zlib.h>

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "dump/dump_token.h"
#include "platform/fault.h"
#include "platform/text.h"
#include "support/container_builder.h"

namespace idscout::testing {

namespace {

// Below 256, so a full chunk goes out as type 26 with a one-byte length.
constexpr size_t kChunk = 250;
constexpr char kSignature[] = "1CIBDmpF";

// Writes the low `width` bytes of `value`, lowest first, and drops the rest. `width` is at most 8,
// because a shift by 64 bits is undefined.
void append_le(std::vector<uint8_t>& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The cast matters where char is signed: a byte such as 0xD0 would be negative there and pass the
// comparison.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The 16 bytes of a GUID made from `n`.
std::array<uint8_t, 16> guid_bytes(uint64_t n) {
  std::array<uint8_t, 16> bytes{};
  uint64_t x = n * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
  for (size_t i = 0; i < 16; ++i) {
    // Mixed again at byte 8, so the second half does not repeat the first. The result depends on
    // `n` alone, which keeps generated dumps identical from run to run.
    if (i % 8 == 0) x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ULL;
    bytes[i] = static_cast<uint8_t>(x >> (8 * (i % 8)));
  }
  return bytes;
}

void write_item(token_writer& w, std::string_view name, std::string_view key, int64_t value) {
  w.open();
  w.text(name);
  // Without a key the item is a list of two values instead of three.
  if (!key.empty()) w.text(key);
  w.integer(value);
  w.close();
}

// The fields of a row of the DataBase item's one table.
void write_row_fields(token_writer& w, uint64_t n) {
  // A 1 goes before a value that is present, and a lone 0 stands for an absent one. The row's open
  // and close are left to the callers, which keep the last row open.
  w.integer(1);
  w.guid(guid_bytes(n));
  w.integer(1);
  w.text("row " + std::to_string(n));
  w.integer(0);
  w.integer(1);
  w.integer(static_cast<int64_t>(n));
}

// The last closes of a dump: the open row, the row list, the DataBase list
// and its item.
void close_database(token_writer& w) {
  for (int i = 0; i < 4; ++i) w.close();
  // The fourth close is still pending here; without the flush the stream would lack its last byte.
  w.flush();
}

std::vector<uint8_t> header(char layout) {
  // Takes eight characters, leaving out the literal's terminating zero; the layout digit makes the
  // ninth byte.
  std::vector<uint8_t> bytes(kSignature, kSignature + 8);
  bytes.push_back(static_cast<uint8_t>(layout));
  return bytes;
}

}  // namespace

// Folds the pending steps and `type` into one tag byte. After an earlier item, the steps close,
// open, integer(1) give a single byte: type 2 with the close, open and separator flags. Type 0
// carries the flags alone, with no value, so it doesn't count as an item.
void token_writer::put_tag(uint8_t type) {
  uint8_t tag = type;
  if (pending_close_) tag |= kTagClose;
  if (pending_open_) {
    // The separator belongs to the new list as an item of its parent; the value sharing the tag is
    // the list's first and needs none.
    tag |= kTagOpen;
    if (open_separated_) tag |= kTagSeparator;
  } else if (type != 0 && counts_.back() > 0) {
    tag |= kTagSeparator;
  }
  if (type != 0) ++counts_.back();
  pending_open_ = false;
  pending_close_ = false;
  out_.push_back(tag);
}

void token_writer::value(uint8_t type, std::span<const uint8_t> payload) {
  put_tag(type);
  out_.insert(out_.end(), payload.begin(), payload.end());
}

void token_writer::open() {
  // Two opens in a row cannot share a tag, so the outer one is written by itself. A pending close
  // stays pending and goes into the same tag as the new open.
  if (pending_open_) put_tag(0);
  // Must be read before the parent's count grows and the new list's own count is pushed, since
  // put_tag then sees only the new list.
  open_separated_ = counts_.back() > 0;
  ++counts_.back();
  counts_.push_back(0);
  pending_open_ = true;
}

void token_writer::close() {
  if (counts_.size() == 1) throw std::logic_error("token_writer: close at the top level");
  // The list got no values, so its open is written alone; that tag also takes up any close pending
  // from before.
  if (pending_open_) put_tag(0);
  // A tag has room for one close, so of two closes in a row the first becomes a bare byte and the
  // second waits.
  if (pending_close_) out_.push_back(kTagClose);
  counts_.pop_back();
  pending_close_ = true;
}

void token_writer::flush() {
  if (pending_open_) put_tag(0);
  if (pending_close_) out_.push_back(kTagClose);
  pending_close_ = false;
}

void token_writer::raw(std::span<const uint8_t> bytes) {
  // The bytes added next are not counted as items, so a value written afterwards takes its
  // separator from the counts before them.
  flush();
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void token_writer::integer_of_type(uint8_t type, uint64_t magnitude) {
  const tag_type& t = kTagTypes.at(type);
  if (t.kind != payload_kind::small_integer && t.kind != payload_kind::unsigned_integer &&
      t.kind != payload_kind::negative_integer) {
    throw std::logic_error("token_writer: not an integer type");
  }
  std::vector<uint8_t> payload;
  append_le(payload, magnitude, t.width);
  value(type, payload);
}

void token_writer::integer(int64_t v) {
  // Types 1 to 10 stand for the values 0 to 9: 5 becomes type 6, and the magnitude passed is 0.
  if (v >= 0 && v <= 9) return integer_of_type(static_cast<uint8_t>(v + 1), 0);
  const bool negative = v < 0;
  // Negating in unsigned arithmetic is defined even for the lowest int64_t, whose magnitude does
  // not fit the signed type. Then 300 goes out as type 13 with bytes 2C 01, and -5 as type 12 with
  // byte 05.
  const uint64_t m = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (m <= 0xFF) return integer_of_type(negative ? 12 : 11, m);
  if (m <= 0xFFFF) return integer_of_type(negative ? 14 : 13, m);
  if (m <= 0xFFFF'FFFF) return integer_of_type(negative ? 16 : 15, m);
  // Past 32 bits there is one type for both signs, so it takes the two's complement of `v` and not
  // the magnitude. kDumpTime is written this way.
  integer_of_type(17, static_cast<uint64_t>(v));
}

void token_writer::bytes(std::span<const uint8_t> v) {
  if (v.size() > 0xFFFF) throw std::logic_error("token_writer: bytes longer than 65,535");
  std::vector<uint8_t> payload;
  const bool wide = v.size() > 0xFF;
  append_le(payload, v.size(), wide ? 2 : 1);
  payload.insert(payload.end(), v.begin(), v.end());
  value(wide ? 27 : 26, payload);
}

void token_writer::text(std::string_view v) {
  bytes({reinterpret_cast<const uint8_t*>(v.data()), v.size()});
}

void token_writer::utf16(std::u16string_view v) {
  if (v.size() > 0xFFFF) throw std::logic_error("token_writer: text longer than 65,535");
  std::vector<uint8_t> payload;
  const bool wide = v.size() > 0xFF;
  // The length counts UTF-16 code units, so the payload after it is twice as many bytes.
  append_le(payload, v.size(), wide ? 2 : 1);
  for (char16_t c : v) append_le(payload, c, 2);
  value(wide ? 24 : 23, payload);
}

void token_writer::guid(std::span<const uint8_t, 16> v) { value(21, v); }

void token_writer::decimal(std::string_view v) {
  std::vector<uint8_t> payload{kDecimalTextMarker, static_cast<uint8_t>(v.size())};
  payload.insert(payload.end(), v.begin(), v.end());
  value(22, payload);
}

void token_writer::byte_chunk(uint8_t v) { integer_of_type(kOneByteChunkType, v); }

void write_folder_record(token_writer& w, const stored_record& r, int64_t created, int64_t modified,
                         record_damage damage) {
  // The size field and the chunks below both come from these stored bytes, so they agree unless
  // `damage` sets them apart.
  const std::vector<uint8_t> stored = r.raw_blob ? *r.raw_blob : raw_deflate(r.content);
  w.open();
  w.integer(1);
  if (is_ascii(r.name)) {
    w.text(r.name);
  } else {
    w.utf16(utf8_to_utf16(r.name));
  }
  w.integer(1);
  w.integer(created);
  if (damage == record_damage::absent_field) {
    w.integer(0);
  } else {
    w.integer(1);
    w.integer(modified);
  }
  w.integer(1);
  w.integer(0);
  w.integer(1);
  if (damage == record_damage::size_as_text) {
    w.text("12");
  } else {
    w.integer(static_cast<int64_t>(stored.size()) + (damage == record_damage::size_over_data ? 1 : 0));
  }
  w.integer(1);
  w.open();
  w.integer(0);
  size_t at = 0;
  // The single byte goes out through bytes(), not as the integer used for a last chunk, and the
  // loop goes on from byte 1. Empty data has no byte to split off and stays undamaged.
  if (damage == record_damage::short_chunk_first && !stored.empty()) {
    w.bytes({stored.data(), 1});
    at = 1;
  }
  // 501 stored bytes give chunks of 250, 250 and 1, the last as an integer. Empty data leaves the
  // list with just its leading 0.
  for (; at < stored.size(); at += kChunk) {
    const size_t piece = std::min(kChunk, stored.size() - at);
    if (piece == 1) {
      w.byte_chunk(stored[at]);
    } else {
      w.bytes({stored.data() + at, piece});
    }
  }
  w.close();
  if (damage == record_damage::seventh_field) {
    w.integer(1);
    w.integer(7);
  }
  w.close();
}

void write_folder(token_writer& w, std::string_view name, const std::vector<stored_record>& records,
                  record_damage first_damage) {
  w.open();
  w.text("Folder");
  w.text(name);
  w.open();
  // The list leads with a 0 before its records, so an empty folder is still a list of one value.
  w.integer(0);
  for (size_t i = 0; i < records.size(); ++i)
    write_folder_record(w, records[i], kDumpTime, kDumpTime, i == 0 ? first_damage : record_damage::none);
  w.close();
  w.close();
}

namespace {

// The damage of the first record of the folder `name` in `model`.
record_damage damage_of(const dump_model& model, std::string_view name) {
  return model.damaged_folder == name ? model.damage : record_damage::none;
}

}  // namespace

std::vector<stored_record> dump_records(const configuration_model& cfg) {
  std::vector<stored_record> records = configuration_records(cfg);
  // Records of equal name keep the order they had in the configuration.
  std::stable_sort(records.begin(), records.end(),
                   [](const stored_record& a, const stored_record& b) { return a.name < b.name; });
  return records;
}

void write_items_to_config(token_writer& w, const dump_model& model) {
  // Every layout other than '2' gets the newer items, though the header carries the digit as
  // given.
  const bool modern = model.layout != '2';
  write_item(w, "CompatibilityMode", "", modern ? 80327 : 2);
  if (modern) {
    write_item(w, "CustomFlag", "IndexCompatibility", 1);
    write_item(w, "CustomFlag", "UseMVCC", 1);
  }
  write_folder(w, "Config", model.config, damage_of(model, "Config"));
}

void write_items_after_config(token_writer& w, const dump_model& model) {
  const bool modern = model.layout != '2';
  write_folder(w, "ConfigSave", model.config_save, damage_of(model, "ConfigSave"));
  if (model.params.empty()) {
    write_folder(w, "Params", {{"ibparams.inf", utf8_with_bom("{1,0}"), false, std::nullopt}},
                 damage_of(model, "Params"));
  } else {
    write_folder(w, "Params", model.params, damage_of(model, "Params"));
  }
  // This folder, DepotFiles and ConfigCASSave are written empty and never ask damage_of, so naming
  // one of them as the damaged folder changes nothing.
  write_folder(w, "Files", {});
  if (modern) {
    write_folder(w, "DepotFiles", {});
    write_folder(w, "ConfigCAS", model.config_cas, damage_of(model, "ConfigCAS"));
    write_folder(w, "ConfigCASSave", {});
  }
  w.open();
  w.text("Users");
  w.open();
  w.integer(0);
  uint8_t n = 0;
  for (const std::string& user : model.users) {
    std::array<uint8_t, 16> id{};
    // Fills all 16 bytes with the row's number, from 1, so the ids of up to 256 users differ.
    id.fill(++n);
    w.open();
    w.integer(1);
    w.guid(id);
    for (int field = 0; field < 2; ++field) {  // the name, then the full name
      w.integer(1);
      if (user.empty()) {
        w.integer(0);
      } else {
        w.utf16(utf8_to_utf16(user));
      }
    }
    w.integer(0);
    w.integer(1);
    w.integer(kDumpTime);
    w.close();
  }
  w.close();
  w.close();
}

namespace {

// The description of the DataBase table ExtensionsInfo, its fields with their type codes.
void write_extensions_description(token_writer& w) {
  // write_extension_rows writes its values by position in this order, so a field added or moved
  // here has to change there too.
  static constexpr std::pair<const char*, char> kFields[] = {
      {"ID", 'R'},         {"ExtensionOrder", 'N'}, {"ExtName", 'S'},
      {"UpdateTime", 'T'}, {"ExtensionUsePurpose", 'N'}, {"ExtensionScope", 'N'},
      {"ExtensionZippedInfo", 'B'}, {"MasterNode", 'S'}, {"UsedInDistributedInfoBase", 'L'},
      {"Version", 'V'}};
  w.open();
  w.text("ExtensionsInfo");
  w.integer(78);
  w.integer(14);
  w.integer(0);
  w.open();
  w.integer(static_cast<int64_t>(std::size(kFields)));
  for (const auto& [name, code] : kFields) {
    w.open();
    w.text(name);
    w.integer(0);
    w.open();
    w.integer(1);
    w.open();
    // The code goes out as the character's number: 'R' as 82.
    w.integer(code);
    w.integer(0);
    w.close();
    w.close();
    w.integer(0);
    w.close();
  }
  w.close();
  w.open();  // no sub-tables
  w.integer(0);
  w.close();
  w.open();  // no indexes
  w.integer(0);
  w.close();
  w.close();
}

// A binary value [0, chunk, ...] in chunks of 250 bytes.
void write_binary(token_writer& w, std::span<const uint8_t> bytes) {
  w.open();
  w.integer(0);
  // Unlike in write_folder_record, a last chunk of one byte stays type 26: 251 bytes give chunks
  // of 250 and 1.
  for (size_t at = 0; at < bytes.size(); at += 250) w.bytes(bytes.subspan(at, std::min<size_t>(250, bytes.size() - at)));
  w.close();
}

void write_extension_rows(token_writer& w, const std::vector<extension_row_model>& rows) {
  w.open();
  w.integer(0);
  for (const extension_row_model& e : rows) {
    w.open();
    w.integer(1);
    std::array<uint8_t, 16> id{};
    // Each row gets the same id, order and time; only the name, purpose and zipped information
    // come from the model.
    id.fill(0x7E);
    w.guid(id);
    w.integer(1);
    w.integer(1);
    w.integer(1);
    w.utf16(utf8_to_utf16(e.name));
    w.integer(1);
    w.integer(kDumpTime);
    w.integer(1);
    w.integer(e.purpose);
    w.integer(1);
    w.integer(1);
    w.integer(1);
    write_binary(w, e.zipped);
    w.integer(1);
    w.text("0:00000000000000000000000000000000");
    w.integer(1);
    w.integer(0);
    w.close();
  }
  w.close();
}

// Lower-case hex of `bytes`.
std::string hex_of(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string base64_of(std::span<const uint8_t> bytes) {
  using namespace boost::archive::iterators;
  using encoder = base64_from_binary<transform_width<const uint8_t*, 6, 8>>;
  std::string text(encoder(bytes.data()), encoder(bytes.data() + bytes.size()));
  // The Boost iterators add no padding. A 20-byte name gives 27 characters and (3 - 2) % 3 = 1
  // sign, 28 in all.
  text.append((3 - bytes.size() % 3) % 3, '=');
  return text;
}

}  // namespace

// The list is read by position, so each filler value holds a place: the hash list is item 1 and
// the UTF-16 text item 6.
std::vector<uint8_t> extension_zipped_info(std::span<const uint8_t> manifest_hash, std::string_view synonym) {
  std::vector<uint8_t> out;
  token_writer w(out);
  w.open();
  w.integer(2);
  w.open();
  w.integer(1);
  w.bytes(manifest_hash);
  w.close();
  w.integer(1);
  w.bytes(std::vector<uint8_t>(8, 0));
  w.integer(1);
  w.integer(0);
  w.utf16(utf8_to_utf16("{\"#\",87024738-fc2a-4436-ada1-df79d395c424,\n{1,\"ru\",\"" + std::string(synonym) + "\"}\n}"));
  w.integer(0);
  w.integer(1);
  w.integer(1);
  w.close();
  // Writes the outer list's close, which would otherwise stay in the writer and be lost.
  w.flush();
  return out;
}

installed_extension_fixture installed_extension(const configuration_model& extension, uint8_t seed) {
  // Makes a file name from its number `k` without hashing any content: seed 1 gives bytes 31, 32,
  // ... for the manifest (k 0) and 38, 39, ... for the metadata (k 1). Object files start at k 2,
  // and as `k` is one byte, up to 254 of them have distinct names.
  const auto name_bytes = [&](uint8_t k) {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + k * 7 + i);
    return bytes;
  };
  installed_extension_fixture fixture;
  const std::vector<uint8_t> manifest_hash = name_bytes(0);
  const std::vector<uint8_t> metadata_hash = name_bytes(1);
  fixture.manifest_name = hex_of(manifest_hash);
  fixture.metadata_name = hex_of(metadata_hash);
  // The count includes the metadata file: with two object files the list starts with 3. Each file
  // is listed by base64 here, while its record is named by the hex of the same bytes, and a reader
  // has to match the two.
  std::string listed = "{" + std::to_string(1 + extension.object_files) + ",\"" + extension.metadata_guid + "\"," +
                       base64_of(metadata_hash);
  // Kept aside because the manifest's text is complete only after this loop, yet its record goes
  // first.
  std::vector<stored_record> objects;
  for (size_t i = 0; i < extension.object_files; ++i) {
    const std::vector<uint8_t> hash = name_bytes(static_cast<uint8_t>(2 + i));
    listed += ",\"" + object_guid(i) + "\"," + base64_of(hash);
    objects.push_back({hex_of(hash), utf8_with_bom("{0,\"" + object_guid(i) + "\"}"), false, std::nullopt});
  }
  const std::string manifest = "{0,\r\n{216,0,\r\n{80327,0}\r\n}\r\n},\r\n{2," + extension.metadata_guid + ",0},\r\n" +
                               listed + "}";
  fixture.records.push_back({fixture.manifest_name, utf8_with_bom(manifest), false, std::nullopt});
  fixture.records.push_back({fixture.metadata_name, utf8_with_bom(metadata_text(extension)), false, std::nullopt});
  std::move(objects.begin(), objects.end(), std::back_inserter(fixture.records));
  fixture.zipped = extension_zipped_info(manifest_hash, extension.name);
  return fixture;
}

void open_database_rows(token_writer& w, const dump_model& model) {
  const bool extensions = !model.extensions.empty();
  w.open();
  w.text("DataBase");
  w.open();
  // [k, [N, description]]
  w.open();
  w.integer(0);
  w.open();
  // The count has to match the descriptions that follow, and the tables' rows come later in the
  // same order as their descriptions.
  w.integer(extensions ? 2 : 1);
  if (extensions) write_extensions_description(w);
  w.open();
  w.text("_Reference7");
  w.integer(78);
  w.integer(3);
  w.open();
  w.integer(3);
  for (const char* field : {"_IDRRef", "_Description", "_Code"}) {
    w.open();
    w.text(field);
    w.integer(0);
    w.open();
    w.text("B");
    w.integer(16);
    w.close();
    w.close();
  }
  w.close();
  w.open();
  w.integer(0);
  w.close();
  w.close();
  w.close();
  w.close();
  if (extensions) write_extension_rows(w, model.extensions);
  // The rows: [0, row, ...], the first row open.
  w.open();
  w.integer(0);
  w.open();
  write_row_fields(w, 0);
}

void write_row(token_writer& w, uint64_t n) {
  // Needs a row left open by open_database_rows or by an earlier call. The close and the open
  // share the tag of the new row's first value, and the new row is left open in turn.
  w.close();
  w.open();
  write_row_fields(w, n);
}

std::vector<uint8_t> dump_tokens(const dump_model& model) {
  std::vector<uint8_t> out;
  token_writer w(out);
  write_items_to_config(w, model);
  write_items_after_config(w, model);
  open_database_rows(w, model);
  // Starts at 1 because open_database_rows has written row 0; a model with 0 rows therefore still
  // gives one.
  for (size_t i = 1; i < model.rows; ++i) write_row(w, i);
  close_database(w);
  return out;
}

std::vector<uint8_t> dump_file(std::span<const uint8_t> tokens, char layout) {
  std::vector<uint8_t> bytes = header(layout);
  const std::vector<uint8_t> packed = raw_deflate(tokens);
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return bytes;
}

std::vector<uint8_t> dump_file(const dump_model& model) { return dump_file(dump_tokens(model), model.layout); }

endless_dump_stream::endless_dump_stream(const dump_model& model, int64_t size) : head_(header(model.layout)), size_(size) {
  std::vector<uint8_t> tokens;
  token_writer w(tokens);
  // The packer appends to head_, which already holds the header, so sizes taken from head_ are
  // file offsets.
  deflater packer(6, head_);
  // Up to the Config folder's end, flushed; then the rest up to the first row.
  write_items_to_config(w, model);
  // The flush ends on a byte boundary, which makes the offset below exact. The folder item's last
  // close is still pending in the writer and goes into the tag of the next item.
  packer.feed(tokens, Z_SYNC_FLUSH);
  config_end_ = static_cast<int64_t>(head_.size());
  tokens.clear();
  write_items_after_config(w, model);
  open_database_rows(w, model);
  // A stored block can be appended as whole bytes only because this flush leaves the stream on a
  // byte boundary.
  packer.feed(tokens, Z_SYNC_FLUSH);
  // Rows, each closing the one before, in stored blocks. The writer's first
  // list stands for the open row, so that the rows' closes have a list to close.
  std::vector<uint8_t> rows;
  token_writer row_writer(rows);
  row_writer.open();
  // Forces the open out of the writer, so that clearing `rows` drops its bytes while the writer
  // still counts a list as open.
  row_writer.integer(1);
  rows.clear();
  // Stops just past 60,000 bytes, with room below the 65,535 a stored block can hold. The block
  // begins by closing a row and ends with one open, so copies of it join without a seam.
  for (uint64_t n = 1; rows.size() < 60000; ++n) write_row(row_writer, n);
  // A zero byte starts a stored block that is not the last. The length and its complement follow:
  // 60,010 would be 6A EA, then 95 15.
  block_ = {0x00};
  append_le(block_, rows.size(), 2);
  append_le(block_, ~rows.size() & 0xFFFF, 2);
  block_.insert(block_.end(), rows.begin(), rows.end());
}

void endless_dump_stream::set_size(int64_t) { throw fault(u"endless_dump_stream is read only"); }
void endless_dump_stream::write_at(int64_t, const void*, size_t) { throw fault(u"endless_dump_stream is read only"); }

// Fills the request piece by piece from the head, then from the repeated block. It returns fewer
// bytes than asked at the end of the stream, and 0 from `size_` on.
size_t endless_dump_stream::read_at(int64_t offset, void* destination, size_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count && offset + static_cast<int64_t>(done) < size_) {
    const int64_t at = offset + static_cast<int64_t>(done);
    const size_t room = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count - done), size_ - at));
    size_t piece = 0;
    if (at < static_cast<int64_t>(head_.size())) {
      piece = std::min(room, head_.size() - static_cast<size_t>(at));
      std::copy_n(head_.data() + at, piece, out + done);
    } else {
      // With a head of 1,000 bytes and a block of 60,015, offset 61,020 falls on byte 5 of the
      // second copy, the first after its block header.
      const size_t in_block = static_cast<size_t>((at - static_cast<int64_t>(head_.size())) %
                                                  static_cast<int64_t>(block_.size()));
      piece = std::min(room, block_.size() - in_block);
      std::copy_n(block_.data() + in_block, piece, out + done);
    }
    done += piece;
  }
  bytes_returned_ += done;
  return done;
}

int64_t write_dump_with_rows(const std::filesystem::path& path, const dump_model& model, uint64_t row_bytes,
                             int level) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> packed = header(model.layout);
  std::vector<uint8_t> tokens;
  token_writer w(tokens);
  deflater packer(level, packed);
  // Moves the packed bytes to the file and empties the buffer the packer goes on appending to.
  auto drain = [&] {
    file.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    packed.clear();
  };
  write_items_to_config(w, model);
  packer.feed(tokens, Z_SYNC_FLUSH);
  tokens.clear();
  // This is a file offset only because nothing has been drained yet and the buffer still starts
  // with the header.
  const int64_t config_end = static_cast<int64_t>(packed.size());
  write_items_after_config(w, model);
  open_database_rows(w, model);
  uint64_t written = 0;
  for (uint64_t n = 1; written < row_bytes; ++n) {
    write_row(w, n);
    // Tokens are packed in batches of at least 1 MiB, and `written` grows only then: a `row_bytes`
    // of 1 still yields a whole batch, while 0 adds no row to the first.
    if (tokens.size() < (1 << 20)) continue;
    written += tokens.size();
    packer.feed(tokens, Z_NO_FLUSH);
    // The writer never looks back at its output, so the buffer can be emptied while a row is open.
    tokens.clear();
    drain();
  }
  close_database(w);
  // Ends the deflate stream and brings out what earlier calls without a flush left inside the
  // packer.
  packer.feed(tokens, Z_FINISH);
  drain();
  // The stream's error state stays set, so this one check also catches a failed open or an earlier
  // failed write.
  if (!file) throw std::runtime_error("cannot write " + path.string());
  return config_end;
}

}  // namespace idscout::testing
