#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/database.h"
#include "support/container_builder.h"
#include "support/table_builder.h"

namespace idscout::testing {

// How a stored bracket text is encoded: with the byte-order mark of UTF-8,
// UTF-16LE or UTF-16BE, or as UTF-8 without any mark.
enum class text_encoding { utf8, utf16le, utf16be, unmarked };

// The bytes of `utf8_text` in `encoding`, its byte-order mark first.
std::vector<uint8_t> encoded_text(std::string_view utf8_text, text_encoding encoding = text_encoding::utf8);

// The bracket text of a synonym list: the count of pairs, then each language
// code and text as quoted strings, as in {2,"en","Accounting","ru","Бухгалтерия"}.
std::string synonym_list(const std::vector<std::pair<std::string, std::string>>& pairs);

// A configuration as its files describe it. Texts are UTF-8.
struct configuration_model {
  std::string name = "БухгалтерияПредприятия";
  // The element at [1, 1, 3] of the property list, as bracket text.
  std::string synonyms = synonym_list({{"ru", "Бухгалтерия предприятия"}});
  std::string version = "3.0.150.22";
  int property_format = 36;  // the property list's own format number, F
  int format = 216;          // the format number of "version"; below 100 the files lie in "metadata"
  // The platform's compatibility mark that "version" carries as its third
  // element, {80316,0} in the placeholder part of a two-part file; 0 for none.
  int compatibility = 0;
  std::string metadata_guid = "5c8d1f3a-2b7e-4d90-a6c1-3f0e9b7d2a64";
  text_encoding encoding = text_encoding::utf8;  // of "version", "root" and the metadata file
  // The main metadata text grows to at least this many bytes by listing more
  // child objects, as large configurations do.
  size_t metadata_size = 0;
  // Further files next to the main metadata file, each named by the GUID of a
  // child object listed in it and holding about `object_file_size` bytes of text.
  size_t object_files = 2;
  size_t object_file_size = 600;
  std::string vendor = "Разработчик";  // at [14] of the property list
  int compatibility_mode = 0;         // the number at [26] of the property list
  std::string class_guid = "9cd510cd-abfc-11d4-9434-004095e12fc7";  // at [0, 3, 0] of the main metadata
  // An extension's purpose at [44] of the property list and its own
  // compatibility mode at [43]; the list stops at [28] when the purpose is negative.
  int purpose = -1;
  int extension_compatibility_mode = 0;
};

// The placeholder configuration that the first part of a two-part file holds.
configuration_model placeholder_configuration();

// The text of "version": {{format,0}} with the platform's line breaks, or
// {{format,0,{compatibility,0}}} when a compatibility mark is given.
std::string version_text(int format, int compatibility = 0);
// The text of "root", naming the main metadata file by its GUID at [0, 1].
std::string root_text(std::string_view metadata_guid);
// The main metadata text: the property list at [0, 3, 1, 1], its format number
// F at [0], the name at [1, 1, 2], the synonym list at [1, 1, 3], and the
// version at [15] when F > 15, else at [12] (the other slot holds a value that
// is not the version). Child objects are listed by GUID after the property list.
std::string metadata_text(const configuration_model& cfg);

// The GUID of child object `n` of a configuration (n from 0).
std::string object_guid(size_t n);

// The files that lie together in one container: "root", the main metadata
// file named by the configuration's GUID, then the object files.
std::vector<container_entry> metadata_files(const configuration_model& cfg);
// A container with uncompressed contents holding `files`, as the file
// "metadata" of the older layout holds them.
std::vector<uint8_t> nested_container(const std::vector<container_entry>& files);
// The top-level files of a configuration file: "version", then the metadata
// files themselves (format 100 and above) or the file "metadata" holding them
// in a nested container (below 100).
std::vector<container_entry> configuration_files(const configuration_model& cfg);

// How a configuration file is laid out: one classic container; a classic stub
// holding the placeholder configuration followed by a wide container holding
// the real one (newer platforms); or one wide container from offset 0.
enum class file_layout { classic, two_part, wide };

// A whole configuration file of `files` (compressed contents) in `layout`.
std::vector<uint8_t> configuration_file(const std::vector<container_entry>& files,
                                        file_layout layout = file_layout::classic);
// A whole configuration file of the described configuration.
std::vector<uint8_t> configuration_file(const configuration_model& cfg, file_layout layout = file_layout::classic);

// The kinds of container that hold another object than a configuration.
enum class container_object { extension, data_processor, report };

// A configuration extension, an external data processor or an external report
// as its files describe it. An extension's main metadata is a configuration's
// (made from `object` as metadata_text makes it); a data processor's or a
// report's holds the name at [3, 1, 2] and the synonym list at [3, 1, 3] of
// its property list. `object.format` and `object.compatibility` go into the
// head file ("configinfo" or "version").
struct object_model {
  container_object kind = container_object::data_processor;
  configuration_model object;
  // The class GUID at [0, 3, 0] of the main metadata; empty for the kind's own.
  std::string class_guid;
};

// The class GUID of the kind's main metadata.
std::string object_class(container_object kind);
// The text of an extension's "configinfo": the format list at [0, 1], the
// main metadata file's GUID at [1, 1], then the list of the other files.
std::string configinfo_text(int format, int compatibility, std::string_view metadata_guid);
// The main metadata text of a data processor or a report.
std::string external_metadata_text(const object_model& model);
// The top-level files: "configinfo" (an extension) or "version" and "root",
// then the main metadata file and the object files; below format 100 all but
// the head lie in the file "metadata", a nested container.
std::vector<container_entry> object_files(const object_model& model);
// A whole file of the object in `layout`; the placeholder part of a two-part
// file holds an object of the same kind.
std::vector<uint8_t> object_file(const object_model& model, file_layout layout = file_layout::classic);

// One record of the table CONFIG.
struct stored_record {
  std::string name;
  std::vector<uint8_t> content;  // stored as raw deflate
  bool deleted = false;
  // Stored in the blob as they are, in place of the deflated content.
  std::optional<std::vector<uint8_t>> raw_blob;
  // BINARYDATA left NULL, nothing stored (in a table whose BINARYDATA is
  // declared nullable; see config_database_model::nullable_blobs).
  bool null_blob = false;
};

// The records of a configuration stored in a database: "version", then
// "root", the main metadata record and the object records (format 100 and
// above) or the record "metadata" holding them in a container (below 100).
std::vector<stored_record> configuration_records(const configuration_model& cfg);

// One row of the table of installed extensions (a database's
// _EXTENSIONSINFO, a dump's ExtensionsInfo).
struct extension_row_model {
  std::string name;
  int purpose = 1;
  std::vector<uint8_t> zipped;  // the zipped information, as extension_zipped_info writes it
  // The older layout's own columns.
  std::string synonym;
  std::string version;
};

// A database with a table CONFIG of `fields` holding `records` in order.
struct config_database_model {
  db_ver version = ver8_3_8_0;
  uint32_t page_size = 8192;
  std::u16string table_name = u"CONFIG";  // another name leaves the database without CONFIG
  std::vector<field_model> fields = config_fields(config_layout::with_partno);
  std::vector<stored_record> records;
  // Descriptions of other tables listed before CONFIG, shaped like the
  // platform's document tables; their objects are not laid out.
  size_t other_tables = 1;
  // The system tables besides CONFIG, each laid out when it has records
  // (the flags lay out an empty one): CONFIGSAVE, CONFIGCAS and PARAMS with
  // CONFIG's fields, _EXTENSIONSINFO in the layout of IBVERSION 6 and 7 or the
  // older one with explicit columns, IBVERSION, V8USERS (names; "" is the
  // nameless record every base has).
  std::vector<stored_record> config_save;
  std::vector<stored_record> config_cas;
  std::vector<stored_record> params;
  std::vector<extension_row_model> extensions;
  bool extensions_table = false;
  bool older_extension_layout = false;
  // Every blob field (BINARYDATA of CONFIG and the tables of its layout, and
  // the blob fields of the other tables) declared nullable: a value carries
  // the NULL flag 1 before its reference, and a record's null_blob or an empty
  // cell of another table's blob field is written NULL.
  bool nullable_blobs = false;
  std::optional<int32_t> platform_required;  // PLATFORMVERSIONREQ, as 80313
  std::vector<std::string> users;
};

// Lays the database out in `builder` (made for the described version and page
// size): the other tables' descriptions, CONFIG's record and blob objects and
// its description. The root is laid out when the builder's bytes are taken.
void lay_out_config_database(const config_database_model& cfg, catalogue_builder& builder);
// The whole database file.
std::vector<uint8_t> config_database(const config_database_model& cfg);

}  // namespace idscout::testing
