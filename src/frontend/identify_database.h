#pragma once

#include <memory>
#include <string>

#include "database/weighed_failures.h"
#include "frontend/configuration_identity.h"
#include "frontend/identification.h"
#include "messages/message_registrator.h"

namespace idscout {

class T_1CD;
class base_tables;
struct base_inventory;
class table;
class tree;
class v8catalog;

// Reports what reading a database met, in order: a deciding failure as an
// Error, an incidental one (of a table besides CONFIG) as a Warning.
void report_database_failures(MessageRegistrator& registrator, const weighed_failures& met);

// Checks the database's CONFIG table and prints the name and version of the
// configuration stored in it, or reports the step that failed. Does nothing
// when the database is not open or has no CONFIG table: the database's
// opening failures tell why. Returns what the metadata held (empty when it
// was not reached).
configuration_identity identify_database_file(T_1CD& database, MessageRegistrator& registrator);

// The same, and reads what the base holds besides its configuration into
// `inventory` (see identify_base); the database must have been opened with
// the tables the inventory reads wanted.
configuration_identity identify_database_base(T_1CD& database, MessageRegistrator& registrator,
                                              base_inventory& inventory);

// The tables of `database` besides CONFIG (those it was opened with) as the
// inventory reads them; `database` must outlive the result.
std::unique_ptr<base_tables> database_base_tables(T_1CD& database);

// The tree of the bracket text stored in the live record `name` of `config`,
// or null after a report. The caller owns the tree.
std::unique_ptr<tree> load_record_tree(table& config, const std::u16string& name, MessageRegistrator& registrator);

// The container stored in the live record `name` of `config`, opened as a
// catalog that owns the inflated bytes, or null after a report.
std::unique_ptr<v8catalog> load_record_catalog(table& config, const std::u16string& name,
                                               MessageRegistrator& registrator);

// Opens the file database at `path` read-only and shared, identifies it and
// closes it again before returning. With `read_only` a file that cannot be
// opened is reported as "Ошибка открытия файла" with its path (Файл) and the
// reason (Причина); with `tool` as idscout reports it (options.mode).
// `found`'s layout (the header's version) and page size are set as soon as
// they are known and the configuration's identity at the end; it stays owned
// by the caller. With options.inventory `read` the tables besides CONFIG are
// opened too and what they hold goes into found.inventory. Faults of reading
// pass to the caller.
void identify_database_at(const std::u16string& path, MessageRegistrator& registrator, identify_options options,
                          identification& found);

}  // namespace idscout
