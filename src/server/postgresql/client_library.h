#pragma once

#include <memory>
#include <string>

#include "platform/failure.h"

namespace idscout {

// Makes the functions of the PostgreSQL client library that the server
// reader calls callable. Linux programs load the library (kClientLibraryFile)
// the first time this is asked, once in the process and from any thread, so
// that a program that reads no server never maps it or the libraries it
// needs; Windows programs have it linked in and always succeed. A failure
// names the library that could not be loaded or the function it lacks, and
// is given again at every later call. The server reader calls the library
// only after a success.
outcome load_client_library();

#ifndef _WIN32
// The file the client library is loaded from, as the system's loader looks
// it up (its soname).
extern const char* const kClientLibraryFile;

// A client library loaded from one file, with every function the server
// reader calls looked up in it; unloaded when destroyed.
class client_library {
 public:
  struct functions;

  ~client_library();
  client_library(const client_library&) = delete;
  client_library& operator=(const client_library&) = delete;

  // The library's functions.
  const functions& calls() const { return *calls_; }

 private:
  friend result<std::unique_ptr<client_library>> open_client_library(const std::string& file);
  client_library(void* handle, std::unique_ptr<functions> calls);

  void* handle_;
  std::unique_ptr<functions> calls_;
};

// Loads the client library from `file` (a soname or a path) and looks up
// its functions: what load_client_library does once for kClientLibraryFile.
// The failure reads "не удалось загрузить клиентскую библиотеку PostgreSQL
// <file>: <the loader's reason>" or names the first function missing.
result<std::unique_ptr<client_library>> open_client_library(const std::string& file);
#endif

}  // namespace idscout
