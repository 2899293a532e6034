#include "dump/dump_contents.h"

#include <algorithm>

#include "dump/dump_defect.h"
#include "dump/dump_header.h"
#include "dump/folder_reader.h"
#include "dump/token_reader.h"
#include "platform/text.h"

namespace idscout {

namespace {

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
      if (is_text_of(name, "Folder")) {
        read_folder();
      } else if (is_text_of(name, "Users")) {
        read_users();
      } else if (is_text_of(name, "DataBase")) {
        read_database();  // always the last item; what follows the tables wanted is not read
        break;
      }
      skip_to(0);
    }
    return std::move(found_);
  }

 private:
  [[noreturn]] void fail(const std::u16string& text) const { throw dump_defect(text, tokens_.position()); }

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

  // ["Folder", name, [0, record, ...]], from after "Folder".
  void read_folder() {
    if (next() != token_event::value) return;
    const token& name = tokens_.current();
    std::vector<folder_record>* records = nullptr;
    if (is_text_of(name, "ConfigSave")) records = &found_.config_save;
    if (is_text_of(name, "ConfigCAS")) records = &found_.config_cas;
    if (is_text_of(name, "Params")) records = &found_.params;
    if (records == nullptr) return;
    folder_reader folder(tokens_, text_of(name));
    record_head head;
    while (folder.next_record(head)) records->push_back(gather(folder, std::move(head)));
  }

  // The data of the record `head` of `folder`, gathered chunk by chunk within
  // the budget.
  folder_record gather(folder_reader& folder, record_head head) {
    if (static_cast<uint64_t>(head.size) > budget_)
      throw dump_defect(u"Ошибка разбора выгрузки. Слишком большое значение.", tokens_.position());
    folder_record record;
    record.held.grow_to(static_cast<uint64_t>(head.size));
    record.data.reserve(static_cast<size_t>(head.size));
    std::span<const uint8_t> chunk;
    while (folder.next_chunk(chunk)) record.data.insert(record.data.end(), chunk.begin(), chunk.end());
    budget_ -= record.data.size();
    record.head = std::move(head);
    return record;
  }

  // ["Users", [0, record, ...]]
  void read_users() {
    // Set before anything is read, so an item without rows still gives a present, empty list; a
    // second Users item would start it afresh.
    std::vector<token_node>& rows = found_.users.emplace();
    if (next() != token_event::open) return;
    for (token_event event = next(); event != token_event::close; event = next()) {
      // build_list also consumes the row's close, so the close that ends this loop is the row
      // list's own. Plain values, such as the leading 0, are passed over.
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
          order[at].name = text_of(tokens_.current());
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
          if (index == 0) name = text_of(tokens_.current());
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
  // Bytes still allowed, shared by folder data, user rows and table rows; folder record names and
  // table descriptions are not charged to it.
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
