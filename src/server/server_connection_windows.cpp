/*
 * Refuses every server address with one fixed message: the address check returns it for any text,
 * and opening a connection yields null with the same message as the reason.
 */
#include "server/server_connection.h"

#include "server/server_address.h"

namespace idscout {

const bool kServerSupported = false;
const char16_t kNoServerSupport[] =
    u"Эта сборка программы не читает информационные базы на сервере СУБД (в ней нет клиентской библиотеки "
    u"PostgreSQL): запустите программу для Linux";

std::u16string server_record_path(const server_target& target) {
  return address_text_with_database(target.address, target.database);
}

bool address_names_database(const std::string&) { return true; }

std::optional<std::u16string> unusable_address_reason(const std::string&) { return kNoServerSupport; }

std::unique_ptr<server_connection> server_connection::open(const server_target&, std::u16string& reason,
                                                           server_failure*) {
  // The failure kind is not written, so a caller's variable keeps the value it had before the
  // call.
  reason = kNoServerSupport;
  return nullptr;
}

}  // namespace idscout
