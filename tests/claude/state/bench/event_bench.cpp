// Events per second through the reader and the state: a realistic mix of
// bodies, each read with read_bridge_event and applied with apply_bridge_event.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "claude/state/apply_event.h"

namespace {

using namespace velka;

// Built on the first call and shared by reference afterwards, so later calls build no strings. All
// bodies carry one session_id, and their order tells a story the state follows: t1 starts, is
// linked to a1, then ends.
const std::vector<std::string>& bodies() {
  static const std::vector<std::string> b = {
      R"({"type":"turn.start","session_id":"8f1c","text":"Fix the failing build and run the tests"})",
      R"({"type":"tool","session_id":"8f1c","tool":"Read","summary":"src/claude/bridge/bridge_event.cpp"})",
      R"({"type":"tool.end","session_id":"8f1c"})",
      R"({"type":"tool","session_id":"8f1c","tool":"Bash","summary":"cd build && FOO=1 cargo test --all"})",
      R"({"type":"tool","session_id":"8f1c","tool":"mcp__github__create_issue","summary":"x"})",
      R"({"type":"agent.start","session_id":"8f1c","id":"t1","kind":"Explore","description":"look","background":false})",
      R"({"type":"tool","session_id":"8f1c","tool":"Grep","agent_id":"a1"})",
      R"({"type":"agent.link","session_id":"8f1c","id":"t1","agent_id":"a1","model":"haiku"})",
      R"({"type":"usage","session_id":"8f1c","context_percent":41.5,"cost_usd":0.73,"rate_limits":[]})",
      R"({"type":"todos","session_id":"8f1c","todos":[{"content":"Build","status":"completed"},{"content":"Test","status":"in_progress","active_form":"Testing"}]})",
      R"({"session_id":"8f1c","id":"t1","ok":true,"type":"agent.end"})",
      R"({"type":"turn.complete","session_id":"8f1c","duration_ms":5123,"reason":"end_turn","cost_usd":0.75})",
  };
  return b;
}

// The state outlives the iterations, so the timing includes whatever earlier passes over the
// bodies left in it.
void BM_ReadAndApply(benchmark::State& st) {
  ClaudeState state;
  const auto& b = bodies();
  size_t i = 0;
  for (auto _ : st) {
    auto event = parse_bridge_event_body(b[i]);
    // The parse result is dereferenced unchecked, so a body added to the list must be one the
    // reader accepts.
    auto notice = apply_bridge_event(state, *event);
    benchmark::DoNotOptimize(notice);
    // Wraps round to the first body: with twelve bodies, index 11 is followed by 0.
    i = (i + 1) % b.size();
  }
  // One iteration handles one event, so items per second reads as events per second.
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ReadAndApply);

// Same bodies in the same order but no state, so the gap to BM_ReadAndApply approximates the cost
// of applying.
void BM_ReadOnly(benchmark::State& st) {
  const auto& b = bodies();
  size_t i = 0;
  for (auto _ : st) {
    auto event = parse_bridge_event_body(b[i]);
    benchmark::DoNotOptimize(event);
    i = (i + 1) % b.size();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ReadOnly);

}  // namespace

BENCHMARK_MAIN();
