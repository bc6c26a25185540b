#include "driver.hpp"

#include "csv.hpp"
#include "platform.hpp"

namespace tzr::validator {

namespace {

#ifdef TZR_VALIDATOR_SMALL_PIECES
// A build for tests only: pieces of a few bytes, and three threads on any
// input (one when the process may use only one processor), so that records
// cross every kind of boundary.
constexpr size_t kReadBuffer = 16;
constexpr size_t kMinChunk = 61;
constexpr size_t kMaxChunk = 61;
constexpr size_t kParallelFrom = 1;
#else
constexpr size_t kReadBuffer = size_t{8} << 20;
#ifndef __wasi__
constexpr size_t kMinChunk = size_t{1} << 20;
constexpr size_t kMaxChunk = size_t{16} << 20;
// Smaller inputs are checked on one thread: starting threads would cost more.
constexpr size_t kParallelFrom = size_t{4} << 20;
#endif
#endif

// Spreadsheet programs start the files they save as "CSV UTF-8" with a UTF-8
// byte-order mark. It tells the encoding and is no part of the first value,
// so the records begin after it. Only at the very start of the input: the
// same bytes anywhere else are data.
size_t byte_order_mark_size(const char* data, size_t size) {
  return size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// Reads the input in large pieces and checks each piece's complete records.
bool check_stream(int fd, const TableRules& rules, ValidationReport* report, int* error) {
  KeyIndex keys(rules, 1, nullptr, nullptr);
  Merger merger(rules);
  ChunkChecker checker(rules, 1);
  ChunkResult result;
  size_t capacity = kReadBuffer;
  char* buffer = static_cast<char*>(checked_realloc(nullptr, capacity));
  size_t filled = 0;
  bool at_eof = false;
  bool first = true;
  LeadingLineBreaks leading;
  for (;;) {
    while (filled < capacity && !at_eof) {
      long got = platform::read_some(fd, buffer + filled, capacity - filled, error);
      if (got < 0) {
        free(buffer);
        return false;
      }
      if (got == 0) at_eof = true;
      filled += static_cast<size_t>(got);
    }
    // The buffer is full or holds the whole input, so it holds a mark whole.
    size_t from = first ? byte_order_mark_size(buffer, filled) : 0;
    first = false;
    if (!leading.done()) from = leading.skip(buffer, from, filled, at_eof);
    checker.run(buffer, from, filled, filled, at_eof, &result);
    keys.look_up(&result, 0);
    merger.merge(result);
    if (at_eof) break;
    size_t used = result.end;
    if (used == 0) {
      // One record fills the whole buffer: make room for more of it.
      capacity *= 2;
      buffer = static_cast<char*>(checked_realloc(buffer, capacity));
    } else {
      memmove(buffer, buffer + used, filled - used);
      filled -= used;
    }
  }
  free(buffer);
  if (leading.lone_return()) merger.note_leading_lone_return();
  *report = merger.finish();
  return true;
}

#ifndef __wasi__

// The rows of the whole input, judged by its first chunk (at most one per
// 16 bytes), so that the key tables are sized once rather than rebuilt as
// they fill.
uint64_t estimate_rows(const ChunkResult& first, size_t size) {
  uint64_t estimate = first.rows * (size / first.end + 1);
  uint64_t most = size / 16;
  return estimate < most ? estimate : most;
}

// The input is divided into chunks of `chunk` bytes, and a chunk's
// records are those that start in it. Each chunk goes through:
//  - checking, on any thread: its checker takes the first line break in it
//    as a record's end and reads from there, which holds unless the break
//    stands inside a quoted field;
//  - acceptance, in input order, on the main thread, which knows where the
//    chunk truly begins (where the one before it stopped) and checks it
//    again from there when the guess was wrong;
//  - the look-up of its unique keys, one task per partition, on any thread;
//    each partition takes the chunks in input order;
//  - merging into the report, in input order, on the main thread.
// So the report never depends on how the input was divided.
class ParallelCheck {
 public:
  ParallelCheck(const platform::MappedFile& file, size_t start, bool leading_lone_return, const TableRules& rules,
                unsigned threads)
      : file_(file),
        data_(file.data()),
        size_(file.size()),
        start_(start),
        rules_(rules),
        partitions_(threads),
        key_tasks_(rules.key_count > 0 ? threads : 0),
        keys_(rules, threads, file.data(), file.data() + file.size()),
        merger_(rules) {
    if (leading_lone_return) merger_.note_leading_lone_return();
    size_t chunk = size_ / (static_cast<size_t>(threads) * 8);
    chunk_ = chunk < kMinChunk ? kMinChunk : chunk > kMaxChunk ? kMaxChunk : chunk;
    count_ = (size_ + chunk_ - 1) / chunk_;
    window_ = 4 * static_cast<size_t>(threads);
    results_.assign_zeroed(count_);
    checked_.assign_zeroed(count_);
    parts_done_.assign_zeroed(count_);
    next_part_chunk_.assign_zeroed(key_tasks_);
    part_busy_.assign_zeroed(key_tasks_);
  }

  ~ParallelCheck() {
    for (ChunkResult* result : spare_) {
      result->~ChunkResult();
      free(result);
    }
  }

  void run(unsigned threads, ValidationReport* report) {
    Vec<pthread_t> workers;
    for (unsigned t = 0; t < threads; ++t) {
      pthread_t thread;
      if (!platform::start_thread(work, this, &thread)) break;
      workers.push(thread);
    }
    ChunkChecker checker(rules_, partitions_);
    size_t position = start_;  // where the records of the next chunk to accept begin
    mutex_.lock();
    while (merged_ < count_) {
      if (accepted_ < count_ && checked_[accepted_]) {
        size_t i = accepted_;
        ChunkResult* result = results_[i];
        mutex_.unlock();
        accept(checker, i, result, &position);
        mutex_.lock();
        ++accepted_;
        changed_.notify_all();
      } else if (merged_ < accepted_ && parts_done_[merged_] == key_tasks_) {
        size_t i = merged_;
        ChunkResult* result = results_[i];
        mutex_.unlock();
        merger_.merge(*result);
        mutex_.lock();
        results_[i] = nullptr;
        spare_.push(result);
        ++merged_;
        changed_.notify_all();
      } else if (workers.empty()) {
        step(checker);  // no thread could be started: do their work here
      } else {
        changed_.wait(mutex_);
      }
    }
    mutex_.unlock();
    for (pthread_t thread : workers) platform::join_thread(thread);
    *report = merger_.finish();
  }

 private:
  size_t chunk_end(size_t i) const { return i + 1 == count_ ? size_ : (i + 1) * chunk_; }

  static void work(void* self) {
    ParallelCheck& job = *static_cast<ParallelCheck*>(self);
    ChunkChecker checker(job.rules_, job.partitions_);
    job.mutex_.lock();
    while (job.step(checker) || !job.finished()) {
      if (!job.runnable()) job.changed_.wait(job.mutex_);
    }
    job.mutex_.unlock();
  }

  // Whether every chunk was checked and every look-up done.
  bool finished() const {
    if (next_check_ < count_) return false;
    for (size_t p = 0; p < key_tasks_; ++p) {
      if (next_part_chunk_[p] < count_) return false;
    }
    return true;
  }

  // A look-up task that may run now, or SIZE_MAX.
  size_t runnable_look_up() const {
    for (size_t p = 0; p < key_tasks_; ++p) {
      if (!part_busy_[p] && next_part_chunk_[p] < accepted_) return p;
    }
    return SIZE_MAX;
  }

  bool runnable() const {
    return runnable_look_up() != SIZE_MAX || (next_check_ < count_ && next_check_ < merged_ + window_);
  }

  // Does one task, if there is one; called and returning with mutex_ held.
  // Look-ups go first: they hold up the merging.
  bool step(ChunkChecker& checker) {
    size_t p = runnable_look_up();
    if (p != SIZE_MAX) {
      size_t i = next_part_chunk_[p];
      part_busy_[p] = 1;
      ChunkResult* result = results_[i];
      mutex_.unlock();
      keys_.look_up(result, p);
      mutex_.lock();
      part_busy_[p] = 0;
      ++next_part_chunk_[p];
      ++parts_done_[i];
      changed_.notify_all();
      return true;
    }
    if (next_check_ < count_ && next_check_ < merged_ + window_) {
      size_t i = next_check_++;
      ChunkResult* result = nullptr;
      if (!spare_.empty()) {
        result = spare_.back();
        spare_.pop();
      }
      mutex_.unlock();
      if (result == nullptr) result = new (checked_realloc(nullptr, sizeof(ChunkResult))) ChunkResult();
      check(checker, i, result);
      mutex_.lock();
      results_[i] = result;
      checked_[i] = 1;
      changed_.notify_all();
      return true;
    }
    return false;
  }

  void check(ChunkChecker& checker, size_t i, ChunkResult* result) const {
    file_.prefault(i * chunk_, chunk_end(i));
    size_t from = start_;
    if (i > 0) {
      size_t brk = find_line_break(data_, i * chunk_ - 1, chunk_end(i));
      if (brk == SIZE_MAX) {
        // No line break, so no record can start here.
        result->reset(rules_.columns.size(), key_tasks_);
        result->begin = ChunkResult::kNoStart;
        return;
      }
      from = brk + 1;
    }
    checker.run(data_, from, chunk_end(i), size_, true, result);
  }

  // Settles where chunk i's records truly begin and end.
  void accept(ChunkChecker& checker, size_t i, ChunkResult* result, size_t* position) {
    size_t limit = chunk_end(i);
    size_t start = skip_line_breaks(data_, *position, limit);
    if (start >= limit) {
      // No record starts in this chunk: the one before ran past it.
      result->reset(rules_.columns.size(), key_tasks_);
      result->begin = result->end = start;
    } else if (result->begin != start) {
      checker.run(data_, start, limit, size_, true, result);
    }
    *position = result->end;
    if (i == 0 && result->end > 0) keys_.expect_rows(estimate_rows(*result, size_));  // before any look-up
  }

  const platform::MappedFile& file_;
  const char* data_;
  size_t size_;
  size_t start_;  // where the first record may begin: after a byte-order mark
  const TableRules& rules_;
  size_t partitions_;
  size_t key_tasks_;  // look-up tasks per chunk: the partitions, or none without unique keys
  KeyIndex keys_;
  Merger merger_;
  size_t chunk_ = 0;
  size_t count_ = 0;
  size_t window_ = 0;  // how many chunks may be in flight before merging

  platform::Mutex mutex_;
  platform::Condition changed_;  // any of the following changed
  size_t next_check_ = 0;
  size_t accepted_ = 0;
  size_t merged_ = 0;
  Vec<ChunkResult*> results_;
  Vec<uint8_t> checked_;
  Vec<size_t> parts_done_;
  Vec<size_t> next_part_chunk_;  // per partition: the next chunk to look up
  Vec<uint8_t> part_busy_;
  Vec<ChunkResult*> spare_;
};

void check_mapped(const platform::MappedFile& file, const TableRules& rules, ValidationReport* report) {
  const char* data = file.data();
  size_t size = file.size();
  unsigned threads = platform::processor_count();
#ifdef TZR_VALIDATOR_SMALL_PIECES
  threads = threads > 1 ? 3 : 1;
#endif
  if (threads > 64) threads = 64;
  size_t start = byte_order_mark_size(data, size);
  // The line breaks before the first record belong to no row: looked at
  // here, once, and skipped.
  LeadingLineBreaks leading;
  start = leading.skip(data, start, size, true);
  if (size < kParallelFrom || threads < 2) {
    // One chunk after the other: each begins where the one before stopped.
    KeyIndex keys(rules, 1, data, data + size);
    Merger merger(rules);
    if (leading.lone_return()) merger.note_leading_lone_return();
    ChunkChecker checker(rules, 1);
    ChunkResult result;
    size_t position = start;
    do {
      size_t limit = size - position > kMaxChunk ? position + kMaxChunk : size;
      bool first = position == start;
      checker.run(data, position, limit, size, true, &result);
      // Sized before the first look-up, so that the tables are not rebuilt
      // as the first chunk's keys fill them.
      if (first && result.end > 0 && result.end < size) keys.expect_rows(estimate_rows(result, size));
      keys.look_up(&result, 0);
      merger.merge(result);
      position = result.end;
    } while (position < size);
    *report = merger.finish();
    return;
  }
  ParallelCheck job(file, start, leading.lone_return(), rules, threads);
  job.run(threads, report);
}

#endif

}  // namespace

bool Validate::run(int fd, ValidationReport* report, int* error) {
#ifndef __wasi__
  platform::MappedFile mapped;
  if (mapped.map(fd)) {
    check_mapped(mapped, rules_, report);
    return true;
  }
#endif
  return check_stream(fd, rules_, report, error);
}

}  // namespace tzr::validator
