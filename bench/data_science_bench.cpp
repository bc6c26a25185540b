// Phases of compiling one data science room, for profiling the compile path
// without the Python layer. Reads the room's JSON text from the file given as
// the first argument and prints the median time of each phase:
//
//   parse_ns=<t> compile_ns=<t> total_ns=<t>
//
// bench/data_science_compile.py measures the whole call from Python.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "timing.hpp"
#include "tzr/data_science/envelopes.hpp"

namespace {

namespace ds = tzr::data_science;

using tzr::bench::median_ns;
using tzr::bench::sink;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: data_science_bench ROOM.json [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 101;

  const double parse = median_ns(
      [&] {
        const auto room = ds::parse_data_science_data_room_json(text);
        sink = room.value.index();
      },
      runs);
  const auto room = ds::parse_data_science_data_room_json(text);
  const double compile = median_ns(
      [&] {
        const auto out = ds::compile(room);
        sink = out.data_room.size();
      },
      runs);
  const double total = median_ns(
      [&] {
        const auto out = ds::compile(ds::parse_data_science_data_room_json(text));
        sink = out.data_room.size();
      },
      runs);
  std::printf("parse_ns=%.0f compile_ns=%.0f total_ns=%.0f\n", parse, compile, total);
}
