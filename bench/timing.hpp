#pragma once
// Median wall-clock time of a piece of work, for the C++ benchmarks.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace tzr::bench {

// Results are stored here so that the work is not optimised away.
inline volatile std::size_t sink;

namespace detail {
template <bool kKeep, class F>
double median_ns(F& f, int runs) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto end = start;
    if constexpr (kKeep) {
      const auto result = f();
      end = std::chrono::steady_clock::now();
    } else {
      f();
      end = std::chrono::steady_clock::now();
    }
    times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
}  // namespace detail

// The median time of `runs` calls of `f`, whatever it returns destroyed
// inside the timing.
template <class F>
double median_ns(F&& f, int runs) {
  return detail::median_ns<false>(f, runs);
}

// The same with the value `f` returns destroyed after the clock stops.
template <class F>
double median_ns_kept(F&& f, int runs) {
  return detail::median_ns<true>(f, runs);
}

}  // namespace tzr::bench
