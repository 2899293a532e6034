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
  void skip_to(size_t depth) { tokens_.skip_to(depth); }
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
    record.held.grow_to(static_cast<uint64_t>(record.head.size));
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

  // What the DataBase item's head says of one table: its name, and its
  // fields' names and whether each is a string (type code 'S').
  struct described_table {
    std::u16string name;
    bool wanted = false;  // its rows are kept, and so its fields are read
    std::vector<std::u16string> fields;
    std::vector<bool> string_fields;
  };

  // The text of the current token: 8-bit bytes widened, UTF-16 decoded.
  std::u16string current_text() const {
    const token& t = tokens_.current();
    if (t.kind() == payload_kind::utf16_text) return utf16le_to_utf16(t.payload.data(), t.payload.size());
    if (t.kind() == payload_kind::bytes) return std::u16string(t.payload.begin(), t.payload.end());
    return {};
  }

  // A table description whose open event was just read: [name, kind, number,
  // 0, [count, field, ...], [count, sub-table description, ...], ...]; it and
  // then its sub-tables go into `order`, read as they come. Only a wanted
  // table's fields are read; any other's are walked over.
  void read_description(std::vector<described_table>& order) {
    const size_t at = order.size();
    order.emplace_back();
    size_t index = 0;
    for (token_event event = next(); event != token_event::close; event = next(), ++index) {
      if (event == token_event::value) {
        if (index == 0) {
          order[at].name = current_text();
          order[at].wanted = std::any_of(wanted_.begin(), wanted_.end(), [&](const std::u16string& w) {
            return equal_ignore_case(w, order[at].name);
          });
        }
        continue;
      }
      const size_t depth = tokens_.depth();
      if (index == 4 && order[at].wanted) {
        read_fields(order[at]);
      } else if (index == 5) {
        for (token_event sub = next(); sub != token_event::close; sub = next())
          if (sub == token_event::open) read_description(order);
      } else {
        skip_to(depth - 1);
      }
    }
  }

  // [count, [name, nullable, [1, [type code, ...]], ...], ...] after its open event.
  void read_fields(described_table& table) {
    for (token_event event = next(); event != token_event::close; event = next()) {
      if (event != token_event::open) continue;
      const size_t field_depth = tokens_.depth();
      std::u16string name;
      bool string = false;
      bool typed = false;
      size_t index = 0;  // of the field's item being read
      for (token_event part = next(); tokens_.depth() >= field_depth; part = next()) {
        if (part == token_event::close && tokens_.depth() == field_depth) ++index;
        if (part != token_event::value) continue;
        if (tokens_.depth() == field_depth) {
          if (index == 0) name = current_text();
          ++index;
        } else if (index == 2 && tokens_.depth() == field_depth + 2 && !typed) {
          // The first value of [2][1]: the type code.
          typed = true;
          string = tokens_.current().is_integer() && tokens_.current().integer == 'S';
        }
      }
      table.fields.push_back(std::move(name));
      table.string_fields.push_back(string);
    }
  }

  // ["DataBase", [[k, [N, description, ...]], rows, rows, ...]]: one row list
  // per description and per sub-table of it ([5][1:]), in that order.
  void read_database() {
    if (next() != token_event::open || next() != token_event::open) return;
    std::vector<described_table> order;
    // [k, [N, description, ...]]
    for (token_event event = next(); event != token_event::close; event = next()) {
      if (event != token_event::open) continue;
      for (token_event item = next(); item != token_event::close; item = next())
        if (item == token_event::open) read_description(order);
    }
    size_t wanted_left = static_cast<size_t>(
        std::count_if(order.begin(), order.end(), [](const described_table& t) { return t.wanted; }));
    for (size_t i = 0; i < order.size() && wanted_left > 0; ++i) {
      if (next() != token_event::open) fail(u"Ошибка разбора выгрузки. Таблица DataBase не является списком строк.");
      if (!order[i].wanted) {
        skip_to(tokens_.depth() - 1);
        continue;
      }
      --wanted_left;
      dump_table table;
      table.fields = std::move(order[i].fields);
      table.string_fields = std::move(order[i].string_fields);
      token_node rows = build_list();
      for (size_t r = 1; r < rows.items.size(); ++r) table.rows.push_back(std::move(rows.items[r]));
      found_.tables.emplace_back(order[i].name, std::move(table));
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
