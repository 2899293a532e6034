#include "server/server_connection.h"

#include "platform/text.h"
#include "server/server_address.h"

namespace idscout {

const bool kServerSupported = false;
const char16_t kNoServerSupport[] =
    u"Эта сборка программы не читает информационные базы на сервере СУБД (в ней нет клиентской библиотеки "
    u"PostgreSQL): запустите программу для Linux";

std::u16string server_record_path(const server_target& target) {
  std::string text = address_without_password_text(target.address);
  if (target.database) text += " dbname=" + address_value(*target.database);
  return utf8_to_utf16(text);
}

bool address_names_database(const std::string&) { return true; }

std::unique_ptr<server_connection> server_connection::open(const server_target&, std::u16string& reason) {
  reason = kNoServerSupport;
  return nullptr;
}

}  // namespace idscout
