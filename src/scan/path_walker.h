#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/scan_record.h"
#include "server/store_driver.h"

namespace idscout::scan {

// One thing a run reports on, in output order: a file to identify, or a
// record already made without reading a file (a list entry that is no file
// base, a folder that cannot be read, a path that cannot be used).
struct scan_item {
  std::optional<scan_record> ready;  // set: the record as it is
  // Otherwise the file to identify, the reader to use, the list section it
  // comes from, and reports that come before the reader's own.
  std::u16string path;
  input_kind kind = input_kind::database;
  std::optional<std::u16string> list_entry;
  std::vector<report> notes;
  uint64_t size = 0;  // bytes, as the walk saw them; 0 when unknown
  // A server infobase: where to connect (`path` is then the address without
  // password), and whether it was met in a server's list of databases, where
  // a database that is no infobase gets no record.
  std::optional<server_target> server;
  bool listed = false;
};

// Identifies the item's file for reading only and makes its record; never
// throws. Safe to call on several threads at once.
scan_record identify_item(scan_item item, inventory_reading inventory = inventory_reading::read);

// Walks the paths of a run and yields its items one at a time, in the order of
// the paths and, inside a folder, of the entries sorted by path. A folder is
// walked recursively; only regular files of a kind the readers know (*.1cd,
// *.cf, *.cfe, *.epf, *.erf, *.dt, any case) are taken from it, links to
// folders are not followed. What cannot be examined yields a failed record
// with the system's reason and the walk goes on: a folder that cannot be
// read, and an entry of a wanted name whose type or target the system does
// not tell (a folder listed but not searchable, a path too long, a dangling
// or looping link). Names are taken by their bytes (native_name.h). A path
// naming a list of bases (*.v8i) yields one item per base; a base on a
// server is never connected to. An argument that names no file or folder and
// is written as a server address (a driver of store_drivers() takes it)
// yields the infobase it
// names, or, naming no database, one item per database of the server's list.
// A file named 1CV8Clst.lst (any case) is read as a cluster registry, one
// item per registered infobase: given as an argument, its infobases in a
// DBMS that a driver reads (driver_for_registry_dbms) are connected to and
// identified; met in a folder, each gets a
// skipped record saying how to read it, and no connection is made because
// of a file the walk met. Memory is held only for the folders being walked,
// never for the whole tree.
class path_walker {
 public:
  // Server addresses and registry entries are read by the first of
  // `drivers` that takes them; the drivers outlive the walker.
  explicit path_walker(std::vector<std::u16string> paths,
                       std::span<const store_driver* const> drivers = store_drivers());
  ~path_walker();
  path_walker(const path_walker&) = delete;
  path_walker& operator=(const path_walker&) = delete;

  // The next item; empty when the walk is over.
  std::optional<scan_item> next();
  // Called before the walk connects to a server to list its databases.
  void set_before_listing(std::function<void()> hook) { before_listing_ = std::move(hook); }

 private:
  struct folder;
  // Where a cluster registry comes from, which decides whether its servers are connected to.
  enum class registry_origin { argument, walk };
  void take_path(const std::u16string& path);
  void open_folder(const std::filesystem::path& path);
  void take_list(const std::u16string& path);
  void take_server(const std::u16string& address, const store_driver& driver);
  void take_registry(const std::u16string& path, registry_origin origin);
  // The bytes of a list the walk reads itself; empty after queueing a failed record.
  std::optional<std::vector<uint8_t>> read_small_file(const std::u16string& path);
  // Queues what an entry of a walked folder gives: a folder to walk, a file
  // to identify, a registry's records, a failed record, or nothing.
  void take_entry(const std::filesystem::directory_entry& entry);

  std::vector<std::u16string> paths_;
  std::vector<const store_driver*> drivers_;
  size_t next_path_ = 0;
  std::vector<std::unique_ptr<folder>> folders_;  // the folders being walked, innermost last
  std::vector<scan_item> queued_;                 // items ready to give, in reverse order
  std::function<void()> before_listing_;
};

// The reader of a path by its extension: *.1cd a database, *.cf a
// configuration file, *.cfe a configuration extension, *.epf an external data
// processor, *.erf an external report, *.dt an infobase dump, any letter
// case; empty for any other path.
std::optional<input_kind> kind_by_extension(std::u16string_view path);

// True when the path's extension is .v8i in any letter case.
bool is_base_list(std::u16string_view path);

// The largest list of bases read; a bigger file is reported, not read.
constexpr uint64_t kMaxBaseListBytes = 16 << 20;

}  // namespace idscout::scan
