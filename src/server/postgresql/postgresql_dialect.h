#pragma once

#include "server/infobase_statements.h"

namespace idscout {

// PostgreSQL's way of writing the infobase's statements: identifiers in
// double quotes, tables of schema public and every function, operator and
// type of pg_catalog named with their schema (so that none a database
// defines in its own schema is ever found in their place), parameters $1,
// $2, …, a list of names as ANY of an array, LIMIT at the end.
const sql_dialect& postgresql_dialect();

}  // namespace idscout
