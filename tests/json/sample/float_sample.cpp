// Writes random doubles and floats with their bit patterns and our shortest
// text, one per line, for check_floats.py to compare with Python.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "json/json.h"

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < count; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (i % 3 == 0) d = std::ldexp(static_cast<double>(rng() % 100000000) / 1000.0, static_cast<int>(rng() % 60) - 30);
    std::string out;
    velka::json::append_double(out, d);
    std::memcpy(&bits, &d, sizeof d);
    std::printf("d %016" PRIx64 " %s\n", bits, out.c_str());

    uint32_t fbits = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &fbits, sizeof f);
    if (i % 3 == 0) f = static_cast<float>(d);
    std::memcpy(&fbits, &f, sizeof f);
    out.clear();
    velka::json::append_float(out, f);
    std::printf("f %08" PRIx32 " %s\n", fbits, out.c_str());
  }
  return 0;
}
