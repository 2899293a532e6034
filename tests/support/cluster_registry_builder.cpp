/*
 * Builds the bytes of a cluster registry as one text: a fixed cluster record, the stated count, a
 * record per entry, a fixed server list, and a byte-order mark in front. Names and other fields
 * are quoted as they are joined, while raw records go in unchanged. The stated count is
 * independent of the entries, so a test can make the two disagree.
 */
#include "support/cluster_registry_builder.h"

#include <cstdio>

namespace idscout::testing {

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// Numbers records from 1, so entry 0 ends in 000000000001. The 36 characters and the terminator
// fit the buffer.
std::string entry_guid(size_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "6f1c2a3b-4d5e-4f60-8a7b-%012zx", n + 1);
  return text;
}

}  // namespace

std::vector<uint8_t> cluster_registry_file(const std::vector<registry_entry_model>& entries, std::optional<int> count) {
  std::string text = "{0,\r\n{0e1f2a3b-1111-4222-8333-944455566677,\"Локальный кластер\",1541,\"app01\",0,0,0,0,0,0,0},\r\n{";
  text += std::to_string(count.value_or(static_cast<int>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    const registry_entry_model& entry = entries[i];
    text += ",\r\n";
    // A raw record still takes its place in the numbering, so the records after it keep the GUIDs
    // they would have had.
    if (entry.raw) {
      text += *entry.raw;
      continue;
    }
    // The values are joined unescaped. The finished string is quoted as a whole below, which
    // doubles any quote inside it.
    const std::string parameters = "DB=" + entry.database + ";DBMS=" + entry.dbms + ";DBSrvr=" + entry.server +
                                   ";DBUID=" + entry.user + ";Ref=" + entry.name + ";SQLYOffs=2000;Srvr=app01;";
    text += "{" + entry_guid(i) + "," + quoted(entry.name) + ",\"\"," + quoted(entry.dbms) + "," +
            quoted(entry.server) + "," + quoted(entry.database) + "," + quoted(entry.user) + "," +
            quoted(entry.password) + "," + quoted(parameters) + ",0,0,0,\"\",0,0,{0}}";
  }
  text += "},\r\n{1,{a1b2c3d4-0000-4000-8000-000000000001,\"app01\",1540,1560,1541,\"\"}},\r\n0,0,0}";
  std::vector<uint8_t> bytes = {0xEF, 0xBB, 0xBF};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

}  // namespace idscout::testing
