#include "server/infobase_statements.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "server/infobase_schema.h"

namespace idscout {

infobase_statements::infobase_statements(const sql_dialect& dialect,
                                         std::function<const known_table*(const std::string&)> find_table)
    : dialect_(dialect), find_table_(std::move(find_table)) {}

std::string infobase_statements::is_empty(const std::string& table) const {
  return "SELECT " + dialect_.no_rows("SELECT 1 FROM " + dialect_.table(table));
}

rows_statement infobase_statements::rows(const known_table& table, const std::vector<std::string>& columns,
                                         const std::string& order) const {
  const sql_dialect& d = dialect_;
  const std::string limit = std::to_string(kMaxServerValueSize);
  rows_statement statement;
  std::string& text = statement.text;
  text = "SELECT " + d.limit_head(kMaxServerTableRows + 1);
  // After the values, a mask of those left out for their size (bit i for
  // the column i), so that a value too large is not taken for an absent one.
  std::string oversized = "0";
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto at = std::find(table.columns.begin(), table.columns.end(), columns[i]);
    const bool known = !columns[i].empty() && at != table.columns.end();
    const bool bytes = known && table.binary[static_cast<size_t>(at - table.columns.begin())];
    if (i != 0) text += ", ";
    if (!known) {
      text += d.cast("NULL", sql_type::text);
    } else {
      const std::string value = bytes ? d.identifier(columns[i]) : d.cast(d.identifier(columns[i]), sql_type::text);
      text += "CASE WHEN " + d.byte_length(value) + " " + d.op("<=") + " " + limit + " THEN " + value + " END";
      if (i < 31) {
        oversized += " " + d.op("+") + " CASE WHEN " + d.byte_length(value) + " " + d.op(">") + " " + limit +
                     " THEN " + std::to_string(uint32_t{1} << i) + " ELSE 0 END";
      }
    }
    statement.binary.push_back(bytes);
  }
  text += ", " + d.cast("(" + oversized + ")", sql_type::int4);
  text += " FROM " + d.table(table.name);
  if (std::find(table.columns.begin(), table.columns.end(), order) != table.columns.end()) {
    text += " ORDER BY " + d.identifier(order);
  }
  text += d.limit_tail(kMaxServerTableRows + 1);
  return statement;
}

fetch_statement infobase_statements::fetch(const std::vector<server_request>& requests, fetch_summary summary) const {
  const sql_dialect& d = dialect_;
  const bool with_summary = summary == fetch_summary::with;
  // Every part's size comes with it; the bytes only when the name's parts
  // together stay within the limit. The summary, when asked for, is one row
  // more, its table null.
  const std::string no_summary = ", " + d.cast("NULL", sql_type::int4) + ", " + d.cast("NULL", sql_type::int4) + ", " +
                                 d.cast("NULL", sql_type::int4) + ", " + d.cast("NULL", sql_type::text) + ", " +
                                 d.cast("NULL", sql_type::int4);
  fetch_statement statement;
  std::string& text = statement.text;
  for (const server_request& request : requests) {
    if (request.names.empty() || find_table_(request.table) == nullptr) continue;
    if (!text.empty()) text += " UNION ALL ";
    // Names compared in lower case as text, with the system's functions
    // alone: never through the operators of the column's own type, which a
    // database may carry in its own schema.
    const std::string name = d.cast(std::string(kFileNameColumn), sql_type::text);
    const std::string data(kDataColumn);
    text += "SELECT " + d.cast(d.literal(request.table), sql_type::text) + ", " + name + ", " +
            std::string(kPartColumn) + ", " + d.byte_length(data) + ", CASE WHEN " + d.function("sum") + "(" +
            d.byte_length(data) + ") OVER (PARTITION BY " + name + ") " + d.op("<=") + " " +
            std::to_string(kMaxServerRecordSize) + " THEN " + data + " END" + (with_summary ? no_summary : "") +
            " FROM " + d.table(request.table) + " WHERE ";
    std::vector<std::string> items;
    for (const std::string& wanted : request.names) {
      statement.parameters.push_back(wanted);
      items.push_back(d.function("lower") + "(" + d.cast(d.parameter(statement.parameters.size()), sql_type::text) +
                      ")");
    }
    text += d.equals_any(d.function("lower") + "(" + name + ")", items);
    statement.names += request.names.size();
  }
  if (with_summary) {
    if (!text.empty()) text += " UNION ALL ";
    text += "SELECT " + d.cast("NULL", sql_type::text) + ", " + d.cast("NULL", sql_type::text) + ", " +
            d.cast("NULL", sql_type::int4) + ", " + d.cast("NULL", sql_type::int4) + ", " +
            d.cast("NULL", sql_type::bytes) + ", " + summary_columns();
  }
  if (!text.empty()) text += " ORDER BY 1, 2, 3";
  return statement;
}

std::string infobase_statements::summary_columns() const {
  const sql_dialect& d = dialect_;
  std::string columns;
  for (const summary_source& source : summary_sources()) {
    const std::string table = d.table(std::string(source.table));
    const std::string column = d.identifier(std::string(source.column));
    const known_table* found = find_table_(std::string(source.table));
    const bool known = found != nullptr && (source.column.empty() || std::find(found->columns.begin(), found->columns.end(),
                                                                               source.column) != found->columns.end());
    const std::string count = d.cast(d.function("count") + "(*)", sql_type::int4);
    if (!columns.empty()) columns += ", ";
    switch (source.fact) {
      case summary_fact::platform_required:
        columns += known ? "(SELECT " + d.limit_head(1) + d.cast(column, sql_type::int4) + " FROM " + table +
                               d.limit_tail(1) + ")"
                         : d.cast("NULL", sql_type::int4);
        break;
      case summary_fact::users:
        // Only how many rows have a name: never the names themselves.
        columns += known ? "(SELECT " + count + " FROM " + table + " WHERE " + d.cast(column, sql_type::text) + " " +
                               d.op("<>") + " " + d.literal("") + ")"
                         : d.cast("NULL", sql_type::int4);
        break;
      case summary_fact::saved:
        columns += known ? "(SELECT " +
                               d.cast(d.function("count") + "(DISTINCT " + d.cast(column, sql_type::text) + ")",
                                      sql_type::int4) +
                               " FROM " + table + ")"
                         : d.cast("NULL", sql_type::int4);
        break;
      case summary_fact::saved_at:
        columns += known ? "(SELECT " + d.time_text(d.function("max") + "(" + column + ")") + " FROM " + table + ")"
                         : d.cast("NULL", sql_type::text);
        break;
      case summary_fact::extensions:
        columns += known ? "(SELECT " + count + " FROM " + table + ")" : d.cast("NULL", sql_type::int4);
        break;
    }
  }
  return columns;
}

}  // namespace idscout
