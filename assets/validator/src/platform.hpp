// The operating-system services the validator uses: files, standard error,
// random bytes and the command line. Natively these are POSIX calls; as a
// WASI command they are the wasi_snapshot_preview1 functions called directly,
// so that the module imports exactly the functions its interface names.
#pragma once

#include "common.hpp"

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

}  // namespace tzr::validator::platform
