#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/table.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace idscout {

namespace {

// Where the parts of the root content lie for a version.
struct root_layout {
  size_t locale_width;  // the locale field at offset 0; the count follows it
  size_t list_offset;   // the first entry of the list
};

root_layout layout_for(int32_t version) {
  if (version <= ver8_0_5_0) return {8, 12};
  return {32, 36};
}

constexpr uint32_t kOpenLength = 0xFFFFFFFF;
// Table descriptions (objects of their own up to 8.2.14.0, blobs of the root
// object in 8.3.8.0) whose reads are made together, ahead of reading them one
// after another: a few levels of reads for all of them instead of a few
// dependent reads for each.
constexpr size_t kDescriptionsFetchedTogether = 512;

// The longest data object of a table read whole that is fetched with the
// objects' headers (its records are a few KB as a rule).
constexpr uint64_t kRecordsFetchedUpTo = uint64_t{256} << 10;

// The locale text and the entries of the table list in a root content laid
// out as `layout` says. A root too short for the list, or a count running
// past its end, gives an empty or cut list.
struct root_list {
  std::string locale;
  std::vector<uint32_t> entries;
};

root_list decode_root(std::span<const uint8_t> root, root_layout layout) {
  root_list list;
  if (root.empty()) return list;
  const char* text = reinterpret_cast<const char*>(root.data());
  list.locale.assign(text, strnlen(text, std::min(layout.locale_width, root.size())));
  if (root.size() < layout.list_offset) return list;
  const size_t listed =
      std::min<size_t>(load_u32(root.data() + layout.locale_width), (root.size() - layout.list_offset) / 4);
  list.entries.resize(listed);
  for (size_t i = 0; i < listed; ++i) list.entries[i] = load_u32(root.data() + layout.list_offset + 4 * i);
  return list;
}

// The progress text after `kept` tables are kept.
std::u16string progress_text(int32_t kept) { return u"Чтение таблиц " + decimal_text(int64_t{kept}); }

}  // namespace

void T_1CD::read_table_catalogue() {
  failures met;
  free_object = std::make_unique<v8object>(this, 1, met);
  root_object = std::make_unique<v8object>(this, 2, met);
  failures_.add(std::move(met), failure_weight::deciding);
  std::vector<uint8_t> held;
  root_list list = decode_root(read_root(held), layout_for(version));
  locale = std::move(list.locale);
  held = {};

  tables.clear();
  tables.reserve(list.entries.size());
  std::vector<std::unique_ptr<table>> described = read_descriptions(list.entries);
  fetch_table_objects(described);
  keep_tables(std::move(described));
  if (table_config == nullptr) keep(failure(u"Отсутствует таблица CONFIG"));
}

std::span<const uint8_t> T_1CD::read_root(std::vector<uint8_t>& held) {
  // The root content: the root object's whole content, or blob 1 of it for
  // 8.3.8.0, whose descriptions are blobs of the root object as well.
  if (root_object->get_length() == 0) return {};  // an empty or rejected root object: an empty catalogue
  if (version == ver8_3_8_0) {
    memory_stream blob;
    failures met;
    root_object->read_blob(blob, 1, kOpenLength, blob_target::emptied, met);
    failures_.add(std::move(met), failure_weight::deciding);
    held = blob.release();
    return held;
  }
  failures met;
  const uint8_t* root = root_object->get_data(met);
  failures_.add(std::move(met), failure_weight::deciding);
  if (root == nullptr) return {};
  return {root, static_cast<size_t>(root_object->get_length())};
}

std::vector<std::unique_ptr<table>> T_1CD::read_descriptions(std::span<const uint32_t> entries) {
  const bool in_blobs = version == ver8_3_8_0;
  memory_stream blob;
  // Each description of a sound file has pages or blob blocks of its own, so
  // together they are no longer than the file. A damaged list that names the
  // same description over and over is read only that far, not once per entry.
  const uint64_t file_bytes = uint64_t{page_count} * page_size;
  uint64_t described = 0;
  std::vector<std::unique_ptr<table>> accepted;  // accepted descriptions of tables read in full
  for (size_t i = 0; i < entries.size(); ++i) {
    if (described > file_bytes) {
      keep(failure(u"Ошибка чтения описаний таблиц. Описания таблиц длиннее файла базы.", u"Длина файла",
                   hex_text(file_bytes)));
      break;
    }
    if (i % kDescriptionsFetchedTogether == 0) {
      const std::span<const uint32_t> these =
          entries.subspan(i, std::min(kDescriptionsFetchedTogether, entries.size() - i));
      if (in_blobs) {
        stream->drop();
        root_object->fetch_blob_chains(these);
        root_object->set_read_ahead(read_ahead::off);
      } else {
        const size_t next = i + these.size();
        fetch_objects(these, entries.subspan(next, std::min(kDescriptionsFetchedTogether, entries.size() - next)));
      }
    }
    std::unique_ptr<table> t;
    if (in_blobs) {
      failures met;
      root_object->read_blob(blob, entries[i], kOpenLength, blob_target::emptied, met);
      failures_.add(std::move(met), failure_weight::deciding);
      described += static_cast<uint64_t>(blob.size());
      t = std::make_unique<table>(this, ansi_to_utf16(blob.bytes().data(), blob.bytes().size()), entries[i],
                                  options_.wanted, object_opening::later);
    } else {
      t = std::make_unique<table>(this, entries[i], options_.wanted, object_opening::later);
      described += 2 * uint64_t{t->description().size()};
    }
    failures_.append(t->take_opening_failures());
    if (!t->object_pages().empty()) accepted.push_back(std::move(t));
  }
  if (stream) stream->drop();
  root_object->set_read_ahead(read_ahead::on);
  return accepted;
}

void T_1CD::fetch_table_objects(const std::vector<std::unique_ptr<table>>& described) {
  // The objects of the tables read in full are opened after every
  // description is read, their reads made together: the objects' headers,
  // and the records of the tables read whole where their data objects are small.
  std::vector<uint32_t> object_pages;
  std::vector<uint64_t> content_up_to;
  for (const std::unique_ptr<table>& t : described) {
    const bool whole = std::any_of(options_.read_whole.begin(), options_.read_whole.end(),
                                   [&](const std::u16string& name) { return equal_ignore_case(t->name(), name); });
    const std::vector<uint32_t> pages = t->object_pages();
    for (size_t k = 0; k < pages.size(); ++k) {
      if (pages[k] == 0) continue;
      object_pages.push_back(pages[k]);
      content_up_to.push_back(k == 0 && whole ? kRecordsFetchedUpTo : 0);
    }
  }
  if (!object_pages.empty()) fetch_objects(object_pages, {}, content_up_to);
}

void T_1CD::keep_tables(std::vector<std::unique_ptr<table>> described) {
  int32_t kept = 0;
  const auto tell_progress = [&] {
    if (options_.progress) options_.progress(progress_text(kept));
  };
  for (std::unique_ptr<table>& t : described) {
    t->open_objects();
    failures_.append(t->take_opening_failures());
    if (t->bad()) continue;
    if (equal_ignore_case(t->name(), u"CONFIG")) table_config = t.get();
    if (kept % 10 == 0) tell_progress();
    tables.push_back(std::move(t));
    ++kept;
  }
  tell_progress();
  table_count = kept;
}

}  // namespace idscout
