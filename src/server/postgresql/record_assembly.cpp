#include "server/postgresql/record_assembly.h"

#include <algorithm>

#include "platform/fault.h"
#include "platform/text.h"
#include "server/infobase_schema.h"

namespace idscout {

namespace {

constexpr char16_t kWrongColumns[] = u"Сервер прислал не те столбцы, что запрошены";
constexpr char16_t kTooManyBytes[] = u"Сервер прислал больше байт, чем запрошено";

// The columns of a record's row, and of every row of a fetch that carries
// the summary.
constexpr size_t kRecordColumns = 5;
constexpr size_t kColumnsWithSummary = 10;

// A record whose bytes are not kept gives their memory back at once.
void drop_bytes(server_record& record) {
  record.bytes.clear();
  record.bytes.shrink_to_fit();
  record.held.shrink_to(0);
}

// Grows `held` to `size` bytes, waiting for the memory budget; fails with
// the budget's words when it refuses them.
outcome reserve(memory_reservation& held, uint64_t size) {
  try {
    held.grow_to(size);
  } catch (const fault& refused) {
    return failure(refused.description());
  }
  return succeeded();
}

}  // namespace

uint32_t load_be32(const char* bytes) {
  const auto* octets = reinterpret_cast<const unsigned char*>(bytes);
  return uint32_t{octets[0]} << 24 | uint32_t{octets[1]} << 16 | uint32_t{octets[2]} << 8 | uint32_t{octets[3]};
}

result<std::vector<server_value>> take_value_row(std::span<const row_cell> cells, const std::vector<bool>& binary) {
  if (cells.size() != binary.size() + 1) return failure(kWrongColumns);
  const row_cell& mask_cell = cells[binary.size()];
  const uint32_t mask = mask_cell && mask_cell->size() == 4 ? load_be32(mask_cell->data()) : 0;
  std::vector<server_value> values(binary.size());
  for (size_t i = 0; i < binary.size(); ++i) {
    server_value& value = values[i];
    if (i < 31 && (mask >> i & 1) != 0) value.oversized = true;
    if (!cells[i]) continue;
    if (cells[i]->size() > kMaxServerValueSize) return failure(kTooManyBytes);
    if (outcome held = reserve(value.held, cells[i]->size()); !held) return std::move(held).error();
    const auto* data = reinterpret_cast<const uint8_t*>(cells[i]->data());
    value.present = true;
    value.binary = binary[i];
    value.bytes.assign(data, data + cells[i]->size());
  }
  return values;
}

record_assembly::record_assembly(const std::vector<server_request>& requests, fetch_summary summary,
                                 uint64_t most_bytes, size_t most_rows)
    : requests_(requests), asked_summary_(summary), most_bytes_(most_bytes), most_rows_(most_rows) {}

outcome record_assembly::count_row() {
  if (++rows_ <= most_rows_) return succeeded();
  return failure(u"Сервер прислал больше строк, чем их может быть");
}

outcome record_assembly::take(std::span<const row_cell> cells) {
  const bool with_summary = asked_summary_ == fetch_summary::with;
  if (cells.size() != (with_summary ? kColumnsWithSummary : kRecordColumns)) return failure(kWrongColumns);
  if (with_summary && !cells[0]) {
    if (summary_ || !take_summary(cells)) return failure(kWrongColumns);
  } else if (outcome taken = take_record_row(cells); !taken) {
    return taken;
  }
  if (bytes_ > most_bytes_) return failure(kTooManyBytes);
  return succeeded();
}

result<server_fetch> record_assembly::finish() {
  if (asked_summary_ == fetch_summary::with && !summary_) return failure(u"Сервер прислал не то, что запрошено");
  return server_fetch{std::move(records_), std::move(summary_)};
}

// Keeps the summary of its row; false when the row is not one.
bool record_assembly::take_summary(std::span<const row_cell> cells) {
  server_summary summary;
  std::optional<int32_t>* numbers[] = {&summary.platform_required, &summary.users, &summary.saved, nullptr,
                                       &summary.extensions};
  for (size_t field = 5; field < kColumnsWithSummary; ++field) {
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
  summary_ = std::move(summary);
  return true;
}

// Adds one row to its record, which it begins when it is the first row of a
// name; fails when the row is not one that was asked for or a name's rows
// are not together.
outcome record_assembly::take_record_row(std::span<const row_cell> cells) {
  if (!cells[0] || (cells[2] && cells[2]->size() != 4) || (cells[3] && cells[3]->size() != 4)) {
    return failure(kWrongColumns);
  }
  const std::string table(*cells[0]);
  if (!cells[1]) {
    return failure(u"Сервер прислал NULL в поле " + utf8_to_utf16(kFileNameColumn) + u" таблицы " + utf8_to_utf16(table));
  }
  const std::string name(*cells[1]);
  const uint64_t size = cells[3] ? load_be32(cells[3]->data()) : 0;
  const std::u16string text = utf8_to_utf16(name);
  const auto asked = [&](const server_request& request) {
    return request.table == table && std::any_of(request.names.begin(), request.names.end(), [&](const std::string& wanted) {
             return equal_ignore_case(utf8_to_utf16(wanted), text);
           });
  };
  if (std::none_of(requests_.begin(), requests_.end(), asked) || (cells[4] && cells[4]->size() != size)) {
    return failure(u"Сервер прислал строку, которая не запрошена");
  }
  if (records_.empty() || records_.back().name != name || records_.back().table != table) {
    if (std::any_of(records_.begin(), records_.end(),
                    [&](const server_record& taken) { return taken.name == name && taken.table == table; })) {
      return failure(u"Сервер прислал строки записи не по порядку");
    }
    records_.push_back(server_record{table, name, server_record::state::found, {}, 0, 0, {}, {}});
  }
  return add_part(records_.back(), cells);
}

// Adds the part a row (checked by take_record_row) carries to `record`, or
// marks the record as one whose bytes are not kept; fails when the memory
// budget refuses the part's bytes.
outcome record_assembly::add_part(server_record& record, std::span<const row_cell> cells) {
  // A NULL in a part is the record's own fault, named with it.
  if (record.status == server_record::state::null_value) return succeeded();
  if (!cells[2] || !cells[3]) {
    record.status = server_record::state::null_value;
    record.field = std::string(!cells[2] ? kPartColumn : kDataColumn);
    drop_bytes(record);
    return succeeded();
  }
  const int64_t part = static_cast<int32_t>(load_be32(cells[2]->data()));
  const uint64_t size = load_be32(cells[3]->data());
  record.size += size;
  if (!cells[4]) {
    record.status = server_record::state::too_large;
    drop_bytes(record);
    return succeeded();
  }
  if (record.status != server_record::state::found) return succeeded();
  if (part != record.part) {
    record.status = server_record::state::broken;
    record.part = part;
    drop_bytes(record);
    return succeeded();
  }
  record.part = part + 1;
  if (outcome held = reserve(record.held, record.bytes.size() + size); !held) return held;
  const auto* data = reinterpret_cast<const uint8_t*>(cells[4]->data());
  record.bytes.insert(record.bytes.end(), data, data + size);
  bytes_ += size;
  return succeeded();
}

}  // namespace idscout
