// The long form of Windows paths: text work only, so it is built and tested on every system.
#include "platform/long_path.h"

#include <vector>

namespace idscout {

namespace {

constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kLongUncPrefix = u"\\\\?\\UNC\\";

bool is_separator(char16_t ch) { return ch == u'\\' || ch == u'/'; }

char16_t ascii_upper(char16_t ch) { return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - u'a' + u'A') : ch; }

bool is_drive_letter(char16_t ch) { return ascii_upper(ch) >= u'A' && ascii_upper(ch) <= u'Z'; }

bool has_drive(std::u16string_view path) { return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == u':'; }

// "\\?\...", "\\.\...", their forms with slashes, and the native "\??\...".
bool is_device_form(std::u16string_view path) {
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == u'?' || path[2] == u'.') &&
      is_separator(path[3])) {
    return true;
  }
  return path.substr(0, 4) == u"\\??\\";
}

// Whether the last name of the path is one the system takes for a device
// whatever folder it stands in: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9
// (with any extension and trailing blanks), CONIN$ and CONOUT$.
bool is_device_name(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  if (slash == std::u16string_view::npos && has_drive(name)) name.remove_prefix(2);
  name = name.substr(0, name.find_first_of(u".:"));
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  std::u16string upper;
  for (char16_t ch : name) upper += ascii_upper(ch);
  if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL" || upper == u"CONIN$" ||
      upper == u"CONOUT$") {
    return true;
  }
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

// The root of a full path and what follows it.
struct full_path_parts {
  std::u16string root;  // "\\?\C:" or "\\?\UNC\server\share"
  bool drive = false;
  std::u16string_view rest;
};

// Splits a full path, "C:\..." or "\\server\share\...", into its long root and
// the rest; false for any other path.
bool split_full_path(std::u16string_view path, full_path_parts& parts) {
  if (has_drive(path) && path.size() >= 3 && is_separator(path[2])) {
    parts.root = std::u16string(kLongPrefix) + std::u16string(path.substr(0, 2));
    parts.drive = true;
    parts.rest = path.substr(3);
    return true;
  }
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1]) || is_separator(path[2])) return false;
  size_t server_end = path.find_first_of(u"\\/", 2);
  if (server_end == std::u16string_view::npos || server_end + 1 >= path.size() ||
      is_separator(path[server_end + 1])) {
    return false;
  }
  size_t share_end = path.find_first_of(u"\\/", server_end + 1);
  if (share_end == std::u16string_view::npos) share_end = path.size();
  parts.root = std::u16string(kLongUncPrefix) + std::u16string(path.substr(2, server_end - 2)) + u'\\' +
               std::u16string(path.substr(server_end + 1, share_end - server_end - 1));
  parts.drive = false;
  parts.rest = path.substr(share_end < path.size() ? share_end + 1 : share_end);
  return true;
}

// The current directory in its usual form, the long prefix taken off.
std::u16string usual_form(std::u16string_view directory) {
  if (directory.starts_with(kLongUncPrefix)) return u"\\\\" + std::u16string(directory.substr(kLongUncPrefix.size()));
  if (directory.starts_with(kLongPrefix)) return std::u16string(directory.substr(kLongPrefix.size()));
  return std::u16string(directory);
}

// Adds the names of `text` to `names`: "." is dropped, ".." takes the last name
// off (none beyond the root), a name loses a single trailing dot, and the last
// one, unless `text` ends in a separator, every trailing dot and blank.
void append_names(std::u16string_view text, std::vector<std::u16string>& names) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::u16string_view name = text.substr(at, end - at);
    bool last = end == text.size();
    at = end + 1;
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (last) {
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    } else if (name.back() == u'.' && (name.size() < 2 || name[name.size() - 2] != u'.')) {
      name.remove_suffix(1);
    }
    if (!name.empty()) names.emplace_back(name);
  }
}

}  // namespace

std::u16string long_path(std::u16string_view path, std::u16string_view current_directory) {
  const std::u16string as_given(path);
  if (path.empty() || is_device_form(path) || is_device_name(path)) return as_given;

  full_path_parts parts;
  std::vector<std::u16string> names;
  if (!split_full_path(path, parts)) {
    // Relative to the current directory: to it, to its root, or on its drive.
    const std::u16string directory = usual_form(current_directory);
    if (!split_full_path(directory, parts)) return as_given;
    std::u16string_view directory_rest = parts.rest;
    if (has_drive(path)) {
      if (!parts.drive || ascii_upper(path[0]) != ascii_upper(directory[0])) return as_given;
      append_names(directory_rest, names);
      parts.rest = path.substr(2);
    } else if (is_separator(path[0])) {
      if (path.size() >= 2 && is_separator(path[1])) return as_given;  // "\\server" without a share
      parts.rest = path.substr(1);
    } else {
      append_names(directory_rest, names);
      parts.rest = path;
    }
  }
  append_names(parts.rest, names);

  std::u16string result = parts.root;
  for (const std::u16string& name : names) result += u'\\' + name;
  bool ends_in_separator = is_separator(path.back());
  if (names.empty() ? parts.drive || ends_in_separator : ends_in_separator) result += u'\\';
  return result;
}

}  // namespace idscout
