#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/infobase_store.h"

namespace idscout {

// The address of `target` as a scan_record shows it: a keyword=value string
// of the settings the address gives, rebuilt by the client library without
// any password, dbname set to the target's database when it has one, then
// the database, hosts and port that a service file or the environment adds
// to them as the library resolves the address (read without connecting). An
// address the library cannot read is shown with its passwords cut out of the
// text (address_without_password).
std::u16string shown_postgresql_address(const server_target& target);

// True when a database is named for the address anywhere the client library
// takes one from: its dbname, a service file's entry for its service= (or
// PGSERVICE), PGDATABASE. An address the library cannot read (or whose
// service it cannot find) counts as naming one, so that the connection
// reports what is wrong with it.
bool address_names_database(const std::string& address);

// Whether open_postgresql_store will use `address`, told without
// connecting: it fails with the reason as its text when the client library
// cannot parse the address (unparsed_address_reason), or reads a password
// there other than the strictest reading finds (kAmbiguousPasswordReason).
outcome usable_address(const std::string& address);

// How long a connection refused for want of free slots is tried again, with
// a growing pause (0.25 s doubling to 5 s) between tries, before it fails
// with the server's reason.
constexpr int kSlotWaitSeconds = 120;
// How long past the statement timeout a statement's answer is waited for
// before the server is taken for one that stopped answering.
constexpr int kStalledPeerGraceSeconds = 5;

// A read-only store of one database of a PostgreSQL server, through the
// client library. It sends only SELECT statements, asks for rows in binary
// form, and counts the statements it sent.
//
// Connects to `target` with the client library's conventions (the password
// from where the library takes it: the address, the password file,
// PGPASSWORD, a service file), every transaction read-only, search_path
// pinned to pg_catalog, the application name idscout-scan, a connect
// timeout of 10 s unless the address or PGCONNECT_TIMEOUT gives one, TCP
// keepalives unless the address sets them, and a statement timeout of
// 300 s unless the address's options or PGOPTIONS set one. A server that
// has no connection slot free is tried again within kSlotWaitSeconds, and
// the process's connections to it are narrowed to what it accepts
// (connection_limiter). Server notices are dropped, never printed. A
// failure's text is the library's or the server's reason (never holding a
// password); `kind` is set to its kind (other after a success).
result<std::unique_ptr<infobase_store>> open_postgresql_store(const server_target& target, server_failure& kind);

}  // namespace idscout
