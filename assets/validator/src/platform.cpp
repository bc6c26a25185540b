/*
 * Gives the validator its files, random seed, large tables, error output and, natively, threads,
 * in two builds chosen by __wasi__. Under WASI a path is first matched to a directory the runtime
 * granted and then opened relative to it; natively the POSIX calls are made directly. Failures of
 * opening, reading and writing come back through *error, while running out of memory ends the
 * program. Memory from allocate_zeroed has to go back through release with the same size, because
 * the size decides which allocator it came from.
 */
#include "platform.hpp"

#ifdef __wasi__
#include <errno.h>
#include <wasi/api.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tzr::validator::platform {

#ifdef __wasi__

namespace {

// The directories the runtime granted, with their names as the runtime gave
// them. Paths are resolved against the one whose name is the longest prefix.
struct Preopen {
  __wasi_fd_t fd;
  char* name;
  size_t length;
};

// Asks the runtime on the first call and keeps the list for the life of the process, so the names
// that resolve compares against stay valid.
Vec<Preopen>* preopens() {
  static Vec<Preopen>* found = nullptr;
  if (found != nullptr) return found;
  found = new (checked_realloc(nullptr, sizeof(Vec<Preopen>))) Vec<Preopen>();
  // Preopened directories are numbered from 3 without gaps.
  for (__wasi_fd_t fd = 3;; ++fd) {
    __wasi_prestat_t stat;
    if (__wasi_fd_prestat_get(fd, &stat) != __WASI_ERRNO_SUCCESS) break;
    if (stat.tag != __WASI_PREOPENTYPE_DIR) continue;
    size_t length = stat.u.dir.pr_name_len;
    // One byte more than the reported length, because the runtime gives the name without a
    // terminator and resolve uses strcmp on it.
    char* name = static_cast<char*>(checked_realloc(nullptr, length + 1));
    if (__wasi_fd_prestat_dir_name(fd, reinterpret_cast<uint8_t*>(name), length) != __WASI_ERRNO_SUCCESS) {
      free(name);
      continue;
    }
    name[length] = '\0';
    // "dir/" and "dir" name the same directory; "/" stays as it is.
    while (length > 1 && name[length - 1] == '/') name[--length] = '\0';
    found->push(Preopen{fd, name, length});
  }
  return found;
}

// Finds the granted directory for a path and the path relative to it.
bool resolve(const char* path, __wasi_fd_t* dir, const char** relative) {
  size_t path_length = strlen(path);
  bool absolute = path_length > 0 && path[0] == '/';
  // Starts below zero so that a directory with an empty name, of length 0, can still be chosen.
  long best = -1;
  const char* best_rest = nullptr;
  for (const Preopen& open : *preopens()) {
    const char* rest = nullptr;
    bool open_absolute = open.length > 0 && open.name[0] == '/';
    // The root needs its own case: for "/a" the general test below would look for a '/' at
    // path[1], find 'a' and refuse.
    if (strcmp(open.name, "/") == 0) {
      if (absolute) rest = path;
    } else if (strcmp(open.name, ".") == 0 || open.length == 0) {
      // The current directory takes a relative path whole, as there is no prefix to cut off.
      if (!absolute) rest = path;
    } else if (open_absolute == absolute && path_length >= open.length &&
               memcmp(path, open.name, open.length) == 0 &&
               (path[open.length] == '\0' || path[open.length] == '/')) {
      // The match has to stop at a name boundary: "data" takes "data/x.csv" but not
      // "database.csv".
      rest = path + open.length;
    }
    if (rest != nullptr && static_cast<long>(open.length) > best) {
      best = static_cast<long>(open.length);
      best_rest = rest;
      *dir = open.fd;
    }
  }
  if (best < 0) return false;
  while (*best_rest == '/') ++best_rest;
  // Leading "./" and repeated slashes go, since the path must be relative to the descriptor: with
  // "/data" granted, "/data/.//x.csv" leaves "/.//x.csv" and then "x.csv". When nothing is left,
  // the directory itself is meant, written ".".
  while (best_rest[0] == '.' && best_rest[1] == '/') {
    best_rest += 2;
    while (*best_rest == '/') ++best_rest;
  }
  *relative = *best_rest == '\0' ? "." : best_rest;
  return true;
}

int open_path(const char* path, __wasi_oflags_t oflags, __wasi_rights_t rights, int* error) {
  __wasi_fd_t dir;
  const char* relative;
  if (!resolve(path, &dir, &relative)) {
    *error = ENOTCAPABLE;
    return -1;
  }
  __wasi_fd_t fd;
  // Only the rights the caller names are requested, and none to be inherited through the
  // descriptor.
  __wasi_errno_t status =
      __wasi_path_open(dir, __WASI_LOOKUPFLAGS_SYMLINK_FOLLOW, relative, oflags, rights, 0, 0, &fd);
  if (status != __WASI_ERRNO_SUCCESS) {
    *error = status;
    return -1;
  }
  return static_cast<int>(fd);
}

}  // namespace

int open_for_reading(const char* path, int* error) {
  return open_path(path, 0, __WASI_RIGHTS_FD_READ, error);
}

int open_for_writing(const char* path, int* error) {
  return open_path(path, __WASI_OFLAGS_CREAT | __WASI_OFLAGS_TRUNC, __WASI_RIGHTS_FD_WRITE, error);
}

long read_some(int fd, void* buffer, size_t n, int* error) {
  __wasi_iovec_t vec{static_cast<uint8_t*>(buffer), n};
  __wasi_size_t got = 0;
  __wasi_errno_t status = __wasi_fd_read(static_cast<__wasi_fd_t>(fd), &vec, 1, &got);
  if (status != __WASI_ERRNO_SUCCESS) {
    *error = status;
    return -1;
  }
  return static_cast<long>(got);
}

// A write may take fewer bytes than offered, so the loop goes on from where the last one stopped.
// On failure part of the bytes may already be written.
bool write_all(int fd, const void* bytes, size_t n, int* error) {
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    __wasi_ciovec_t vec{at, n};
    __wasi_size_t wrote = 0;
    __wasi_errno_t status = __wasi_fd_write(static_cast<__wasi_fd_t>(fd), &vec, 1, &wrote);
    if (status != __WASI_ERRNO_SUCCESS) {
      *error = status;
      return false;
    }
    at += wrote;
    n -= wrote;
  }
  return true;
}

void close_file(int fd) { (void)__wasi_fd_close(static_cast<__wasi_fd_t>(fd)); }

uint64_t random_seed() {
  // Set beforehand, because the result of the call below is ignored.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  (void)__wasi_random_get(reinterpret_cast<uint8_t*>(&seed), sizeof seed);
  return seed;
}

void* allocate_zeroed(size_t bytes) {
  // calloc may answer a request for 0 bytes with null, which would be taken for running out of
  // memory, so at least one byte is requested.
  void* memory = calloc(bytes == 0 ? 1 : bytes, 1);
  if (memory == nullptr) out_of_memory();
  return memory;
}

// The size is of no use here because the memory came from calloc; the native build needs it.
void release(void* memory, size_t) { free(memory); }

MappedFile::~MappedFile() {}

bool MappedFile::map(int) { return false; }

void MappedFile::prefault(size_t, size_t) const {}

#else

int open_for_reading(const char* path, int* error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) *error = errno;
  return fd;
}

int open_for_writing(const char* path, int* error) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) *error = errno;
  return fd;
}

long read_some(int fd, void* buffer, size_t n, int* error) {
  for (;;) {
    ssize_t got = read(fd, buffer, n);
    if (got >= 0) return static_cast<long>(got);
    // A signal that arrives before any data is read is no error: the read is simply made again.
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

bool write_all(int fd, const void* bytes, size_t n, int* error) {
  const char* at = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t wrote = write(fd, at, n);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    at += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return true;
}

void close_file(int fd) { close(fd); }

uint64_t random_seed() {
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  // GRND_NONBLOCK makes the call fail rather than wait when the system's random source is not
  // ready early after boot. The process id then at least varies the constant between processes.
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed ^= static_cast<uint64_t>(getpid()) * 0xBF58476D1CE4E5B9ull;
  }
  return seed;
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Whether the system gives huge pages to memory that asks for them: not
// when /sys/kernel/mm/transparent_hugepage/enabled says "[never]". Found
// once; threads that race to find it find the same.
bool huge_pages_offered() {
  // -1 means not yet known, 0 no and 1 yes. Relaxed atomics are enough, since no other data is
  // published along with this number.
  static int offered = -1;
  int known = __atomic_load_n(&offered, __ATOMIC_RELAXED);
  if (known >= 0) return known == 1;
  int answer = 0;
  int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[128];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got > 0) {
      text[got] = '\0';
      // The brackets mark the setting in force: "always [madvise] never" gives 1. A file that
      // cannot be opened or read leaves the answer at 0.
      answer = strstr(text, "[never]") == nullptr ? 1 : 0;
    }
  }
  __atomic_store_n(&offered, answer, __ATOMIC_RELAXED);
  return answer == 1;
}

}  // namespace

void* allocate_zeroed(size_t bytes) {
  // The same threshold stands in release and the two must change together, or free would be given
  // mapped memory.
  if (bytes < kHugePage) {
    void* memory = calloc(bytes == 0 ? 1 : bytes, 1);
    if (memory == nullptr) out_of_memory();
    return memory;
  }
  // Huge pages need 2 MB alignment: map 2 MB more and trim.
  size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // For 3 MB, size is 4 MB and 6 MB are mapped. If the mapping starts 1 MB past a 2 MB boundary,
  // the first 1 MB is cut off and tail comes to 1 MB, leaving 4 aligned megabytes. Anonymous pages
  // arrive zero-filled, so nothing has to be cleared.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) out_of_memory();
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  size_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* memory = reinterpret_cast<void*>(aligned);
  if (huge_pages_offered()) {
    (void)madvise(memory, size, MADV_HUGEPAGE);
  } else {
    // Page by page, a table read at random takes a fault per page, and
    // faults from several threads at once cost far more than mapping the
    // pages now in one go.
#ifdef MADV_POPULATE_WRITE
    (void)madvise(memory, size, MADV_POPULATE_WRITE);
#endif
  }
  return memory;
}

void release(void* memory, size_t bytes) {
  if (bytes < kHugePage) {
    free(memory);
  } else {
    // Rounds as allocate_zeroed did, so that the whole mapping goes: 3 MB asked for is 4 MB
    // mapped.
    munmap(memory, (bytes + kHugePage - 1) & ~(kHugePage - 1));
  }
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::map(int fd) {
  struct stat info;
  // Pipes have no size to map, and mmap refuses a length of 0. The members are set only on
  // success, so after a failure the destructor has nothing to unmap.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  size_t size = static_cast<size_t>(info.st_size);
  void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return false;
  data_ = static_cast<const char*>(at);
  size_ = size;
  return true;
}

void MappedFile::prefault(size_t from, size_t to) const {
#ifdef MADV_POPULATE_READ
  const size_t page = 4096;
  // madvise wants a start on a page boundary, so 5000 becomes 4096. The end is cut to the file,
  // which also makes this return early when nothing is mapped.
  from &= ~(page - 1);
  if (to > size_) to = size_;
  if (from >= to) return;
  (void)madvise(const_cast<char*>(data_) + from, to - from, MADV_POPULATE_READ);
#else
  (void)from;
  (void)to;
#endif
}

unsigned processor_count() {
  // The affinity mask comes first because a process may be confined to fewer processors than are
  // online. The online count serves when the mask cannot be read.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

Condition::Condition() { pthread_cond_init(&condition_, nullptr); }
Condition::~Condition() { pthread_cond_destroy(&condition_); }

namespace {

// pthread_create hands over a single pointer, so the function and its argument travel together in
// this block. It is on the heap because start_thread may return before the new thread has read it.
struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};

void* thread_main(void* start) {
  ThreadStart job = *static_cast<ThreadStart*>(start);
  // The new thread owns the block and frees it once copied, before the job runs, however long that
  // takes.
  free(start);
  job.fn(job.arg);
  return nullptr;
}

}  // namespace

bool start_thread(void (*fn)(void*), void* arg, pthread_t* thread) {
  ThreadStart* start = static_cast<ThreadStart*>(checked_realloc(nullptr, sizeof(ThreadStart)));
  *start = ThreadStart{fn, arg};
  if (pthread_create(thread, nullptr, thread_main, start) != 0) {
    // No thread was started to free the block, so it is freed here.
    free(start);
    return false;
  }
  return true;
}

void join_thread(pthread_t thread) { pthread_join(thread, nullptr); }

#endif

const char* error_text(int error) { return strerror(error); }

void write_stderr(const char* text, size_t n) {
  // A failure to write to standard error is dropped, as there is nowhere left to report it.
  int ignored = 0;
  (void)write_all(2, text, n, &ignored);
}

void write_stderr(const char* text) { write_stderr(text, strlen(text)); }

}  // namespace tzr::validator::platform
