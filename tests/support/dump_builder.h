#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "support/configuration_fixture.h"

namespace idscout::testing {

// Writes the token stream of an infobase dump into `out`: the mirror of the
// reader, made from the same table of tag types. Each call is one step (a
// list opened or closed, a value added), and steps are packed into tag bytes
// as the platform packs them: a close goes into the next token that adds an
// item (a bare close byte when none does), and an opened list takes its first
// value into the same token. `out` is not owned; the caller may take bytes out
// of it between steps.
class token_writer {
 public:
  explicit token_writer(std::vector<uint8_t>& out) : out_(out) { counts_.push_back(0); }

  void open();
  void close();
  // An integer in its shortest form: 0-9 immediate, then 1, 2, 4 or 8 bytes,
  // negative ones by their magnitude.
  void integer(int64_t value);
  // An integer of the given type (1 to 17), for forms the platform does not write.
  void integer_of_type(uint8_t type, uint64_t magnitude);
  // 8-bit text or bytes: type 26, or 27 past 255 bytes.
  void bytes(std::span<const uint8_t> value);
  void text(std::string_view value);
  // UTF-16 text: type 23, or 24 past 255 code units.
  void utf16(std::u16string_view value);
  void guid(std::span<const uint8_t, 16> value);
  // A number written as text, -?digits.digits.
  void decimal(std::string_view value);
  // A data chunk of one byte, written as a type-11 integer.
  void byte_chunk(uint8_t value);
  // Bytes put in as they are after what is pending, for damaged streams.
  void raw(std::span<const uint8_t> bytes);
  // Writes what is pending: a list opened without a value, a close.
  void flush();

  // Lists open, the top level not counted.
  size_t depth() const { return counts_.size() - 1; }

 private:
  void value(uint8_t type, std::span<const uint8_t> payload);
  void put_tag(uint8_t type);

  std::vector<uint8_t>& out_;
  std::vector<size_t> counts_;  // items of each open list, the top level first
  bool pending_open_ = false;
  bool open_separated_ = false;  // the pending open adds to a list with items
  bool pending_close_ = false;
};

// A ticks value (1/10000 s since 0001-01-01) of 2025-04-18 00:32:48.
inline constexpr int64_t kDumpTime = 638805331680000;

// A defect written into a folder record, for the readers' checks.
enum class record_damage {
  none,
  absent_field,         // the modified time written as absent, (0)
  seventh_field,        // a field (1, 7) after the data
  size_over_data,       // the size one more than the data's length
  size_as_text,         // the size written as the text "12"
  short_chunk_first,    // a first chunk of one byte before the full ones
};

// One record of a folder: [1, name, 1, created, 1, modified, 1, 0, 1, size, 1,
// [0, chunk, ...]], its data in chunks of 250 bytes, a last chunk of one byte
// as an integer, damaged as `damage` says. The stored bytes are `r.raw_blob`
// when set, else the raw deflate of `r.content`.
void write_folder_record(token_writer& w, const stored_record& r, int64_t created = kDumpTime,
                         int64_t modified = kDumpTime, record_damage damage = record_damage::none);
// A top-level item ["Folder", name, [0, record, ...]], its first record
// damaged as `first_damage` says.
void write_folder(token_writer& w, std::string_view name, const std::vector<stored_record>& records,
                  record_damage first_damage = record_damage::none);

// What a generated dump holds.
struct dump_model {
  char layout = '3';  // the header's digit; '2' also writes the items of that file
  std::vector<stored_record> config;  // the Config folder, in order
  std::vector<stored_record> config_save;
  size_t rows = 3;  // rows of the one table in the DataBase item
  std::vector<stored_record> config_cas;  // layout 3
  // The Params folder; one record "ibparams.inf" when empty.
  std::vector<stored_record> params;
  // The Users rows by name; an empty name is written as the integer 0, as the
  // platform writes it.
  std::vector<std::string> users;
  // Rows of the DataBase table ExtensionsInfo, described before the other
  // table when there are any.
  std::vector<extension_row_model> extensions;
  // The folder ("Config", "ConfigSave", ...) whose first record is written
  // with `damage`, and the damage.
  std::string damaged_folder;
  record_damage damage = record_damage::none;
};

// The zipped information of an installed extension: one list of ten items
// whose [1] is [1, `manifest_hash`] and whose [6] is the synonym as a
// serialized text, as the platform keeps it in _EXTENSIONSINFO.
std::vector<uint8_t> extension_zipped_info(std::span<const uint8_t> manifest_hash, std::string_view synonym);

// An extension installed in a base: its CONFIGCAS records (the manifest, laid
// out as a .cfe's configinfo, listing the main metadata file and the object
// files by the base64 of their 20-byte names; then those files), named by
// lower-case hex of 20-byte names made from `seed`, and the zipped
// information that names the manifest.
struct installed_extension_fixture {
  std::vector<stored_record> records;
  std::vector<uint8_t> zipped;
  std::string manifest_name;
  std::string metadata_name;
};
installed_extension_fixture installed_extension(const configuration_model& extension, uint8_t seed);

// The records of a configuration as a dump's Config folder holds them:
// configuration_records, in the byte order of their names.
std::vector<stored_record> dump_records(const configuration_model& cfg);

// The first items of a dump, up to its Config folder's end: CompatibilityMode,
// the two CustomFlag items (layout 3) and the Config folder.
void write_items_to_config(token_writer& w, const dump_model& model);
// The items between the Config folder and the DataBase item: the folders
// ConfigSave, Params, Files (and DepotFiles, ConfigCAS, ConfigCASSave for
// layout 3) and Users.
void write_items_after_config(token_writer& w, const dump_model& model);
// The DataBase item opened up to its rows: the description list (of
// ExtensionsInfo when the model has extension rows, then of one table), the
// rows of ExtensionsInfo, then the other table's row list with the first row
// written and left open.
void open_database_rows(token_writer& w, const dump_model& model);
// One more row of that table, the previous one closed: [1, guid, 1, "row n", 0, 1, n].
void write_row(token_writer& w, uint64_t n);

// The whole inflated token stream of a dump.
std::vector<uint8_t> dump_tokens(const dump_model& model);
// The header with `layout`, then the raw deflate of `tokens`.
std::vector<uint8_t> dump_file(std::span<const uint8_t> tokens, char layout = '3');
// The whole dump file.
std::vector<uint8_t> dump_file(const dump_model& model);

// A dump of endless length, generated as it is read: the header and the
// deflate stream of everything up to the DataBase item's first row (flushed
// to a byte boundary), then stored deflate blocks of further rows, over and
// over, up to `size` bytes. The stream never ends, so only a reader that stops
// by itself can walk it; it counts the bytes its reads return.
class endless_dump_stream : public stream {
 public:
  endless_dump_stream(const dump_model& model, int64_t size);

  int64_t size() const override { return size_; }
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;

  // The file offset where the Config folder's compressed bytes end, rounded
  // up to the flush that follows them.
  int64_t config_end() const { return config_end_; }
  uint64_t bytes_returned() const { return bytes_returned_; }

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  std::vector<uint8_t> head_;   // header and the flushed deflate stream
  std::vector<uint8_t> block_;  // one stored block of rows, repeated
  int64_t size_;
  int64_t config_end_ = 0;
  uint64_t bytes_returned_ = 0;
};

// Writes a dump file at `path` whose DataBase item holds rows making at least
// `row_bytes` inflated bytes, deflated at `level` as they are generated, so
// that neither the tokens nor the file are ever held whole. Returns the file
// offset where the Config folder's compressed bytes end (a flush follows them).
int64_t write_dump_with_rows(const std::filesystem::path& path, const dump_model& model, uint64_t row_bytes,
                             int level = 1);

}  // namespace idscout::testing
