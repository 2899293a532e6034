/*
 * Makes the contents of test configurations, extensions, external objects and file databases from
 * small models. Bracket texts are built first, then encoded and gathered into named entries, which
 * are packed as containers or turned into records and laid out as tables through a catalogue
 * builder. Guids and filler come from a fixed mixing function of an index, so a model gives the
 * same texts each time and the guids listed in the metadata match the names of the object files.
 * The format number decides the shape: below 100 the metadata files sit in an inner container,
 * from 100 they stand beside the version entry.
 */
#include "support/configuration_fixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/text.h"

namespace idscout::testing {

namespace {

constexpr const char* kZeroGuid = "00000000-0000-0000-0000-000000000000";
constexpr size_t kObjectsPerClass = 400;

// Scrambles a number reversibly: the addition, the xor-shifts and the multiplications by odd
// constants can each be undone, so different inputs never give the same output. Guids made from
// different indexes therefore differ, while neighbouring indexes look unrelated.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A lower-case GUID text made from two 64-bit words.
std::string guid_of(uint64_t high, uint64_t low) {
  // A guid is 36 characters, and one more holds the terminating zero. The high word fills the
  // first three groups and the low word the last two: words 1 and 2 give
  // 00000000-0000-0001-0000-000000000002.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>(high >> 16 & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFF'FFFF'FFFFULL));
  return text;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The guid of class block `n` that lists child objects.
std::string class_guid(size_t n) { return guid_of(mix(0xC1A55000 + n), mix(0xC1A55100 + n)); }

// The text of an object file: a short head naming the object, then a line-broken
// base64 block, about `size` bytes in all.
std::string object_text(size_t n, size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text = "{1,\r\n{" + object_guid(n) + ",\r\n{0,\r\n{0,0," + guid_of(mix(n), mix(~n)) + "},\"Объект" +
                     std::to_string(n) + "\",\r\n{1,\"ru\",\"Объект " + std::to_string(n) + "\"},\"\"}\r\n},#base64:";
  // The seed depends on the object's index, so the filler differs between files but repeats from
  // run to run.
  uint64_t state = mix(n * 7919 + 1);
  // The 3 bytes kept back are for the closing line break and brace. The result is `size` bytes, or
  // up to 2 more when the last step also writes a line break. If the head alone is longer than
  // `size`, no filler is written and the text exceeds it.
  for (size_t column = 0; text.size() + 3 < size; ++column) {
    if (column == 76) {
      text += "\r\n";
      // The reset comes before the character is added and the loop counts that character, so each
      // full line holds 76.
      column = 0;
    }
    state = mix(state);
    // The low six bits give 0 to 63, an index that fits the 64 letters exactly.
    text += kAlphabet[state & 63];
  }
  return text + "\r\n}";
}

// `text` in UTF-16 of `encoding` (utf16le or utf16be), after its byte order mark.
std::vector<uint8_t> utf16_bytes(std::u16string_view text, text_encoding encoding) {
  const bool big_endian = encoding == text_encoding::utf16be;
  std::vector<uint8_t> bytes;
  bytes.reserve(2 + 2 * text.size());
  bytes.push_back(big_endian ? 0xFE : 0xFF);
  bytes.push_back(big_endian ? 0xFF : 0xFE);
  for (char16_t c : text) {
    const auto low = static_cast<uint8_t>(c & 0xFF);
    const auto high = static_cast<uint8_t>(c >> 8);
    bytes.push_back(big_endian ? high : low);
    bytes.push_back(big_endian ? low : high);
  }
  return bytes;
}

// A description shaped like the platform's document tables: a reference, a
// version, a date, a number and two typed attributes, with two indexes.
std::u16string other_description(size_t n) {
  const std::u16string number = ascii_to_utf16(std::to_string(n));
  description_model d;
  d.name = u"_DOCUMENT" + number;
  d.fields = {{u"_IDRREF", u"B", false, 16, 0, true},
              {u"_VERSION", u"RV", false, 0, 0, true},
              {u"_MARKED", u"L", false, 0, 0, true},
              {u"_DATE_TIME", u"DT", false, 0, 0, true},
              {u"_NUMBER", u"NVC", false, 11, 0, false},
              {u"_POSTED", u"L", false, 0, 0, true},
              {u"_FLD" + number + u"A", u"N", true, 15, 2, true},
              {u"_FLD" + number + u"B", u"NT", true, 0, 0, true}};
  // Index names start with the table's name, so they differ between tables as the table names do.
  d.indexes = {{d.name + u"_BYID", 1, {{u"_IDRREF", 16}}},
               {d.name + u"_BYDATE", 0, {{u"_DATE_TIME", 0}, {u"_IDRREF", 16}}}};
  d.recordlock = true;
  // The number is set by hand and no object is laid out for it: table 0 gets 0x100, table 1 gets
  // 0x101.
  d.data_object = 0x100 + static_cast<uint32_t>(n);
  return d.text();
}

// Lays out an object of a table; an 8.3.8.0 object with more data pages than
// its header page can list goes through placement pages.
uint32_t add_table_object(catalogue_builder& builder, const std::vector<uint8_t>& content) {
  database_builder& file = builder.file();
  const uint64_t page = file.page_size();
  object_options options;
  // A header page lists page / 4 - 6 data pages. With pages of 8192 bytes that is 2042 pages, or
  // 16728064 bytes; content of exactly that size still needs no placement page, and one byte more
  // does.
  if (file.version() == ver8_3_8_0 && content.size() > (page / 4 - 6) * page) options.placement_level = 1;
  return file.add_object(content, options);
}

}  // namespace

std::vector<uint8_t> encoded_text(std::string_view utf8_text, text_encoding encoding) {
  // Unmarked text leaves the switch and is returned as its plain UTF-8 bytes, with no byte order
  // mark.
  switch (encoding) {
    case text_encoding::utf8:
      return utf8_with_bom(utf8_text);
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      return utf16_bytes(utf8_to_utf16(utf8_text), encoding);
    case text_encoding::unmarked:
      break;
  }
  return bytes_of(utf8_text);
}

// The leading number counts pairs, not elements: one pair gives {1,"ru","Имя"} and an empty list
// gives {0}.
std::string synonym_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text = "{" + std::to_string(pairs.size());
  for (const auto& [language, synonym] : pairs) text += "," + quote_text(language) + "," + quote_text(synonym);
  return text + "}";
}

configuration_model placeholder_configuration() {
  // The name is the metadata guid below in upper case without its dashes, so the two have to be
  // changed together.
  configuration_model cfg;
  cfg.name = "BB71D8BD57664101889B95C34FEA2351";
  cfg.synonyms = synonym_list({{"ru", "B b71 d8 b d57664101889 b95 c34 FEA2351"}});
  cfg.version = "";
  cfg.metadata_guid = "bb71d8bd-5766-4101-889b-95c34fea2351";
  cfg.object_files = 0;
  cfg.compatibility = 80316;
  return cfg;
}

std::string version_text(int format, int compatibility) {
  // A compatibility of 0 means the inner list is left out altogether. Apart from line breaks,
  // format 106 with 0 gives {{106,0}}, and format 216 with 80316 gives {{216,0,{80316,0}}}.
  if (compatibility == 0) return "{\r\n{" + std::to_string(format) + ",0}\r\n}";
  return "{\r\n{" + std::to_string(format) + ",0,\r\n{" + std::to_string(compatibility) + ",0}\r\n}\r\n}";
}

std::string root_text(std::string_view metadata_guid) { return "{2," + std::string(metadata_guid) + ",}"; }

// Metadata texts and file names both get their guids here, so equal indexes mean the same object
// in both. Changing the formula changes both sides together.
std::string object_guid(size_t n) { return guid_of(mix(0x0B1EC7000 + n), mix(0x0B1EC7100 + n)); }

std::string metadata_text(const configuration_model& cfg) {
  // The version's place depends on the property format. Counting the elements of the property list
  // from 0, it is element 12 up to format 15 and element 15 after that, with a zero guid or "-" in
  // the place not used. The vendor stays at 14 and the compatibility mode at 26, so both variants
  // keep the same number of elements.
  const bool late = cfg.property_format > 15;
  const std::string version = quote_text(cfg.version);
  std::string properties = "{" + std::to_string(cfg.property_format) + ",\r\n{0,\r\n{0,\r\n{0,0," +
                           guid_of(mix(1), mix(2)) + "}," + quote_text(cfg.name) + ",\r\n" + cfg.synonyms +
                           ",\"\"}\r\n},\"\",0,\r\n{0},\r\n{0},\r\n{0},\r\n{0},\r\n{0}," + kZeroGuid + "," +
                           guid_of(mix(3), mix(4)) + "," + kZeroGuid + "," + (late ? kZeroGuid : version) +
                           ",0," + quote_text(cfg.vendor) + "," + (late ? version : "\"-\"") + ",\"\",1,\r\n{0,0},1,\r\n{0,0},1," +
                           kZeroGuid + "," + kZeroGuid + ",0,\r\n{0,0}," + std::to_string(cfg.compatibility_mode) +
                           ",0," + kZeroGuid;
  if (cfg.purpose >= 0) {
    // The counter is the index of the element being written. The part above ends at element 28, so
    // zeros fill 29 to 41, and the prefix, the extension's compatibility mode and the purpose land
    // at 42, 43 and 44. Adding or removing an element above would shift all three.
    for (int i = 29; i < 42; ++i) properties += ",0";
    properties += ",\"Ext_\"," + std::to_string(cfg.extension_compatibility_mode) + "," + std::to_string(cfg.purpose);
  }
  properties += "}";

  // Child objects: the object files first, then as many more as the size asks for.
  std::vector<std::string> blocks;
  // Guids are gathered with a comma before each, so that they can follow the count, which is known
  // only when the block closes.
  std::string block;
  size_t listed = 0;
  size_t in_block = 0;
  auto close_block = [&] {
    // The last call can find nothing gathered, when the number of objects is 0 or a multiple of
    // 400. Returning here keeps an empty block out of the list.
    if (in_block == 0) return;
    blocks.push_back("{" + class_guid(blocks.size()) + "," + std::to_string(in_block) + block + "}");
    block.clear();
    in_block = 0;
  };
  // A running guess at the length of the text, with 400 for the parts around the properties. Each
  // object adds 37, a comma and 36 characters of guid; block heads are not counted, so the result
  // comes only near the wanted size.
  size_t estimate = properties.size() + 400;
  // Object files are listed even when they take the text past metadata_size. Guids added beyond
  // them for size name objects that have no file. With 1000 object files and no size asked, the
  // blocks hold 400, 400 and 200.
  while (listed < cfg.object_files || estimate < cfg.metadata_size) {
    block += "," + object_guid(listed++);
    estimate += 37;
    if (++in_block == kObjectsPerClass) close_block();
  }
  close_block();

  // The number of blocks is written just before the blocks themselves, and is 0 when there are
  // none.
  std::string text = "{2,\r\n{" + cfg.metadata_guid + "},6,\r\n{" + cfg.class_guid + ",\r\n{1,\r\n" + properties +
                     "," + std::to_string(blocks.size());
  for (const std::string& b : blocks) text += ",\r\n" + b;
  text += "\r\n}\r\n},\r\n{e3687481-0a87-462c-a166-9f34594f9bba,\r\n{1,\r\n{0,\r\n{0,0," + guid_of(mix(5), mix(6)) +
          "}\r\n},0}\r\n},\r\n{\r\n{0,\"\",\"\"}\r\n}\r\n}";
  return text;
}

std::vector<container_entry> metadata_files(const configuration_model& cfg) {
  std::vector<container_entry> files;
  files.push_back({u"root", encoded_text(root_text(cfg.metadata_guid), cfg.encoding)});
  // The entry is named by the guid that the root text gives, which ties the two together. The
  // encoding chosen in the model applies to these two texts; object files are UTF-8 with a mark
  // whatever it is.
  files.push_back({utf8_to_utf16(cfg.metadata_guid), encoded_text(metadata_text(cfg), cfg.encoding)});
  for (size_t i = 0; i < cfg.object_files; ++i)
    files.push_back({ascii_to_utf16(object_guid(i)), utf8_with_bom(object_text(i, cfg.object_file_size))});
  return files;
}

std::vector<uint8_t> nested_container(const std::vector<container_entry>& files) {
  // The inner container is not compressed itself. When it becomes a database record, the record's
  // content is deflated as a whole while the table is laid out.
  return container_bytes(files, uncompressed());
}

std::vector<container_entry> configuration_files(const configuration_model& cfg) {
  std::vector<container_entry> files;
  files.push_back({u"version", encoded_text(version_text(cfg.format, cfg.compatibility), cfg.encoding)});
  // Format 99 still nests the metadata files in one entry, while format 100 puts them on the same
  // level as the version.
  if (cfg.format < 100) {
    files.push_back({u"metadata", nested_container(metadata_files(cfg))});
  } else {
    std::vector<container_entry> inner = metadata_files(cfg);
    std::move(inner.begin(), inner.end(), std::back_inserter(files));
  }
  return files;
}

std::vector<uint8_t> configuration_file(const std::vector<container_entry>& files, file_layout layout) {
  switch (layout) {
    case file_layout::classic:
      return container_bytes(files);
    case file_layout::two_part:
      // The placeholder configuration goes first and the given files second, so a reader that
      // stops at the first part finds the placeholder's name instead of the real one.
      return two_part_file(configuration_files(placeholder_configuration()), files);
    case file_layout::wide:
      // The wide layout is built after the switch, which also gives the function a return on each
      // path.
      break;
  }
  container_options wide;
  wide.width = container_width::wide;
  wide.directory_blocks = {0x10000};
  return container_bytes(files, wide);
}

std::vector<uint8_t> configuration_file(const configuration_model& cfg, file_layout layout) {
  return configuration_file(configuration_files(cfg), layout);
}

std::string object_class(container_object kind) {
  switch (kind) {
    // An extension has the class guid that a configuration model starts with, so the class alone
    // does not tell the two apart.
    case container_object::extension: return configuration_model().class_guid;
    case container_object::data_processor: return "c3831ec8-d8d5-4f93-8a22-f9bfae07327f";
    case container_object::report: break;
  }
  return "e41aff26-25cf-4bb6-b6c1-3f478a75f374";
}

std::string configinfo_text(int format, int compatibility, std::string_view metadata_guid) {
  std::string head = "{0,\r\n{" + std::to_string(format) + ",0";
  if (compatibility != 0) head += ",\r\n{" + std::to_string(compatibility) + ",0}\r\n";
  head += "}\r\n},\r\n";
  // Both base64 texts are constants that do not depend on the contents, so a test cannot use them
  // to tell one extension from another.
  return head + "{2," + std::string(metadata_guid) + ",/q1mugQFHiiXC1D3FMbtn3eQuPVz86t972upW==},\r\n{4,\"" +
         std::string(metadata_guid) + "\",sTHw5wmpEnWwJRtURHlEIThvyM0=}";
}

std::string external_metadata_text(const object_model& model) {
  const configuration_model& cfg = model.object;
  // A guid set in the model wins over the one for its kind, which lets a test write a class that
  // does not fit the kind. The local name hides the function class_guid inside this function.
  const std::string class_guid = model.class_guid.empty() ? object_class(model.kind) : model.class_guid;
  std::string text = "{1,\r\n{" + cfg.metadata_guid + "},1,\r\n{" + class_guid + ",\r\n{1,\r\n{4," +
                     guid_of(mix(7), mix(8)) + "," + guid_of(mix(9), mix(10)) + ",\r\n{0,\r\n{0,\r\n{0,0," +
                     guid_of(mix(11), mix(12)) + "}," + quote_text(cfg.name) + ",\r\n" + cfg.synonyms +
                     ",\"\"}\r\n}," + kZeroGuid + ",\"\"," + kZeroGuid + "}," + std::to_string(cfg.object_files);
  for (size_t i = 0; i < cfg.object_files; ++i) text += ",\r\n{" + object_guid(i) + ",0}";
  return text + "\r\n}\r\n}\r\n}";
}

std::vector<container_entry> object_files(const object_model& model) {
  const configuration_model& cfg = model.object;
  std::vector<container_entry> inner;
  std::vector<container_entry> files;
  // An extension has configinfo in place of the version entry and no root, since configinfo
  // already carries the metadata guid. Its metadata text is that of a configuration. The other
  // kinds have both version and root, and a metadata text of their own.
  if (model.kind == container_object::extension) {
    files.push_back({u"configinfo", encoded_text(configinfo_text(cfg.format, cfg.compatibility, cfg.metadata_guid),
                                                 cfg.encoding)});
    // A copy, because the model is constant and only the class guid has to change.
    configuration_model main = cfg;
    if (!model.class_guid.empty()) main.class_guid = model.class_guid;
    inner.push_back({utf8_to_utf16(cfg.metadata_guid), encoded_text(metadata_text(main), cfg.encoding)});
  } else {
    files.push_back({u"version", encoded_text(version_text(cfg.format, cfg.compatibility), cfg.encoding)});
    inner.push_back({u"root", encoded_text(root_text(cfg.metadata_guid), cfg.encoding)});
    inner.push_back({utf8_to_utf16(cfg.metadata_guid), encoded_text(external_metadata_text(model), cfg.encoding)});
  }
  for (size_t i = 0; i < cfg.object_files; ++i)
    inner.push_back({ascii_to_utf16(object_guid(i)), utf8_with_bom(object_text(i, cfg.object_file_size))});
  if (cfg.format < 100) {
    files.push_back({u"metadata", nested_container(inner)});
  } else {
    std::move(inner.begin(), inner.end(), std::back_inserter(files));
  }
  return files;
}

std::vector<uint8_t> object_file(const object_model& model, file_layout layout) {
  // Two parts are handled here because configuration_file would put a plain configuration first.
  // The placeholder keeps the model's kind and class guid and changes only the object, so both
  // parts are objects of the same kind.
  if (layout != file_layout::two_part) return configuration_file(object_files(model), layout);
  object_model placeholder = model;
  placeholder.object = placeholder_configuration();
  return two_part_file(object_files(placeholder), object_files(model));
}

std::vector<stored_record> configuration_records(const configuration_model& cfg) {
  std::vector<stored_record> records;
  // Only the format is passed on, so cfg.compatibility has no effect on records.
  records.push_back({"version", encoded_text(version_text(cfg.format), cfg.encoding), false, std::nullopt});
  if (cfg.format < 100) {
    records.push_back({"metadata", nested_container(metadata_files(cfg)), false, std::nullopt});
    return records;
  }
  // Each name is converted before its content is moved out, and the entries are temporary, so
  // moving from them costs the caller nothing.
  for (container_entry& file : metadata_files(cfg))
    records.push_back({utf16_to_utf8(file.name), std::move(file.content), false, std::nullopt});
  return records;
}

namespace {

// Lays out a table of named records (CONFIG's layout in `fields`) holding `records`.
void lay_out_named_records(catalogue_builder& builder, const std::u16string& name,
                           const std::vector<field_model>& fields, const std::vector<stored_record>& records) {
  record_writer rows(fields);
  blob_file_writer blobs;
  for (const stored_record& r : records) {
    // The blob has three sources: nothing for a NULL, raw_blob exactly as given, which lets a test
    // store bytes that are not deflated, or else the deflated content. A NULL wins when raw_blob
    // is set too.
    const std::vector<uint8_t> packed = r.null_blob ? std::vector<uint8_t>{}
                                        : r.raw_blob ? *r.raw_blob
                                                     : raw_deflate(r.content);
    const uint32_t first = blobs.add(packed);
    rows.begin_record(r.deleted);
    // Only the first blob field gets the reference; later ones stay as the record begins.
    bool blob_set = false;
    for (size_t i = 0; i < fields.size(); ++i) {
      const field_model& f = fields[i];
      // Fields are recognised by type and position: the name must be field 0 and the size field 4.
      // A field list in another order would leave them unset.
      if (f.type == u"NVC" && i == 0) {
        rows.set(i, string_value(utf8_to_utf16(r.name), f.length));
      } else if (f.type == u"DT") {
        // The field's index becomes the seconds, so two date fields of one record differ and a
        // mix-up between them shows.
        rows.set(i, datetime_value(2019, 4, 17, 10, 21, static_cast<int>(i)));
      } else if (f.type == u"N" && i == 4) {
        // This is the size of the content before packing, while the blob reference below takes the
        // packed size.
        rows.set(i, number_value(r.content.size(), f.length));
      } else if ((f.type == u"I" || f.type == u"NT" || f.type == u"T") && !blob_set) {
        // A NULL value is a flag of 0, as the record begins.
        if (!r.null_blob) rows.set(i, blob_reference(first, static_cast<uint32_t>(packed.size())));
        blob_set = true;
      }
    }
  }
  // Both objects are added before the description, because the description has to name them by the
  // numbers returned here.
  const uint32_t data = add_table_object(builder, rows.bytes());
  const uint32_t blob = add_table_object(builder, blobs.bytes());
  builder.add_description(description_model{name, fields, {}, false, data, blob, 0}.text());
}

// One row of a table of other fields: for each field its value bytes, or for
// a blob field (I, NT, T) the blob's content.
using row_cells = std::vector<std::vector<uint8_t>>;

void lay_out_rows(catalogue_builder& builder, const std::u16string& name, const std::vector<field_model>& fields,
                  const std::vector<row_cells>& rows) {
  record_writer records(fields);
  blob_file_writer blobs;
  for (const row_cells& row : rows) {
    records.begin_record();
    // A row may have fewer cells than there are fields; the rest stay as the record begins.
    for (size_t i = 0; i < fields.size() && i < row.size(); ++i) {
      const std::u16string& type = fields[i].type;
      if (type == u"I" || type == u"NT" || type == u"T") {
        if (fields[i].nullable && row[i].empty()) continue;  // NULL: a flag of 0, as the record begins
        // Blob content is stored as given, without deflating. An empty cell in a field that is not
        // nullable gets here too and becomes a reference of length 0 instead of a NULL.
        records.set(i, blob_reference(blobs.add(row[i]), static_cast<uint32_t>(row[i].size())));
      } else {
        records.set(i, row[i]);
      }
    }
  }
  const uint32_t data = add_table_object(builder, records.bytes());
  const uint32_t blob = add_table_object(builder, blobs.bytes());
  builder.add_description(description_model{name, fields, {}, false, data, blob, 0}.text());
}

field_model field_of(std::u16string name, std::u16string type, int32_t length = 0) {
  return {std::move(name), std::move(type), false, length, 0, true};
}

// No byte order mark is written, unlike in utf16_bytes: this is for column values, not whole
// files.
std::vector<uint8_t> utf16le_bytes(std::string_view utf8) {
  std::vector<uint8_t> bytes;
  for (char16_t c : utf8_to_utf16(utf8)) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// `fields` with every blob field (I, NT, T) declared nullable when `nullable` is set.
std::vector<field_model> blobs_nullable(std::vector<field_model> fields, bool nullable) {
  // The switch only adds to what the fields declare: one already nullable stays so when `nullable`
  // is false.
  for (field_model& f : fields)
    if (f.type == u"I" || f.type == u"NT" || f.type == u"T") f.nullable = f.nullable || nullable;
  return fields;
}

void lay_out_extensions(catalogue_builder& builder, const config_database_model& cfg) {
  std::vector<field_model> fields;
  std::vector<row_cells> rows;
  // The extension rows share this one reference, and their order number is 1 in both layouts, so
  // only the values from the model tell them apart.
  const std::vector<uint8_t> id(16, 0x5A);
  if (cfg.older_extension_layout) {
    fields = {field_of(u"_IDRREF", u"B", 16),        field_of(u"_CONFIGVERSION", u"B", 20),
              field_of(u"_EXTENSIONORDER", u"N", 9), field_of(u"_EXTNAME", u"NVC", 255),
              field_of(u"_EXTSYNONYM", u"NT"),       field_of(u"_EXTVERSION", u"NVC", 255),
              field_of(u"_SAFEMODE", u"L"),          field_of(u"_UPDATETIME", u"DT")};
    for (const extension_row_model& e : cfg.extensions) {
      // Cells are matched to fields by position, so this list must keep the order of the fields
      // above. Here the synonym and the version have columns of their own.
      rows.push_back({id, std::vector<uint8_t>(20), number_value(1, 9), string_value(utf8_to_utf16(e.name), 255),
                      utf16le_bytes(e.synonym), string_value(utf8_to_utf16(e.version), 255), {1},
                      datetime_value(2024, 1, 2, 3, 4, 5)});
    }
  } else {
    fields = {field_of(u"_IDRREF", u"B", 16),
              field_of(u"_EXTENSIONORDER", u"N", 9),
              field_of(u"_EXTNAME", u"NVC", 255),
              field_of(u"_UPDATETIME", u"DT"),
              field_of(u"_EXTENSIONUSEPURPOSE", u"N", 2),
              field_of(u"_EXTENSIONSCOPE", u"N", 2),
              field_of(u"_EXTENSIONZIPPEDINFO", u"I"),
              field_of(u"_MASTERNODE", u"NT"),
              field_of(u"_USEDINDISTRIBUTEDINFOBASE", u"L")};
    for (const extension_row_model& e : cfg.extensions) {
      // This layout has no synonym or version column: of the model it stores the name, the purpose
      // and the zipped info, the last as given.
      rows.push_back({id, number_value(1, 9), string_value(utf8_to_utf16(e.name), 255),
                      datetime_value(2024, 1, 2, 3, 4, 5), number_value(static_cast<uint64_t>(e.purpose), 2),
                      number_value(1, 2), e.zipped, utf16le_bytes("0:00000000000000000000000000000000"), {0}});
    }
  }
  lay_out_rows(builder, u"_EXTENSIONSINFO", blobs_nullable(fields, cfg.nullable_blobs), rows);
}

}  // namespace

void lay_out_config_database(const config_database_model& cfg, catalogue_builder& builder) {
  for (size_t i = 0; i < cfg.other_tables; ++i) builder.add_description(other_description(i));
  // The side tables follow the main table's layout: more than six fields there gives them the
  // layout with PARTNO, otherwise six fields.
  const std::vector<field_model> named = blobs_nullable(config_fields(cfg.fields.size() > 6 ? config_layout::with_partno : config_layout::six_fields), cfg.nullable_blobs);
  if (!cfg.config_save.empty()) lay_out_named_records(builder, u"CONFIGSAVE", named, cfg.config_save);
  if (!cfg.config_cas.empty()) lay_out_named_records(builder, u"CONFIGCAS", named, cfg.config_cas);
  if (!cfg.params.empty()) lay_out_named_records(builder, u"PARAMS", named, cfg.params);
  // The flag allows a table with no rows, which a reader meets differently from a missing table.
  if (!cfg.extensions.empty() || cfg.extensions_table) lay_out_extensions(builder, cfg);
  if (cfg.platform_required) {
    lay_out_rows(builder, u"IBVERSION", {field_of(u"IBVERSION", u"N", 10), field_of(u"PLATFORMVERSIONREQ", u"N", 10)},
                 {{number_value(7, 10), number_value(static_cast<uint64_t>(*cfg.platform_required), 10)}});
  }
  if (!cfg.users.empty()) {
    std::vector<row_cells> users;
    for (const std::string& user : cfg.users) {
      // The users share one id and one description, so only the name distinguishes them.
      users.push_back({std::vector<uint8_t>(16, 0x11), string_value(utf8_to_utf16(user), 64),
                       string_value(u"Полное имя", 128), patterned_bytes(40)});
    }
    lay_out_rows(builder, u"V8USERS",
                 blobs_nullable({field_of(u"ID", u"B", 16), field_of(u"NAME", u"NVC", 64),
                                 field_of(u"DESCR", u"NVC", 128), field_of(u"DATA", u"I")},
                                cfg.nullable_blobs),
                 users);
  }
  // The main table comes last and is written even without records, while the tables before it
  // depend on the model. A reader has to find it by name and not by being first.
  lay_out_named_records(builder, cfg.table_name, blobs_nullable(cfg.fields, cfg.nullable_blobs), cfg.records);
}

std::vector<uint8_t> config_database(const config_database_model& cfg) {
  // The version and page size are fixed before anything is laid out, since add_table_object reads
  // both when it chooses the placement.
  catalogue_builder builder(cfg.version, cfg.page_size);
  lay_out_config_database(cfg, builder);
  return builder.bytes();
}

}  // namespace idscout::testing
