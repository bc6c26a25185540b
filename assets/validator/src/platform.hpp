// The operating-system services the validator uses: files, standard error,
// random bytes and the command line. Natively these are POSIX calls; as a
// WASI command they are the wasi_snapshot_preview1 functions called directly,
// so that the module imports exactly the functions its interface names.
#pragma once

#include "common.hpp"

#ifndef __wasi__
#include <pthread.h>
#endif

namespace tzr::validator::platform {

// Opens a file; returns a descriptor, or -1 with *error set.
int open_for_reading(const char* path, int* error);
int open_for_writing(const char* path, int* error);
// Reads up to n bytes; returns the count (0 at the end), or -1 with *error set.
long read_some(int fd, void* buffer, size_t n, int* error);
bool write_all(int fd, const void* bytes, size_t n, int* error);
void close_file(int fd);
const char* error_text(int error);

void write_stderr(const char* text, size_t n);
void write_stderr(const char* text);

// Random bits for seeding hash tables, so that crafted data cannot force
// collisions. They never influence the results.
uint64_t random_seed();

// Zero-filled memory for large tables. Natively, tables of megabytes are
// mapped directly: in huge pages where the system offers them, otherwise
// with all their pages mapped at once. Tables read at random would
// otherwise take a page fault per page, from several threads at a time.
// Ends the program when there is no memory. `release` takes the same size.
void* allocate_zeroed(size_t bytes);
void release(void* memory, size_t bytes);

// A read-only view of a whole regular file. Natively a file is mapped into
// memory; where that is not possible (pipes, empty files, the WASI build)
// map() returns false and the caller reads the file instead.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  bool map(int fd);
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // Asks for the pages of [from, to) to be mapped now, in one go, rather than
  // one fault at a time as they are read. Only a hint.
  void prefault(size_t from, size_t to) const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

#ifndef __wasi__
// Threads, natively only: the WASI build runs on one.

// The processors this process may run on (at least 1).
unsigned processor_count();

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  friend class Condition;
  pthread_mutex_t mutex_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  void wait(Mutex& mutex) { pthread_cond_wait(&condition_, &mutex.mutex_); }
  void notify_all() { pthread_cond_broadcast(&condition_); }

 private:
  pthread_cond_t condition_;
};

// Starts fn(arg) on a new thread; false when no thread could be started.
bool start_thread(void (*fn)(void*), void* arg, pthread_t* thread);
void join_thread(pthread_t thread);
#endif

}  // namespace tzr::validator::platform
