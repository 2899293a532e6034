#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "server/infobase_store.h"

namespace idscout {

// The types a statement of the infobase's casts a value to.
enum class sql_type { text, int4, bytes };

// How one DBMS writes what the infobase's statements need: a driver gives
// one, and infobase_statements renders the statements' shapes through it.
// Every name of a table, function, operator or type it writes is qualified
// as the DBMS needs, so that nothing a database defines itself is used in
// place of the system's. Immutable and thread-safe.
class sql_dialect {
 public:
  virtual ~sql_dialect() = default;

  // An identifier (a table's or a column's name) quoted.
  virtual std::string identifier(const std::string& name) const = 0;
  // A string constant.
  virtual std::string literal(const std::string& text) const = 0;
  // The system table `table` of the infobase's schema, qualified.
  virtual std::string table(const std::string& table) const = 0;
  // The system function `name` (lower, octet_length's peer, count, sum, max),
  // qualified, ready to be followed by its arguments in parentheses.
  virtual std::string function(const std::string& name) const = 0;
  // The system comparison or arithmetic operator `op` ("=", "<=", ">", "+",
  // "<>") between two operands.
  virtual std::string op(const std::string& op) const = 0;
  // `value` cast to `type`.
  virtual std::string cast(const std::string& value, sql_type type) const = 0;
  // The bytes `value` takes (a text as UTF-8, bytes as stored).
  virtual std::string byte_length(const std::string& value) const = 0;
  // The statement parameter number `number` (from 1).
  virtual std::string parameter(size_t number) const = 0;
  // A condition: `value` equals one of `items` (never empty).
  virtual std::string equals_any(const std::string& value, const std::vector<std::string>& items) const = 0;
  // A value true when `query` gives no rows, of the type the driver reads
  // as a truth value.
  virtual std::string no_rows(const std::string& query) const = 0;
  // A time value as text "YYYY-MM-DDThh:mm:ss".
  virtual std::string time_text(const std::string& value) const = 0;
  // What a SELECT limited to `rows` rows writes right after "SELECT ", and
  // at its end (with its leading space); one of them empty.
  virtual std::string limit_head(size_t rows) const = 0;
  virtual std::string limit_tail(size_t rows) const = 0;
};

// A table of the infobase's schema as the catalogue showed it: its columns
// in order, and which of them hold bytes (the others are read as text).
struct known_table {
  std::string name;
  std::vector<std::string> columns;
  std::vector<bool> binary;
};

// The statement of infobase_store::rows and how its columns come: one per
// asked column (bytes when `binary`, else text), then an int4 mask of the
// values left out for their size (bit i for the column i < 31).
struct rows_statement {
  std::string text;
  std::vector<bool> binary;
};

// The statement of infobase_store::fetch: its text, its parameters (the
// names asked for, in the order of their numbers) and how many names it
// asks for. Empty text: nothing to ask.
struct fetch_statement {
  std::string text;
  std::vector<std::string> parameters;
  size_t names = 0;
};

// The statements of an infobase's store, for every driver alike: the shapes
// of the statements infobase_store's contract describes, written through a
// driver's dialect and naming only the tables and columns the driver's
// catalogue found (`find_table`: the ordinary table of that name, null when
// none). The catalogue's own statements are the driver's.
class infobase_statements {
 public:
  infobase_statements(const sql_dialect& dialect, std::function<const known_table*(const std::string&)> find_table);

  // True (as the dialect's no_rows) when `table` has no rows.
  std::string is_empty(const std::string& table) const;
  // The values of `columns` of `table` (an empty or unknown name gives a
  // null text), each sized on the server before it is sent, ordered by
  // `order` when it is a column of the table, at most
  // kMaxServerTableRows + 1 rows (one more tells that there are too many).
  rows_statement rows(const known_table& table, const std::vector<std::string>& columns, const std::string& order) const;
  // The parts of the records `requests` names, of the tables found, each
  // row as: table, name, part, the part's size, its bytes (null when the
  // name's parts together hold more than kMaxServerRecordSize); with
  // `summary`, the summary's five columns after them (int4, int4, int4,
  // text, int4), null in the records' rows and filled in one row more whose
  // table is null. Names compared in lower case as text. Ordered by table,
  // name and part.
  fetch_statement fetch(const std::vector<server_request>& requests, fetch_summary summary) const;

 private:
  std::string summary_columns() const;

  const sql_dialect& dialect_;
  std::function<const known_table*(const std::string&)> find_table_;
};

}  // namespace idscout
