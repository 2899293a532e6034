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
  const sql_dialect& sql = dialect_;
  const std::string limit = std::to_string(kMaxServerValueSize);
  rows_statement statement;
  std::string& text = statement.text;
  text = "SELECT " + sql.limit_head(kMaxServerTableRows + 1);
  // After the values, a mask of those left out for their size (bit i for
  // the column i), so that a value too large is not taken for an absent one.
  std::string oversized = "0";
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto at = std::find(table.columns.begin(), table.columns.end(), columns[i]);
    const bool known = !columns[i].empty() && at != table.columns.end();
    const bool bytes = known && table.binary[static_cast<size_t>(at - table.columns.begin())];
    if (i != 0) text += ", ";
    if (!known) {
      text += sql.cast("NULL", sql_type::text);
    } else {
      const std::string value = bytes ? sql.identifier(columns[i]) : sql.cast(sql.identifier(columns[i]), sql_type::text);
      text += "CASE WHEN " + sql.byte_length(value) + " " + sql.op("<=") + " " + limit + " THEN " + value + " END";
      if (i < 31) {
        oversized += " " + sql.op("+") + " CASE WHEN " + sql.byte_length(value) + " " + sql.op(">") + " " + limit +
                     " THEN " + std::to_string(uint32_t{1} << i) + " ELSE 0 END";
      }
    }
    statement.binary.push_back(bytes);
  }
  text += ", " + sql.cast("(" + oversized + ")", sql_type::int4);
  text += " FROM " + sql.table(table.name);
  if (std::find(table.columns.begin(), table.columns.end(), order) != table.columns.end()) {
    text += " ORDER BY " + sql.identifier(order);
  }
  text += sql.limit_tail(kMaxServerTableRows + 1);
  return statement;
}

fetch_statement infobase_statements::fetch(const std::vector<server_request>& requests, fetch_summary summary) const {
  const sql_dialect& sql = dialect_;
  const bool with_summary = summary == fetch_summary::with;
  // Every part's size comes with it; the bytes only when the name's parts
  // together stay within the limit. The summary, when asked for, is one row
  // more, its table null.
  const std::string no_summary = ", " + sql.cast("NULL", sql_type::int4) + ", " + sql.cast("NULL", sql_type::int4) + ", " +
                                 sql.cast("NULL", sql_type::int4) + ", " + sql.cast("NULL", sql_type::text) + ", " +
                                 sql.cast("NULL", sql_type::int4);
  fetch_statement statement;
  std::string& text = statement.text;
  for (const server_request& request : requests) {
    if (request.names.empty() || find_table_(request.table) == nullptr) continue;
    if (!text.empty()) text += " UNION ALL ";
    // Names compared in lower case as text, with the system's functions
    // alone: never through the operators of the column's own type, which a
    // database may carry in its own schema.
    const std::string name = sql.cast(std::string(kFileNameColumn), sql_type::text);
    const std::string data(kDataColumn);
    text += "SELECT " + sql.cast(sql.literal(request.table), sql_type::text) + ", " + name + ", " +
            std::string(kPartColumn) + ", " + sql.byte_length(data) + ", CASE WHEN " + sql.function("sum") + "(" +
            sql.byte_length(data) + ") OVER (PARTITION BY " + name + ") " + sql.op("<=") + " " +
            std::to_string(kMaxServerRecordSize) + " THEN " + data + " END" + (with_summary ? no_summary : "") +
            " FROM " + sql.table(request.table) + " WHERE ";
    std::vector<std::string> items;
    for (const std::string& wanted : request.names) {
      statement.parameters.push_back(wanted);
      items.push_back(sql.function("lower") + "(" + sql.cast(sql.parameter(statement.parameters.size()), sql_type::text) +
                      ")");
    }
    text += sql.equals_any(sql.function("lower") + "(" + name + ")", items);
    statement.names += request.names.size();
  }
  if (with_summary) {
    if (!text.empty()) text += " UNION ALL ";
    text += "SELECT " + sql.cast("NULL", sql_type::text) + ", " + sql.cast("NULL", sql_type::text) + ", " +
            sql.cast("NULL", sql_type::int4) + ", " + sql.cast("NULL", sql_type::int4) + ", " +
            sql.cast("NULL", sql_type::bytes) + ", " + summary_columns();
  }
  if (!text.empty()) text += " ORDER BY 1, 2, 3";
  return statement;
}

std::string infobase_statements::summary_columns() const {
  const sql_dialect& sql = dialect_;
  std::string columns;
  for (const summary_source& source : summary_sources()) {
    const std::string table = sql.table(std::string(source.table));
    const std::string column = sql.identifier(std::string(source.column));
    const known_table* found = find_table_(std::string(source.table));
    const bool known = found != nullptr && (source.column.empty() || std::find(found->columns.begin(), found->columns.end(),
                                                                               source.column) != found->columns.end());
    const std::string count = sql.cast(sql.function("count") + "(*)", sql_type::int4);
    if (!columns.empty()) columns += ", ";
    switch (source.fact) {
      case summary_fact::platform_required:
        columns += known ? "(SELECT " + sql.limit_head(1) + sql.cast(column, sql_type::int4) + " FROM " + table +
                               sql.limit_tail(1) + ")"
                         : sql.cast("NULL", sql_type::int4);
        break;
      case summary_fact::users:
        // Only how many rows have a name: never the names themselves.
        columns += known ? "(SELECT " + count + " FROM " + table + " WHERE " + sql.cast(column, sql_type::text) + " " +
                               sql.op("<>") + " " + sql.literal("") + ")"
                         : sql.cast("NULL", sql_type::int4);
        break;
      case summary_fact::saved:
        columns += known ? "(SELECT " +
                               sql.cast(sql.function("count") + "(DISTINCT " + sql.cast(column, sql_type::text) + ")",
                                      sql_type::int4) +
                               " FROM " + table + ")"
                         : sql.cast("NULL", sql_type::int4);
        break;
      case summary_fact::saved_at:
        columns += known ? "(SELECT " + sql.time_text(sql.function("max") + "(" + column + ")") + " FROM " + table + ")"
                         : sql.cast("NULL", sql_type::text);
        break;
      case summary_fact::extensions:
        columns += known ? "(SELECT " + count + " FROM " + table + ")" : sql.cast("NULL", sql_type::int4);
        break;
    }
  }
  return columns;
}

}  // namespace idscout
