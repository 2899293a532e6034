/*
 * Defines the libpq functions that the server reader calls, each passing its call on to a shared
 * library opened at run time. One macro list is expanded three times: into a table of function
 * pointers, into the lookups that fill it, and into the forwarding functions. The first use opens
 * the library, and the outcome, success or failure, is the one state all threads share. A
 * forwarder reaches the table through loaded(), which aborts the program if that opening failed,
 * so load_client_library has to succeed first.
 */
#include "server/postgresql/client_library.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

// The functions of the client library that the server reader calls, each as
// (return type, name, parameters, arguments). The library is not linked: the
// program defines each of them as a call of the same function of the library
// loaded (load_client_library), so that its callers are written as for a
// linked library and the compiler checks every definition against the
// library's own header.
#define IDSCOUT_CLIENT_FUNCTIONS(X)                                                                           \
  X(int, PQcancel, (PGcancel * cancel, char* buffer, int size), (cancel, buffer, size))                      \
  X(void, PQclear, (PGresult * result), (result))                                                             \
  X(PostgresPollingStatusType, PQconnectPoll, (PGconn * connection), (connection))                           \
  X(PGconn*, PQconnectStartParams, (const char* const* keywords, const char* const* values, int expand),     \
    (keywords, values, expand))                                                                               \
  X(PQconninfoOption*, PQconninfo, (PGconn * connection), (connection))                                      \
  X(void, PQconninfoFree, (PQconninfoOption * options), (options))                                           \
  X(PQconninfoOption*, PQconninfoParse, (const char* address, char** message), (address, message))          \
  X(int, PQconsumeInput, (PGconn * connection), (connection))                                                \
  X(char*, PQerrorMessage, (const PGconn* connection), (connection))                                         \
  X(int, PQfformat, (const PGresult* result, int field), (result, field))                                    \
  X(void, PQfinish, (PGconn * connection), (connection))                                                     \
  X(void, PQfreeCancel, (PGcancel * cancel), (cancel))                                                       \
  X(void, PQfreemem, (void* memory), (memory))                                                               \
  X(Oid, PQftype, (const PGresult* result, int field), (result, field))                                      \
  X(PGcancel*, PQgetCancel, (PGconn * connection), (connection))                                             \
  X(PGresult*, PQgetResult, (PGconn * connection), (connection))                                             \
  X(int, PQgetisnull, (const PGresult* result, int row, int field), (result, row, field))                    \
  X(int, PQgetlength, (const PGresult* result, int row, int field), (result, row, field))                    \
  X(char*, PQgetvalue, (const PGresult* result, int row, int field), (result, row, field))                   \
  X(int, PQisBusy, (PGconn * connection), (connection))                                                      \
  X(int, PQnfields, (const PGresult* result), (result))                                                      \
  X(int, PQntuples, (const PGresult* result), (result))                                                      \
  X(char*, PQresultErrorField, (const PGresult* result, int code), (result, code))                           \
  X(char*, PQresultErrorMessage, (const PGresult* result), (result))                                         \
  X(ExecStatusType, PQresultStatus, (const PGresult* result), (result))                                      \
  X(int, PQsendQueryParams,                                                                                   \
    (PGconn * connection, const char* command, int count, const Oid* types, const char* const* values,       \
     const int* lengths, const int* formats, int result_format),                                              \
    (connection, command, count, types, values, lengths, formats, result_format))                            \
  X(PGVerbosity, PQsetErrorVerbosity, (PGconn * connection, PGVerbosity verbosity), (connection, verbosity)) \
  X(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * connection, PQnoticeProcessor processor, void* data), \
    (connection, processor, data))                                                                            \
  X(int, PQsetSingleRowMode, (PGconn * connection), (connection))                                            \
  X(int, PQsocket, (const PGconn* connection), (connection))                                                 \
  X(ConnStatusType, PQstatus, (const PGconn* connection), (connection))

namespace idscout {

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be private to this file.
const char* const kClientLibraryFile = "libpq.so.5";

// One pointer per list entry, typed from libpq's own declaration. The :: is needed because each
// member has the same name as the global function it points to.
struct client_library::functions {
#define IDSCOUT_CLIENT_POINTER(type, name, parameters, arguments) decltype(&::name) name = nullptr;
  IDSCOUT_CLIENT_FUNCTIONS(IDSCOUT_CLIENT_POINTER)
#undef IDSCOUT_CLIENT_POINTER
};

client_library::client_library(void* handle, std::unique_ptr<functions> calls)
    : handle_(handle), calls_(std::move(calls)) {}

// Pointers taken from calls() must not be used after this, since closing the handle may unmap the
// code they point to.
client_library::~client_library() { dlclose(handle_); }

result<std::unique_ptr<client_library>> open_client_library(const std::string& file) {
  const std::u16string named = u"клиентскую библиотеку PostgreSQL " + utf8_to_utf16(file);
  // RTLD_NOW resolves the library's own symbols here, so an unresolved one fails the load with a
  // reason instead of stopping the program at some later call. RTLD_LOCAL keeps its names out of
  // the lookups of libraries loaded afterwards.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message once read and may return null, so it is called once and the
    // pointer tested before use.
    const char* reason = dlerror();
    return failure(u"не удалось загрузить " + named + u": " + utf8_to_utf16(reason != nullptr ? reason : "?"));
  }
  auto calls = std::make_unique<client_library::functions>();
  const char* missing = nullptr;
// For PQclear this stores dlsym(handle, "PQclear") in calls->PQclear. The first null ends the
// search, as later entries see missing set: a library without PQfinish and PQsocket is reported as
// lacking PQfinish, which comes first in the list.
#define IDSCOUT_CLIENT_LOOKUP(type, name, parameters, arguments)                       \
  if (missing == nullptr) {                                                            \
    calls->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));           \
    if (calls->name == nullptr) missing = #name;                                       \
  }
  IDSCOUT_CLIENT_FUNCTIONS(IDSCOUT_CLIENT_LOOKUP)
#undef IDSCOUT_CLIENT_LOOKUP
  if (missing != nullptr) {
    // No client_library owns the handle yet, so it is closed by hand. The name in missing is a
    // literal of this program and stays readable afterwards.
    dlclose(handle);
    return failure(u"не удалось загрузить " + named + u": в ней нет функции " + utf8_to_utf16(missing));
  }
  // The constructor is private and open to this friend only, which rules out std::make_unique.
  return std::unique_ptr<client_library>(new client_library(handle, std::move(calls)));
}

namespace {

// The process's client library, loaded at the first call and kept to the
// process's end (never unloaded while a thread may still call it).
const result<std::unique_ptr<client_library>>& process_library() {
  // Initialisation of a local static runs once even when several threads arrive together; the
  // others wait for it. The object is held by a plain pointer, so no destructor closes the library
  // at exit.
  static const auto* const library =
      new result<std::unique_ptr<client_library>>(open_client_library(kClientLibraryFile));
  return *library;
}

// The loaded library's functions. Only after load_client_library succeeded:
// a call before is a fault of the program, which stops it.
const client_library::functions& loaded() {
  // This opens the library itself if nothing has yet, so the abort below is reached only when the
  // opening failed.
  const result<std::unique_ptr<client_library>>& library = process_library();
  if (!library) {
    std::fputs("idscout: the PostgreSQL client library was called without being loaded\n", stderr);
    std::abort();
  }
  return library.value()->calls();
}

}  // namespace

outcome load_client_library() {
  const result<std::unique_ptr<client_library>>& library = process_library();
  if (!library) return library.error();
  return succeeded();
}

}  // namespace idscout

#define IDSCOUT_CLIENT_FORWARD(type, name, parameters, arguments) \
  extern "C" type name parameters { return idscout::loaded().name arguments; }
// A libpq function newly called by the server reader needs an entry in the list, or the program
// has no definition of it to link.
IDSCOUT_CLIENT_FUNCTIONS(IDSCOUT_CLIENT_FORWARD)
#undef IDSCOUT_CLIENT_FORWARD
