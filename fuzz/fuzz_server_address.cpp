// An address of any text with a known password written into it in one of the
// spellings a reader could take for one: no output of a scan shows the
// password. The record is made as the program makes it: its path always, and
// for an address that is not used (one the client library cannot parse, or
// reads otherwise than the strictest reading) the whole identification, whose
// connection then fails before reaching any server; the record in every
// format and its reports. Usable addresses are never connected to.
// Input: one byte choosing the spelling, then the text before the password,
// a zero byte, the text after it, a zero byte, the password's letters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/identify_server.h"
#include "platform/text.h"
#include "scan/record_format.h"
#include "scan/scan_record.h"
#include "server/server_address.h"
#include "server/postgresql/postgresql_store.h"

namespace {

// A spelling: the address's beginning, what comes right before the password
// and right after it; the fuzzed texts go before and after these.
struct spelling {
  const char* lead;
  const char* before;
  const char* after;
};

constexpr spelling kSpellings[] = {
    {"", " password=", ""},
    {"", " PASSWORD=", " "},
    {"", " Password = '", "'"},
    {"", " password\t=\t'x\\'", "\\' y'"},
    {"", " password=a\\ ", ""},
    {"", " pass%77ord=", ""},
    {"", " Pwd=", ""},
    {"postgresql://u:", "", "@"},
    {"POSTGRES://u:", "50%", "@"},
    {"postgresql://u:", "x/", "@db/"},
    {"postgresql://", "?password=", ""},
    {"postgresql://", "&PassWord=", "&"},
    {"postgresql://", "?pass%77ord=", ""},
    {"postgresql://", "?%50assword=", "%00"},
};

void check(std::string_view output, std::string_view password) {
  if (output.find(password) != std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const spelling& form = kSpellings[data[0] % std::size(kSpellings)];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t first = rest.find('\0');
  if (first == std::string_view::npos) return 0;
  const size_t second = rest.find('\0', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view prefix = rest.substr(0, first);
  const std::string_view suffix = rest.substr(first + 1, second - first - 1);
  // The password: a distinctive run of letters and digits, so that finding it
  // anywhere is a leak (every output keeps letters and digits as they are).
  std::string password = "Qz";
  for (char ch : rest.substr(second + 1)) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) password += ch;
  }
  if (password.size() < 8 || password.size() > 32) return 0;
  const std::string address = std::string(form.lead) + std::string(prefix) + form.before + password + form.after +
                              std::string(suffix);
  // A password that the rest of the text spells out as well is no leak to find.
  std::string without = address;
  without.erase(std::string(form.lead).size() + prefix.size() + std::string(form.before).size(), password.size());
  if (without.find(password) != std::string::npos) return 0;

  // The same text as server options and as a message of the library.
  const double seconds = idscout::statement_timeout_seconds(address, 300);
  if (!(seconds >= 0 && seconds <= 2147483.647)) std::abort();
  std::vector<std::string> codes;
  const std::string plain = idscout::plain_server_message(address, codes);
  if (plain.size() > address.size() + 1 + std::count(address.begin(), address.end(), '\n')) std::abort();
  for (const std::string& code : codes) {
    if (code.size() != 5) std::abort();
  }

  const idscout::server_target target{address, std::nullopt};
  const std::u16string path = idscout::shown_postgresql_address(target);
  check(idscout::utf16_to_utf8(path), password);
  check(idscout::address_without_password(address), password);
  check(idscout::utf16_to_utf8(idscout::shown_postgresql_address({address, std::string("d")})), password);
  if (idscout::usable_address(address)) return 0;
  idscout::scan::scan_record record = idscout::scan::record_of(path, idscout::identify_server_infobase(target));
  check(idscout::utf16_to_utf8(idscout::scan::text_line(record)), password);
  check(idscout::utf16_to_utf8(idscout::scan::reports_text(record.reports)), password);
  check(idscout::scan::tsv_row(record), password);
  check(idscout::scan::json_line(record), password);
  return 0;
}
