#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace idscout {

// True when `text` is written as an address of a PostgreSQL server in the
// client library's forms: a postgresql:// or postgres:// URI, or a string of
// keyword=value pairs whose first keyword is one of host, hostaddr, port,
// dbname, user or service (blanks around the keyword allowed).
bool is_server_address(std::u16string_view text);

// `value` as a value of a keyword=value address: as it is when it holds no
// blank, quote or backslash and is not empty, else in single quotes with
// quotes and backslashes escaped by a backslash.
std::string address_value(std::string_view value);

// `address` (a URI or a keyword=value string) with every password it carries
// left out: the user info's password of a URI, its query's password=…, a
// password=… pair. A pure reading of the text, for the build that has no
// client library to rebuild an address with; the result is never used to
// connect.
std::string address_without_password_text(std::string_view address);

// How a target is named when its address is read as text alone: `address`
// without passwords (address_without_password_text), then " dbname=…" for
// `database` when it is given.
std::u16string address_text_with_database(std::string_view address, const std::optional<std::string>& database);

}  // namespace idscout
