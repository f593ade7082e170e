// What reading the state files of records back costs at start-up: the mood
// history at its default limit of 80 playlists of 12 songs each, as written
// and pretty-printed by an editor, and the clipboard history at its default
// limit of 200 entries, whole and damaged in two places.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/clipboard_history.h"
#include "app/state_files.h"
#include "json/json.h"
#include "mood/history.h"

namespace {

using namespace velka;

std::vector<Record> playlists() {
  std::vector<Record> lists;
  for (uint64_t i = 0; i < 80; ++i) {
    Record r;
    r.id = 1'766'000'000'000 + i * 3'600'000;
    r.when = {static_cast<uint8_t>(i % 7), static_cast<uint8_t>(8 + i % 12), static_cast<uint8_t>(i % 60)};
    r.asked = "something calm for the evening, number " + std::to_string(i);
    r.brief = "Slow piano and strings, warm and unhurried; nothing with drums before the third song.";
    r.title = "Evening tide " + std::to_string(i);
    r.vibe = "Quiet, warm, a little wistful";
    for (uint64_t s = 0; s < 12; ++s)
      r.songs.push_back({"Song of the river " + std::to_string(s), "Wren and the Lanterns", 100'000 + i * 12 + s,
                         31.5f + static_cast<float>(s), 184.25f, static_cast<SongFate>(s % 4), s % 3 == 0});
    if (i % 5 == 0) r.verdict = i % 10 == 0;
    lists.push_back(std::move(r));
  }
  return lists;
}

const std::string& compact_history() {
  static const std::string text = write_mood_history(playlists());
  return text;
}

const std::string& pretty_history() {
  static const std::string text = [] {
    auto value = json::parse(compact_history());
    return json::write(*value, {.pretty = true});
  }();
  return text;
}

const std::string& clipboard_text() {
  static const std::string text = [] {
    ClipboardHistory h;
    for (uint64_t i = 0; i < 200; ++i)
      h.items.push_back({i % 3 == 0 ? ClipKind::Code : ClipKind::Text,
                         "copied text " + std::to_string(i) + ": const x = {\"a\": [1, 2, 3]};\n  return x;", 1'766'000'000 + i,
                         i % 17 == 0, {}});
    return clipboard_history_json(h);
  }();
  return text;
}

void BM_MoodHistoryAsWritten(benchmark::State& st) {
  for (auto _ : st) {
    bool lost = false;
    auto lists = read_mood_history_kept(compact_history(), &lost);
    benchmark::DoNotOptimize(lists);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * compact_history().size()));
}
BENCHMARK(BM_MoodHistoryAsWritten);

void BM_MoodHistoryPrettyPrinted(benchmark::State& st) {
  for (auto _ : st) {
    bool lost = false;
    auto lists = read_mood_history_kept(pretty_history(), &lost);
    benchmark::DoNotOptimize(lists);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * pretty_history().size()));
}
BENCHMARK(BM_MoodHistoryPrettyPrinted);

// The read alone, without any check of the records' keys: what the whole
// file costs the reader.
void BM_MoodHistoryReadAlone(benchmark::State& st) {
  for (auto _ : st) {
    auto lists = read_mood_history(compact_history());
    benchmark::DoNotOptimize(lists);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * compact_history().size()));
}
BENCHMARK(BM_MoodHistoryReadAlone);

void BM_ClipboardAsWritten(benchmark::State& st) {
  for (auto _ : st) {
    bool lost = false;
    auto items = read_clipboard_items(clipboard_text(), &lost);
    benchmark::DoNotOptimize(items);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * clipboard_text().size()));
}
BENCHMARK(BM_ClipboardAsWritten);

// The clipboard history damaged in its first entry and its last (a comma
// lost in each): what taking back the entries between them costs.
void BM_ClipboardDamagedTwice(benchmark::State& st) {
  static const std::string text = [] {
    std::string t = clipboard_text();
    t[t.find(",\"at\"")] = ' ';
    t[t.rfind(",\"at\"")] = ' ';
    return t;
  }();
  for (auto _ : st) {
    bool lost = false;
    auto items = read_clipboard_items(text, &lost);
    benchmark::DoNotOptimize(items);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_ClipboardDamagedTwice);

}  // namespace

BENCHMARK_MAIN();
