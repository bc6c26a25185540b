#include "platform.hpp"

#ifdef __wasi__
#include <errno.h>
#include <wasi/api.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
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
  long best = -1;
  const char* best_rest = nullptr;
  for (const Preopen& open : *preopens()) {
    const char* rest = nullptr;
    bool open_absolute = open.length > 0 && open.name[0] == '/';
    if (strcmp(open.name, "/") == 0) {
      if (absolute) rest = path;
    } else if (strcmp(open.name, ".") == 0 || open.length == 0) {
      if (!absolute) rest = path;
    } else if (open_absolute == absolute && path_length >= open.length &&
               memcmp(path, open.name, open.length) == 0 &&
               (path[open.length] == '\0' || path[open.length] == '/')) {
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
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  (void)__wasi_random_get(reinterpret_cast<uint8_t*>(&seed), sizeof seed);
  return seed;
}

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
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed ^= static_cast<uint64_t>(getpid()) * 0xBF58476D1CE4E5B9ull;
  }
  return seed;
}

#endif

const char* error_text(int error) { return strerror(error); }

void write_stderr(const char* text, size_t n) {
  int ignored = 0;
  (void)write_all(2, text, n, &ignored);
}

void write_stderr(const char* text) { write_stderr(text, strlen(text)); }

}  // namespace tzr::validator::platform
