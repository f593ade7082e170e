// The streamed answer's layout cost under Wine, on DirectWrite.
// Not a test; run it with wine from the Windows tree, the answer's path as
// its argument.

#include "bench/chat_stream_bench.h"
#include "gfx/dwrite_text_win.h"
#include "gfx/gfx_win.h"

int main(int argc, char** argv) {
  const std::string answer = velka::bench::read_answer(argc > 1 ? argv[1] : VELKA_BENCH_ANSWER);
  if (answer.empty()) return std::printf("no answer to stream\n"), 1;
  auto gfx = velka::create_gfx();
  if (!gfx) return std::printf("no DirectWrite: %s\n", gfx.error().text().c_str()), 1;
  velka::DwriteTypesetter ts(*gfx);
  velka::bench::print_stream_figures(ts, answer, "DirectWrite");
  return 0;
}
