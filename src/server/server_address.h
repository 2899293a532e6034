#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// `address` (a URI or a keyword=value string, any text at all) with every
// password it may carry cut out, read as strictly as any reader could: a
// URI's user info after its first colon up to its last '@' (scheme in any
// case), its query's password parameters (name in any case, percent-encoded
// or not), a password keyword=value pair (keyword in any case, blanks around
// '=', a quoted or escaped value); and, whatever is left, everything from a
// password-like word on (password, passwd, pwd in any case, percent-encoded
// or not), so that text which reads no way at all keeps nothing after one.
// The one cutting of passwords for every address shown.
std::string address_without_password(std::string_view address);

// `text` up to its first password-like word (password, passwd, pwd in any
// case, percent-encoded or not): the last step of address_without_password,
// and the cutting of a value that is itself written as settings.
std::string text_before_password_word(std::string_view text);

// The passwords the strictest reading of `address` finds in it, each as the
// client library would take it (quotes and escapes undone, percent-decoded);
// empty ones left out.
std::vector<std::string> address_passwords(std::string_view address);

// `message` (any text, UTF-8) with every one of `secrets` in it replaced by
// "***" and its trailing blanks and line breaks dropped.
std::string without_secrets(std::string message, const std::vector<std::string>& secrets);

// The reason given for an address the client library cannot parse, made of
// the library's `message` without anything of the address: its first line,
// everything from its first quotation mark to its last replaced by "…", and
// cut as address_without_password cuts.
std::u16string unparsed_address_reason(std::string_view message);

// The reason given for an address where the client library finds a password
// other than the strictest reading finds (see address_passwords): such an
// address is not used, so that nothing of a password reaches a server, a
// message or a record.
extern const char16_t kAmbiguousPasswordReason[];

// A message of the client library in its verbose form (which carries each
// server error's SQLSTATE) as its plain form shows it: every
// "SEVERITY:  CODE: " without its code, which is added to `codes`, and the
// "LOCATION:  function, file.c:123" lines dropped (the severity's word in any
// language). Any text at all.
std::string plain_server_message(std::string_view verbose, std::vector<std::string>& codes);

// The seconds that the last statement_timeout among server options
// `options` sets ("-c statement_timeout=30s", "--statement-timeout=30000",
// a number of milliseconds or one with a unit of the server's: us, ms, s,
// min, h, d), at most the server's own bound (2147483.647 s); 0 when it turns
// the timeout off; `otherwise` when none is set or it cannot be read.
double statement_timeout_seconds(std::string_view options, double otherwise);

// How a target is named when its address is read as text alone: `address`
// without passwords (address_without_password), then " dbname=…" for
// `database` when it is given.
std::u16string address_text_with_database(std::string_view address, const std::optional<std::string>& database);

}  // namespace idscout
