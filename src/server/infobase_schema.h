#pragma once

#include <functional>
#include <span>
#include <string_view>

namespace idscout {

// What the platform keeps of an infobase in a DBMS, as every driver finds
// it: the system tables of its schema that the readers read, their
// columns, and the facts an inventory asks for with the first records. A
// driver renders these in its own dialect; no name here is any DBMS's own.

// Whether a system table is in every infobase (its check) or read by an
// inventory where it is there.
enum class table_role { every_infobase, inventory };

// One system table, named as the platform names it in a DBMS.
struct system_table {
  std::string_view name;
  table_role role;
};

// The system tables read, those of every infobase first, in the order
// reports name them: config, params, ibversion, configsave, configcas,
// _extensionsinfo, v8users.
std::span<const system_table> system_tables();

// The table that holds the configuration in effect.
inline constexpr std::string_view kConfigTable = "config";

// The columns of a file table (config, configsave, configcas, params): a
// record's name, the number of one of its parts (0, 1, 2, …) and that
// part's bytes.
inline constexpr std::string_view kFileNameColumn = "filename";
inline constexpr std::string_view kPartColumn = "partno";
inline constexpr std::string_view kDataColumn = "binarydata";

// True when the file table `table` (any letter case) is one a reader opens
// by name: configsave, configcas or params; config is opened on its own.
bool is_file_table(std::string_view table);

// True when `has_table` finds every table of role every_infobase.
bool holds_infobase(const std::function<bool(std::string_view)>& has_table);

// A fact of server_summary, each asked of one table's column.
enum class summary_fact {
  platform_required,  // the first row's value of the column (a number)
  users,              // the rows whose column is not empty (never the values)
  saved,              // the column's distinct values
  saved_at,           // the column's latest time, "YYYY-MM-DDThh:mm:ss"
  extensions,         // the table's rows (no column)
};

// Where one fact is asked: the table and its column (empty: the rows
// themselves).
struct summary_source {
  summary_fact fact;
  std::string_view table;
  std::string_view column;
};

// The facts of server_summary in the order of its members:
// ibversion.platformversionreq, v8users.name, configsave.filename,
// configsave.modified, _extensionsinfo's rows.
std::span<const summary_source> summary_sources();

}  // namespace idscout
