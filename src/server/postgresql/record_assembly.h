#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/infobase_store.h"

namespace idscout {

// The value of a column of a row as the client library gives it in binary
// form; empty for NULL.
using row_cell = std::optional<std::string_view>;

// The number stored in `bytes`' first four bytes, most significant first
// (an int4 in binary form).
uint32_t load_be32(const char* bytes);

// The rows most one fetch takes, whatever the server sends.
constexpr size_t kMaxFetchedRows = 1'000'000;

// The records of one fetch (infobase_store::fetch) put together from its
// rows as the server sends them, each row checked against what was asked
// for: a record's rows are the table, the name, the part's number, the
// part's size and its bytes (NULL where the name's parts together pass
// kMaxServerRecordSize); with the summary asked for, five columns more, and
// one row whose table is NULL carrying the summary's five values (int4,
// int4, int4, text of at most 64 bytes, int4). The bytes are held against
// the memory budget of the calling job. Whatever the rows are, it keeps no
// more than `most_rows` rows and `most_bytes` bytes, and a row it does not
// take ends the fetch with the reason (a failure's text).
class record_assembly {
 public:
  // `requests` outlives the assembly.
  record_assembly(const std::vector<server_request>& requests, fetch_summary summary, uint64_t most_bytes,
                  size_t most_rows = kMaxFetchedRows);

  // Counts one more row sent; fails when it is one more than most_rows.
  outcome count_row();
  // Takes one row, its columns of the types asked for (checked by the
  // caller); fails when the row is not one that was asked for, comes out of
  // order, or passes the byte budget (or the memory budget refused its
  // bytes).
  outcome take(std::span<const row_cell> cells);
  // What the fetch gave once its rows are over: its records in the order of
  // their first rows, and its summary; fails when the summary asked for did
  // not come.
  result<server_fetch> finish();

 private:
  bool take_summary(std::span<const row_cell> cells);
  outcome take_record_row(std::span<const row_cell> cells);
  outcome add_part(server_record& record, std::span<const row_cell> cells);

  const std::vector<server_request>& requests_;
  const fetch_summary asked_summary_;
  const uint64_t most_bytes_;
  const size_t most_rows_;
  size_t rows_ = 0;
  uint64_t bytes_ = 0;
  std::optional<server_summary> summary_;  // once its row is taken
  std::vector<server_record> records_;
};

// The values of one row of infobase_store::rows from the cells the server
// sent for it: a value for each of `binary` (true: bytes as stored, else
// text), then the mask of those the server left out for their size (bit i
// for the column i < 31). One value per column: absent for NULL, marked
// oversized by the mask. Fails when a value is larger than
// kMaxServerValueSize, the memory budget refuses its bytes or a cell is
// missing.
result<std::vector<server_value>> take_value_row(std::span<const row_cell> cells, const std::vector<bool>& binary);

}  // namespace idscout
