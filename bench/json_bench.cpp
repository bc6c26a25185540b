// Typed read and compact write of one large JSON document (a dataset
// validation configuration), timed per round trip.
//
//   json_bench <file> <rounds>
// prints "read_write_seconds <median seconds per read+write>" and the number
// of output bytes; exits non-zero if the output does not read back equal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tzr/json/json.hpp"
#include "tzr/validation_config/v0.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: json_bench <file> <rounds>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const int rounds = std::max(1, std::atoi(argv[2]));
  using Config = tzr::validation_config::v0::ValidationConfigV0;

  std::vector<double> times;
  std::string out;
  try {
    for (int i = 0; i < rounds; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const Config config = tzr::json::from_text<Config>(text);
      out = tzr::json::to_string(config);
      const auto stop = std::chrono::steady_clock::now();
      times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    if (!(tzr::json::from_text<Config>(out) == tzr::json::from_text<Config>(text))) {
      std::cerr << "round trip changed the document\n";
      return 1;
    }
  } catch (const tzr::json::Error& e) {
    std::cerr << e.display() << "\n";
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("read_write_seconds %.9f\n", times[times.size() / 2]);
  std::printf("output_bytes %zu\n", out.size());
  return 0;
}
