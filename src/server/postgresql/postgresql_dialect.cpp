/*
 * Spells the pieces of a statement the way PostgreSQL reads them, for a caller that joins them
 * into whole statements. The methods keep no state, so one shared instance serves every caller.
 * Names and literals are quoted by identifier, literal and table; the other methods insert their
 * text as it comes, so it must already be finished SQL.
 */
#include "server/postgresql/postgresql_dialect.h"

namespace idscout {

namespace {

class postgresql_sql : public sql_dialect {
 public:
  std::string identifier(const std::string& name) const override { return doubled(name, '"'); }
  std::string literal(const std::string& text) const override { return doubled(text, '\''); }
  std::string table(const std::string& table) const override { return "public." + identifier(table); }
  std::string function(const std::string& name) const override { return "pg_catalog." + name; }
  // Written this way, every operator gets the same precedence whatever its symbol, so compound
  // operands need their own parentheses.
  std::string op(const std::string& op) const override { return "OPERATOR(pg_catalog." + op + ")"; }
  std::string cast(const std::string& value, sql_type type) const override {
    switch (type) {
      case sql_type::text: return value + "::pg_catalog.text";
      case sql_type::int4: return value + "::pg_catalog.int4";
      case sql_type::bytes: return value + "::pg_catalog.bytea";
    }
    return value;
  }
  std::string byte_length(const std::string& value) const override { return function("octet_length") + "(" + value + ")"; }
  std::string parameter(size_t number) const override { return "$" + std::to_string(number); }
  // Items "$1" and "$2" give value OPERATOR(pg_catalog.=) ANY (ARRAY[$1, $2]). The list must not
  // be empty: PostgreSQL cannot tell the type of a bare ARRAY[].
  std::string equals_any(const std::string& value, const std::vector<std::string>& items) const override {
    std::string text = value + " " + op("=") + " ANY (ARRAY[";
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
    return text + "])";
  }
  std::string no_rows(const std::string& query) const override { return "NOT EXISTS (" + query + ")"; }
  std::string time_text(const std::string& value) const override {
    // The quotes around T make to_char copy it as plain text.
    return function("to_char") + "(" + value + ", 'YYYY-MM-DD\"T\"HH24:MI:SS')";
  }
  std::string limit_head(size_t) const override { return ""; }
  std::string limit_tail(size_t rows) const override { return " LIMIT " + std::to_string(rows); }

 private:
  // `text` between two `quote`s, each `quote` within it doubled.
  static std::string doubled(const std::string& text, char quote) {
    std::string quoted(1, quote);
    for (char c : text) quoted += c == quote ? std::string(2, quote) : std::string(1, c);
    return quoted + quote;
  }
};

}  // namespace

const sql_dialect& postgresql_dialect() {
  static const postgresql_sql kDialect;
  return kDialect;
}

}  // namespace idscout
