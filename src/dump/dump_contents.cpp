#include "dump/dump_contents.h"

#include <algorithm>

#include "dump/dump_fault.h"
#include "dump/dump_header.h"
#include "dump/token_reader.h"
#include "platform/text.h"

namespace idscout {

namespace {

bool text_is(const token& t, std::string_view text) {
  return t.kind() == payload_kind::bytes && t.payload.size() == text.size() &&
         std::equal(text.begin(), text.end(), t.payload.begin(),
                    [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; });
}

// Reads the stream and keeps what it should, within one budget of bytes.
class contents_reader {
 public:
  contents_reader(token_reader& tokens, const std::vector<std::u16string>& tables) : tokens_(tokens), wanted_(tables) {}

  dump_contents read() {
    skip_to(0);
    token_event event{};
    while (tokens_.next(event)) {
      // Each top-level item is a list headed by its name.
      if (event != token_event::open || !tokens_.next(event) || event != token_event::value ||
          tokens_.current().kind() != payload_kind::bytes) {
        fail(u"Ошибка разбора выгрузки. Элемент верхнего уровня не является списком с именем.");
      }
      const token& name = tokens_.current();
      if (text_is(name, "Folder")) {
        read_folder();
      } else if (text_is(name, "Users")) {
        read_users();
      } else if (text_is(name, "DataBase")) {
        read_database();  // always the last item; what follows the tables wanted is not read
        break;
      }
      skip_to(0);
    }
    return std::move(found_);
  }

 private:
  [[noreturn]] void fail(const std::u16string& text) const { throw dump_fault(text, tokens_.position()); }

  token_event next() {
    token_event event{};
    if (!tokens_.next(event)) fail(u"Ошибка разбора выгрузки. Поток закончился внутри списка.");
    return event;
  }
  // Reads events until the depth is `depth`.
  void skip_to(size_t depth) {
    while (tokens_.depth() > depth) next();
  }
  // The list whose open event was just read, built whole.
  token_node build_list() {
    token_tree_builder builder(tokens_, budget_);
    while (builder.add(next())) {
    }
    budget_ -= std::min(budget_, builder.used());
    return std::move(builder.root());
  }

  // ["Folder", name, [0, record, ...]]
  void read_folder() {
    if (next() != token_event::value) return;
    const token& name = tokens_.current();
    std::vector<folder_record>* records = nullptr;
    if (text_is(name, "ConfigSave")) records = &found_.config_save;
    if (text_is(name, "ConfigCAS")) records = &found_.config_cas;
    if (text_is(name, "Params")) records = &found_.params;
    if (records == nullptr) return;
    const std::u16string folder = utf8_to_utf16(std::string(name.payload.begin(), name.payload.end()));
    if (next() != token_event::open || next() != token_event::value || !tokens_.current().is_integer() ||
        tokens_.current().integer != 0) {
      fail(u"Ошибка разбора выгрузки. Папка " + folder + u" не является списком записей.");
    }
    for (token_event event = next(); event == token_event::open; event = next()) {
      records->push_back(read_folder_record(folder));
    }
  }

  // The fields of a folder record, read as they come, its data gathered
  // chunk by chunk: [1, name, 1, created, 1, modified, 1, attributes, 1, size,
  // 1, [0, chunk, ...]].
  folder_record read_folder_record(const std::u16string& folder) {
    const std::u16string defect = u"Ошибка разбора выгрузки. Запись папки " + folder + u" не из шести полей.";
    folder_record record;
    const auto value = [&](bool integer) -> const token& {
      if (next() != token_event::value || !tokens_.current().is_integer() || tokens_.current().integer != 1) fail(defect);
      if (next() != token_event::value) fail(defect);
      const token& t = tokens_.current();
      if (integer != t.is_integer()) fail(defect);
      return t;
    };
    const token& name = value(false);
    if (name.kind() == payload_kind::utf16_text) {
      record.head.name = utf16le_to_utf16(name.payload.data(), name.payload.size());
    } else if (name.kind() == payload_kind::bytes) {
      record.head.name.assign(name.payload.begin(), name.payload.end());
    } else {
      fail(defect);
    }
    record.head.created = value(true).integer;
    record.head.modified = value(true).integer;
    record.head.attributes = value(true).integer;
    record.head.size = value(true).integer;
    if (record.head.size < 0 || static_cast<uint64_t>(record.head.size) > budget_) {
      throw dump_fault(u"Ошибка разбора выгрузки. Слишком большое значение.", tokens_.position());
    }
    record.data.reserve(static_cast<size_t>(record.head.size));
    if (next() != token_event::value || !tokens_.current().is_integer() || tokens_.current().integer != 1 ||
        next() != token_event::open || next() != token_event::value || !tokens_.current().is_integer() ||
        tokens_.current().integer != 0) {
      fail(defect);
    }
    for (token_event event = next(); event != token_event::close; event = next()) {
      const token& chunk = tokens_.current();
      if (event == token_event::value && chunk.kind() == payload_kind::bytes) {
        record.data.insert(record.data.end(), chunk.payload.begin(), chunk.payload.end());
      } else if (event == token_event::value && chunk.type() == kOneByteChunkType) {
        record.data.push_back(static_cast<uint8_t>(chunk.integer));
      } else {
        fail(defect);
      }
      if (record.data.size() > static_cast<size_t>(record.head.size)) fail(defect);
    }
    if (record.data.size() != static_cast<size_t>(record.head.size) || next() != token_event::close) fail(defect);
    budget_ -= record.data.size();
    return record;
  }

  // ["Users", [0, record, ...]]
  void read_users() {
    std::vector<token_node>& rows = found_.users.emplace();
    if (next() != token_event::open) return;
    for (token_event event = next(); event != token_event::close; event = next()) {
      if (event == token_event::open) rows.push_back(build_list());
    }
  }

  // ["DataBase", [[k, [N, description, ...]], rows, rows, ...]]: one row list
  // per description and per sub-table of it ([5][1:]), in that order.
  void read_database() {
    if (next() != token_event::open || next() != token_event::open) return;
    const token_node head = build_list();
    std::vector<const token_node*> order;
    if (const token_node* descriptions = head.item(1)) {
      for (size_t i = 1; i < descriptions->items.size(); ++i) {
        const token_node& description = descriptions->items[i];
        order.push_back(&description);
        if (const token_node* subs = description.item(5)) {
          for (size_t j = 1; j < subs->items.size(); ++j) order.push_back(&subs->items[j]);
        }
      }
    }
    size_t wanted_left = 0;
    std::vector<bool> keep(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const std::u16string name = order[i]->item(0) ? order[i]->item(0)->as_text() : std::u16string();
      keep[i] = std::any_of(wanted_.begin(), wanted_.end(),
                            [&](const std::u16string& w) { return equal_ignore_case(w, name); });
      if (keep[i]) ++wanted_left;
    }
    for (size_t i = 0; i < order.size() && wanted_left > 0; ++i) {
      if (next() != token_event::open) fail(u"Ошибка разбора выгрузки. Таблица DataBase не является списком строк.");
      if (!keep[i]) {
        skip_to(tokens_.depth() - 1);
        continue;
      }
      --wanted_left;
      dump_table table;
      if (const token_node* fields = order[i]->item(4)) {
        for (size_t f = 1; f < fields->items.size(); ++f) {
          const token_node* field_name = fields->items[f].item(0);
          table.fields.push_back(field_name ? field_name->as_text() : std::u16string());
          // [name, nullable, [1, [type code, ...]], ...]; 83 is 'S'.
          const token_node* type = fields->items[f].item(2) ? fields->items[f].item(2)->item(1) : nullptr;
          type = type ? type->item(0) : nullptr;
          table.string_fields.push_back(type != nullptr && type->type == token_node::kind::integer && type->integer == 'S');
        }
      }
      token_node rows = build_list();
      for (size_t r = 1; r < rows.items.size(); ++r) table.rows.push_back(std::move(rows.items[r]));
      found_.tables.emplace_back(order[i]->item(0)->as_text(), std::move(table));
    }
  }

  token_reader& tokens_;
  const std::vector<std::u16string>& wanted_;
  dump_contents found_;
  size_t budget_ = kMaxKept;
};

}  // namespace

dump_contents read_dump_contents(token_reader& tokens, const std::vector<std::u16string>& tables) {
  return contents_reader(tokens, tables).read();
}

dump_contents read_dump_contents(stream& file, const std::vector<std::u16string>& tables) {
  token_reader tokens(file, kDumpHeaderSize);
  return read_dump_contents(tokens, tables);
}

}  // namespace idscout
