#include "server/postgresql/record_assembly.h"

#include <algorithm>

#include "platform/fault.h"
#include "platform/text.h"
#include "server/infobase_schema.h"

namespace idscout {

namespace {

constexpr char16_t kWrongColumns[] = u"Сервер прислал не те столбцы, что запрошены";

// The columns of a record's row, and of a row that carries the summary.
constexpr size_t kRecordColumns = 5;
constexpr size_t kSummarizedColumns = 10;

// A record whose bytes are not kept gives their memory back at once.
void drop_bytes(server_record& record) {
  record.bytes.clear();
  record.bytes.shrink_to_fit();
  record.held.shrink_to(0);
}

}  // namespace

uint32_t load_be32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

bool take_value_row(std::span<const row_cell> cells, const std::vector<bool>& binary,
                    std::vector<server_value>& values, std::u16string& problem) {
  if (cells.size() != binary.size() + 1) {
    problem = kWrongColumns;
    return false;
  }
  const row_cell& mask_cell = cells[binary.size()];
  const uint32_t mask = mask_cell && mask_cell->size() == 4 ? load_be32(mask_cell->data()) : 0;
  values.clear();
  values.resize(binary.size());
  for (size_t i = 0; i < binary.size(); ++i) {
    server_value& value = values[i];
    if (i < 31 && (mask >> i & 1) != 0) value.oversized = true;
    if (!cells[i]) continue;
    if (cells[i]->size() > kMaxServerValueSize) {
      problem = u"Сервер прислал больше байт, чем запрошено";
      return false;
    }
    try {
      value.held.grow_to(cells[i]->size());  // waits for the memory budget
    } catch (const fault& refused) {
      problem = refused.description();
      return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(cells[i]->data());
    value.present = true;
    value.binary = binary[i];
    value.bytes.assign(data, data + cells[i]->size());
  }
  return true;
}

record_assembly::record_assembly(const std::vector<server_request>& requests, server_summary* summary,
                                 uint64_t most_bytes, size_t most_rows)
    : requests_(requests), summary_(summary), most_bytes_(most_bytes), most_rows_(most_rows) {}

bool record_assembly::count_row(std::u16string& problem) {
  if (++rows_ <= most_rows_) return true;
  problem = u"Сервер прислал больше строк, чем их может быть";
  return false;
}

bool record_assembly::take(std::span<const row_cell> cells, std::u16string& problem) {
  if (cells.size() != (summary_ != nullptr ? kSummarizedColumns : kRecordColumns)) {
    problem = kWrongColumns;
    return false;
  }
  const bool taken = summary_ != nullptr && !cells[0] ? !summarized_ && (summarized_ = take_summary(cells))
                                                      : take_record_row(cells, problem);
  if (!taken) {
    if (problem.empty()) problem = kWrongColumns;
    return false;
  }
  if (bytes_ > most_bytes_) {
    problem = u"Сервер прислал больше байт, чем запрошено";
    return false;
  }
  return true;
}

bool record_assembly::finish(std::u16string& problem) const {
  if (summary_ == nullptr || summarized_) return true;
  problem = u"Сервер прислал не то, что запрошено";
  return false;
}

// Fills the summary from its row; false when the row is not one.
bool record_assembly::take_summary(std::span<const row_cell> cells) {
  server_summary& summary = *summary_;
  std::optional<int32_t>* numbers[] = {&summary.platform_required, &summary.users, &summary.saved, nullptr,
                                       &summary.extensions};
  for (size_t field = 5; field < kSummarizedColumns; ++field) {
    if (!cells[field]) continue;
    const std::string_view value = *cells[field];
    if (field == 8) {
      if (value.size() > 64) return false;
      summary.saved_at = std::string(value);
      continue;
    }
    if (value.size() != 4) return false;
    *numbers[field - 5] = static_cast<int32_t>(load_be32(value.data()));
  }
  return true;
}

// Adds one row to its record; false with `problem` set when the row is not
// one that was asked for.
bool record_assembly::take_record_row(std::span<const row_cell> cells, std::u16string& problem) {
  if (!cells[0] || (cells[2] && cells[2]->size() != 4) || (cells[3] && cells[3]->size() != 4)) {
    problem = kWrongColumns;
    return false;
  }
  const std::string table(*cells[0]);
  if (!cells[1]) {
    problem = u"Сервер прислал NULL в поле " + utf8_to_utf16(kFileNameColumn) + u" таблицы " + utf8_to_utf16(table);
    return false;
  }
  const std::string name(*cells[1]);
  const int64_t part = cells[2] ? static_cast<int32_t>(load_be32(cells[2]->data())) : 0;
  const uint64_t size = cells[3] ? load_be32(cells[3]->data()) : 0;
  const bool has_bytes = cells[4].has_value();
  const std::u16string text = utf8_to_utf16(name);
  const auto asked = [&](const server_request& request) {
    return request.table == table && std::any_of(request.names.begin(), request.names.end(), [&](const std::string& wanted) {
             return equal_ignore_case(utf8_to_utf16(wanted), text);
           });
  };
  if (std::none_of(requests_.begin(), requests_.end(), asked) || (has_bytes && cells[4]->size() != size)) {
    problem = u"Сервер прислал строку, которая не запрошена";
    return false;
  }
  if (records_.empty() || records_.back().name != name || records_.back().table != table) {
    if (std::any_of(records_.begin(), records_.end(),
                    [&](const server_record& r) { return r.name == name && r.table == table; })) {
      problem = u"Сервер прислал строки записи не по порядку";
      return false;
    }
    records_.push_back(server_record{table, name, server_record::state::found, {}, 0, 0, {}, {}});
  }
  server_record& record = records_.back();
  // A NULL in a part is the record's own fault, named with it.
  if (record.status == server_record::state::null_value) return true;
  if (!cells[2] || !cells[3]) {
    record.status = server_record::state::null_value;
    record.field = std::string(!cells[2] ? kPartColumn : kDataColumn);
    drop_bytes(record);
    return true;
  }
  record.size += size;
  if (!has_bytes) {
    record.status = server_record::state::too_large;
    drop_bytes(record);
    return true;
  }
  if (record.status != server_record::state::found) return true;
  const int64_t expected = record.part;
  if (part != expected) {
    record.status = server_record::state::broken;
    record.part = part;
    drop_bytes(record);
    return true;
  }
  record.part = expected + 1;
  try {
    record.held.grow_to(record.bytes.size() + size);  // waits for the memory budget
  } catch (const fault& refused) {
    problem = refused.description();
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(cells[4]->data());
  record.bytes.insert(record.bytes.end(), data, data + size);
  bytes_ += size;
  return true;
}

}  // namespace idscout
