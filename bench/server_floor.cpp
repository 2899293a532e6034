// The floor of identifying a server's infobases: the least work that telling
// their configurations cannot avoid, done with libpq and zlib alone, as the
// measure bench/server_benchmark.sh compares idscout-scan with. It trusts its
// input (infobases of known shape, the main metadata record's name given):
//
//   server_floor ADDRESS JOBS METADATA-NAME
//
// It lists the server's databases that allow connections (in postgres) and, on
// JOBS threads, connects to each, asks for "version", "root" and the metadata
// record in one statement with binary rows, and inflates the three; a database
// without the table is passed over. It prints one line:
//   infobases=N statements=N inflated=N
#include <libpq-fe.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

size_t inflated_size(const char* data, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) std::abort();
  std::vector<unsigned char> out(1 << 20);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  size_t total = 0;
  int code = Z_OK;
  while (code == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    code = inflate(&z, Z_NO_FLUSH);
    total += out.size() - z.avail_out;
  }
  inflateEnd(&z);
  return total;
}

PGconn* connect(const std::string& address, const std::string& database) {
  const char* keywords[] = {"dbname", "dbname", nullptr};
  const char* values[] = {address.c_str(), database.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (PQstatus(connection) != CONNECTION_OK) {
    std::fprintf(stderr, "server_floor: %s", PQerrorMessage(connection));
    std::exit(1);
  }
  return connection;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: server_floor ADDRESS JOBS METADATA-NAME\n");
    return 2;
  }
  const std::string address = argv[1];
  const int jobs = std::atoi(argv[2]);
  const std::string metadata = argv[3];
  std::vector<std::string> databases;
  {
    PGconn* connection = connect(address, "postgres");
    PGresult* result =
        PQexecParams(connection, "SELECT datname::text FROM pg_database WHERE datallowconn ORDER BY datname", 0,
                     nullptr, nullptr, nullptr, nullptr, 1);
    for (int row = 0; row < PQntuples(result); ++row) {
      databases.emplace_back(PQgetvalue(result, row, 0), static_cast<size_t>(PQgetlength(result, row, 0)));
    }
    PQclear(result);
    PQfinish(connection);
  }
  std::atomic<size_t> next{0};
  std::atomic<size_t> infobases{0};
  std::atomic<size_t> statements{1};
  std::atomic<size_t> inflated{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < databases.size(); i = next++) {
        PGconn* connection = connect(address, databases[i]);
        const char* names[] = {"version", "root", metadata.c_str()};
        ++statements;
        PGresult* result = PQexecParams(connection,
                                        "SELECT binarydata FROM config WHERE filename IN ($1, $2, $3)", 3,
                                        nullptr, names, nullptr, nullptr, 1);
        if (PQresultStatus(result) == PGRES_TUPLES_OK) {
          ++infobases;
          for (int row = 0; row < PQntuples(result); ++row) {
            inflated += inflated_size(PQgetvalue(result, row, 0), static_cast<size_t>(PQgetlength(result, row, 0)));
          }
        }
        PQclear(result);
        PQfinish(connection);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("infobases=%zu statements=%zu inflated=%zu\n", infobases.load(), statements.load(), inflated.load());
  return 0;
}
