// A model of a file share for benchmarks: a read-only FUSE passthrough of a
// folder that answers every request after a round trip and carries the bytes
// of reads at a given bandwidth, one transfer after another on one wire,
// while serving many requests at once, as a LAN file server does. The kernel
// keeps its page cache and read-ahead in front of it, as a network client
// does; each mount starts with an empty cache. It counts the read requests
// and the bytes they carried and writes them to a file when it is unmounted.
// Runs as root (or through fusermount3).
// Usage: share_model SOURCE MOUNTPOINT --latency-us=500 --bandwidth-mbs=110 --stats=FILE [FUSE options]
#define FUSE_USE_VERSION 314
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

struct settings {
  char* source = nullptr;
  char* stats = nullptr;
  long latency_us = 500;
  long bandwidth_mbs = 110;
};

settings options;
std::string source_root;
std::atomic<uint64_t> read_requests{0};
std::atomic<uint64_t> read_bytes{0};
std::atomic<uint64_t> other_requests{0};
std::mutex wire_lock;
clock_type::time_point wire_free;  // when the wire has carried everything asked so far

// Waits as the share would before answering a request that carries `bytes`:
// the round trip, then the bytes in their turn on the wire.
void answer_after(size_t bytes) {
  const auto now = clock_type::now();
  const auto latency = std::chrono::microseconds(options.latency_us);
  const auto transfer = std::chrono::nanoseconds(
      options.bandwidth_mbs > 0 ? static_cast<int64_t>(bytes * 1000.0 / static_cast<double>(options.bandwidth_mbs)) : 0);
  clock_type::time_point done;
  {
    std::lock_guard guard(wire_lock);
    const auto start = std::max(now + latency, wire_free);
    wire_free = start + transfer;
    done = wire_free;
  }
  std::this_thread::sleep_until(done);
}

std::string real(const char* path) { return source_root + path; }

int model_getattr(const char* path, struct stat* info, fuse_file_info*) {
  ++other_requests;
  answer_after(0);
  return ::lstat(real(path).c_str(), info) == 0 ? 0 : -errno;
}

int model_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  ++other_requests;
  answer_after(0);
  DIR* dir = ::opendir(real(path).c_str());
  if (dir == nullptr) return -errno;
  while (dirent* entry = ::readdir(dir)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(dir);
  return 0;
}

int model_open(const char* path, fuse_file_info* info) {
  ++other_requests;
  answer_after(0);
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = ::open(real(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  info->fh = static_cast<uint64_t>(fd);
  info->keep_cache = 0;
  return 0;
}

int model_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  const ssize_t got = ::pread(static_cast<int>(info->fh), buffer, size, offset);
  if (got < 0) return -errno;
  ++read_requests;
  read_bytes += static_cast<uint64_t>(got);
  answer_after(static_cast<size_t>(got));
  return static_cast<int>(got);
}

int model_release(const char*, fuse_file_info* info) {
  ::close(static_cast<int>(info->fh));
  return 0;
}

int model_statfs(const char*, struct statvfs* info) {
  return ::statvfs(source_root.c_str(), info) == 0 ? 0 : -errno;
}

void* model_init(fuse_conn_info* connection, fuse_config* config) {
  // A client keeps many requests in flight to a file server.
  connection->max_background = 64;
  connection->congestion_threshold = 48;
  config->kernel_cache = 0;
  config->use_ino = 1;
  return nullptr;
}

void model_destroy(void*) {
  if (options.stats == nullptr) return;
  if (FILE* out = std::fopen(options.stats, "w")) {
    std::fprintf(out, "read_requests %llu\nread_bytes %llu\nother_requests %llu\n",
                 static_cast<unsigned long long>(read_requests.load()),
                 static_cast<unsigned long long>(read_bytes.load()),
                 static_cast<unsigned long long>(other_requests.load()));
    std::fclose(out);
  }
}

#define MODEL_OPTION(text, field) {text, offsetof(settings, field), 1}
const fuse_opt kOptions[] = {
    MODEL_OPTION("--latency-us=%ld", latency_us),
    MODEL_OPTION("--bandwidth-mbs=%ld", bandwidth_mbs),
    MODEL_OPTION("--stats=%s", stats),
    FUSE_OPT_END,
};

int take_source(void*, const char* argument, int key, fuse_args*) {
  if (key == FUSE_OPT_KEY_NONOPT && options.source == nullptr) {
    options.source = ::realpath(argument, nullptr);
    return 0;  // taken: the mount point stays for FUSE
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &options, kOptions, take_source) != 0 || options.source == nullptr) {
    std::fprintf(stderr, "usage: share_model SOURCE MOUNTPOINT [--latency-us=N] [--bandwidth-mbs=N] [--stats=FILE]\n");
    return 2;
  }
  source_root = options.source;
  fuse_operations operations{};
  operations.getattr = model_getattr;
  operations.readdir = model_readdir;
  operations.open = model_open;
  operations.read = model_read;
  operations.release = model_release;
  operations.statfs = model_statfs;
  operations.init = model_init;
  operations.destroy = model_destroy;
  const int result = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return result;
}
