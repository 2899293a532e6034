#include <algorithm>
#include <cstring>

#include "database/common.h"
#include "database/database.h"
#include "database/object.h"
#include "database/report.h"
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

void report_progress(int32_t kept) {
  if (active_registrator != nullptr) active_registrator->ReportStatus(u"Чтение таблиц " + decimal_text(int64_t{kept}));
}

}  // namespace

void T_1CD::read_table_catalogue() {
  failures opening;
  free_object = std::make_unique<v8object>(this, 1, opening);
  root_object = std::make_unique<v8object>(this, 2, opening);
  report_errors(opening);

  // The root content: the root object's whole content, or blob 1 of it for
  // 8.3.8.0, whose descriptions are blobs of the root object as well.
  const bool in_blobs = version == ver8_3_8_0;
  memory_stream blob;
  std::vector<uint8_t> blob_root;
  const uint8_t* root = nullptr;
  size_t root_length = 0;
  if (root_object->get_length() == 0) {
    // No content (an empty or rejected root object): an empty catalogue.
  } else if (in_blobs) {
    failures met;
    root_object->read_blob(blob, 1, kOpenLength, blob_target::emptied, met);
    report_errors(met);
    blob_root = blob.release();
    root = blob_root.data();
    root_length = blob_root.size();
  } else {
    failures met;
    root = root_object->get_data(met);
    report_errors(met);
    if (root != nullptr) root_length = static_cast<size_t>(root_object->get_length());
  }

  // A root too short for the list, or a count running past its end, gives an
  // empty or cut catalogue.
  const root_layout layout = layout_for(version);
  size_t listed = 0;
  if (root != nullptr) {
    const size_t width = std::min(layout.locale_width, root_length);
    locale.assign(reinterpret_cast<const char*>(root), strnlen(reinterpret_cast<const char*>(root), width));
    if (root_length >= layout.list_offset) {
      listed = std::min<size_t>(load_u32(root + layout.locale_width), (root_length - layout.list_offset) / 4);
    }
  }

  tables.clear();
  tables.reserve(listed);
  int32_t kept = 0;
  // Each description of a sound file has pages or blob blocks of its own, so
  // together they are no longer than the file. A damaged list that names the
  // same description over and over is read only that far, not once per entry.
  const uint64_t file_bytes = uint64_t{page_count} * page_size;
  uint64_t described = 0;
  std::vector<std::unique_ptr<table>> described_tables;  // accepted descriptions of tables read in full
  for (size_t i = 0; i < listed; ++i) {
    if (described > file_bytes) {
      report_error(u"Ошибка чтения описаний таблиц. Описания таблиц длиннее файла базы.", u"Длина файла",
                   hex_text(file_bytes));
      break;
    }
    if (in_blobs && i % kDescriptionsFetchedTogether == 0) {
      const size_t count = std::min(kDescriptionsFetchedTogether, listed - i);
      std::vector<uint32_t> blocks(count);
      for (size_t k = 0; k < count; ++k) blocks[k] = load_u32(root + layout.list_offset + 4 * (i + k));
      stream->drop();
      root_object->fetch_blob_chains(blocks);
      root_object->set_read_ahead(read_ahead::off);
    }
    if (!in_blobs && i % kDescriptionsFetchedTogether == 0) {
      std::vector<uint32_t> pages(std::min(kDescriptionsFetchedTogether, listed - i));
      for (size_t k = 0; k < pages.size(); ++k) pages[k] = load_u32(root + layout.list_offset + 4 * (i + k));
      const size_t next = i + pages.size();
      std::vector<uint32_t> next_pages(std::min(kDescriptionsFetchedTogether, listed - next));
      for (size_t k = 0; k < next_pages.size(); ++k) next_pages[k] = load_u32(root + layout.list_offset + 4 * (next + k));
      fetch_objects(pages, next_pages);
    }
    const uint32_t entry = load_u32(root + layout.list_offset + 4 * i);
    std::unique_ptr<table> t;
    if (in_blobs) {
      failures met;
      root_object->read_blob(blob, entry, kOpenLength, blob_target::emptied, met);
      report_errors(met);
      described += static_cast<uint64_t>(blob.size());
      t = std::make_unique<table>(this, ansi_to_utf16(blob.bytes().data(), blob.bytes().size()), entry, wanted_,
                                  true);
    } else {
      t = std::make_unique<table>(this, entry, wanted_, true);
      described += 2 * uint64_t{t->description().size()};
    }
    if (!t->object_pages().empty()) described_tables.push_back(std::move(t));
  }
  if (stream) stream->drop();
  root_object->set_read_ahead(read_ahead::on);

  // The objects of the tables read in full are opened after every
  // description is read, their reads made together: the objects' headers,
  // and the records of the tables read whole where their data objects are small.
  std::vector<uint32_t> object_pages;
  std::vector<uint64_t> content_up_to;
  for (const std::unique_ptr<table>& t : described_tables) {
    const bool whole = std::any_of(read_whole_.begin(), read_whole_.end(),
                                   [&](const std::u16string& name) { return equal_ignore_case(t->name(), name); });
    const std::vector<uint32_t> pages = t->object_pages();
    for (size_t k = 0; k < pages.size(); ++k) {
      if (pages[k] == 0) continue;
      object_pages.push_back(pages[k]);
      content_up_to.push_back(k == 0 && whole ? kRecordsFetchedUpTo : 0);
    }
  }
  if (!object_pages.empty()) fetch_objects(object_pages, {}, content_up_to);
  for (std::unique_ptr<table>& t : described_tables) {
    t->open_objects();
    if (t->bad()) continue;
    if (equal_ignore_case(t->name(), u"CONFIG")) table_config = t.get();
    if (kept % 10 == 0) report_progress(kept);
    tables.push_back(std::move(t));
    ++kept;
  }
  report_progress(kept);
  table_count = kept;

  if (table_config == nullptr) report_error(u"Отсутствует таблица CONFIG");
}

}  // namespace idscout
