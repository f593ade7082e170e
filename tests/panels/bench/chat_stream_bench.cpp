// The streamed answer's layout cost natively, on the fixed typesetter.
// Not a test; run it from a Release tree built with -DVELKA_SANITIZE=OFF.

#include "bench/chat_stream_bench.h"
#include "gfx/fixed_text.h"

int main(int argc, char** argv) {
  const std::string answer = velka::bench::read_answer(argc > 1 ? argv[1] : VELKA_BENCH_ANSWER);
  if (answer.empty()) return std::printf("no answer to stream\n"), 1;
  velka::FixedTypesetter ts;
  velka::bench::print_stream_figures(ts, answer, "fixed typesetter");
  return 0;
}
