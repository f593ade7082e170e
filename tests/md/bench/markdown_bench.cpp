// Parses and lays out a long realistic answer (about 20 KB with 50 formulas)
// and, for scale, parses the same text with Debian's cmark.

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gfx/fixed_text.h"
#include "md/markdown.h"
#include "md/markdown_layout.h"

namespace {

// Reads the file named by VELKA_BENCH_ANSWER on the first call and keeps it, so the benchmarks
// work on the same bytes; they fetch it before their loops, which keeps the reading out of the
// timing. A file that cannot be opened gives an empty text.
const std::string& answer() {
  static const std::string text = [] {
    std::ifstream in(VELKA_BENCH_ANSWER, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

void BM_ParseMarkdown(benchmark::State& state) {
  const std::string& text = answer();
  for (auto _ : state) {
    auto blocks = velka::parse_markdown_blocks(text);
    // Keeps the compiler from dropping the unused result, and with it the work being timed.
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseMarkdown);

void BM_CmarkParse(benchmark::State& state) {
  const std::string& text = answer();
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    // The caller owns the tree. Freeing it inside the loop counts its release, just as the
    // destruction of blocks is counted in BM_ParseMarkdown.
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CmarkParse);

void BM_LayoutMarkdown(benchmark::State& state) {
  const std::string& text = answer();
  velka::FixedTypesetter ts;
  for (auto _ : state) {
    // Takes the raw text, so parsing is timed along with layout.
    auto blocks = velka::layout_markdown(ts, text);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutMarkdown);

}  // namespace

BENCHMARK_MAIN();
