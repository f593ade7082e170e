// The two files that hold the user's own words, the mood history and the
// clipboard history, under one table of damage: what a damaged file gives
// back is only what it holds, and no less than every whole entry around the
// damage.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/clipboard_history.h"
#include "app/state_files.h"
#include "mood/history.h"

namespace velka {
namespace {

// Words that read as an entry of either form once a reading has gone out of
// step inside them.
constexpr std::string_view kShapedWords =
    R"(words: ,[999,[1,9,30]] ,{"id":999,"when":{"day":1,"hour":9,"minute":30}})"
    R"( ,{"kind":"Text","text":"invented","at":9})";

// A file of four entries, each as its writer writes it, the second with the
// shaped words, and its reader giving each kept entry as it would be written.
struct File {
  const char* name;
  std::string open, close;  // the text around the entries
  std::vector<std::string> entries;
  std::function<std::vector<std::string>(const std::string& text, bool* lost)> read;
};

File mood_file() {
  auto record_text = [](const Record& r) {
    const std::string file = write_mood_history({r});
    return file.substr(10, file.size() - 12);  // between {"lists":[ and ]}
  };
  File f{"mood_history.json", R"({"lists":[)", "]}", {}, {}};
  for (uint64_t id = 1; id <= 4; ++id) {
    Record r;
    r.id = id;
    r.when = {static_cast<uint8_t>(id), 20, 15};
    r.asked = "evening " + std::to_string(id);
    r.title = id == 2 ? std::string(kShapedWords) : "list " + std::to_string(id);
    r.brief = id == 2 ? std::string(kShapedWords) : "";
    r.songs = {{"Tide", "Wren", 7 + id, 31.0f, 180.0f, SongFate::Some, id % 2 == 0}};
    f.entries.push_back(record_text(r));
  }
  f.read = [record_text](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const Record& r : read_mood_history_kept(text, lost)) out.push_back(record_text(r));
    return out;
  };
  return f;
}

File clipboard_file() {
  auto entry_text = [](const ClipItem& item) {
    ClipboardHistory h;
    h.items = {item};
    const std::string file = clipboard_history_json(h);
    return file.substr(1, file.size() - 2);
  };
  File f{"clipboard.json", "[", "]", {}, {}};
  for (uint64_t at = 1; at <= 4; ++at) {
    ClipItem item;
    item.text = at == 2 ? std::string(kShapedWords) : "copied " + std::to_string(at);
    item.at = at;
    item.pinned = at == 3;
    f.entries.push_back(entry_text(item));
  }
  f.read = [entry_text](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const ClipItem& item : read_clipboard_items(text, lost)) out.push_back(entry_text(item));
    return out;
  };
  return f;
}

std::string joined(const File& f, const std::vector<std::string>& entries) {
  std::string text = f.open;
  for (size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
  return text + f.close;
}

// Where the shaped words begin in the second entry.
size_t words_at(const std::string& entry) { return entry.find("words: "); }

struct Damage {
  const char* what;
  std::function<std::string(const File& f)> text;
  std::vector<size_t> kept;  // the entries that come back
};

// Each case damages the second entry, or cuts the file inside it.
std::vector<Damage> damage_cases() {
  auto in_second = [](std::function<std::string(std::string)> damage) {
    return [damage](const File& f) {
      std::vector<std::string> entries = f.entries;
      entries[1] = damage(entries[1]);
      return joined(f, entries);
    };
  };
  auto insert_at_words = [](std::string bytes) {
    return [bytes](std::string entry) { return entry.insert(words_at(entry), bytes); };
  };
  // The file as written up to a place in the second entry.
  auto cut_after = [](std::string_view mark) {
    return [mark](const File& f) {
      const std::string text = joined(f, f.entries);
      const size_t second = text.find(f.entries[1]);
      return text.substr(0, text.find(mark, second) + mark.size());
    };
  };
  return {
      {"a stray quote in the words", in_second(insert_at_words("\"")), {0, 2, 3}},
      {"a lone backslash in the words", in_second(insert_at_words("\\")), {0, 2, 3}},
      {"bytes that are not UTF-8 in the words", in_second(insert_at_words("\xff\xfe")), {0, 2, 3}},
      {"an opening brace too many", in_second([](std::string e) { return "{" + e; }), {0, 2, 3}},
      {"a closing brace missing", in_second([](std::string e) { return e.substr(0, e.size() - 1); }), {0, 2, 3}},
      {"a closing brace too many", in_second([](std::string e) { return e + "}"; }), {0, 1, 2, 3}},
      {"the entry wrapped 200 deep",
       in_second([](std::string e) { return std::string(200, '[') + e + std::string(200, ']'); }),
       {0, 1, 2, 3}},
      {"a cut after an array in the words", cut_after("[1,9,30]]"), {0}},
      {"a cut after an object in the words", cut_after(R"(\"at\":9})"), {0}},
  };
}

TEST(DamagedFiles, KeepEveryWholeEntryAndInventNone) {
  for (const File& f : {mood_file(), clipboard_file()}) {
    bool lost = false;
    ASSERT_EQ(f.read(joined(f, f.entries), &lost), f.entries) << f.name;
    ASSERT_FALSE(lost) << f.name;
    for (const Damage& d : damage_cases()) {
      std::vector<std::string> expected;
      for (size_t i : d.kept) expected.push_back(f.entries[i]);
      lost = false;
      EXPECT_EQ(f.read(d.text(f), &lost), expected) << f.name << ": " << d.what;
      EXPECT_TRUE(lost) << f.name << ": " << d.what;
    }
  }
}

// A stray quote anywhere in the second entry, before its first brace to
// before its last, costs that entry alone.
TEST(DamagedFiles, AStrayQuoteAnywhereInAnEntryCostsOnlyThatEntry) {
  for (const File& f : {mood_file(), clipboard_file()}) {
    const std::vector<std::string> expected = {f.entries[0], f.entries[2], f.entries[3]};
    const std::string text = joined(f, f.entries);
    const size_t from = text.find(f.entries[1]);
    for (size_t at = from; at < from + f.entries[1].size(); ++at) {
      std::string damaged = text;
      damaged.insert(at, "\"");
      bool lost = false;
      EXPECT_EQ(f.read(damaged, &lost), expected) << f.name << ": a quote at " << at - from << " in " << damaged;
      EXPECT_TRUE(lost) << f.name;
    }
  }
}

// Past damage each place an entry may begin is tried, so the work must not
// grow with how deep a text nests there: words of 300,000 brackets, each
// once read down to the depth bound, took a thousand times the linear work.
TEST(DamagedFiles, WordsOfBracketsAreReadPastInTimeLinearInThem) {
  for (File f : {mood_file(), clipboard_file()}) {
    f.entries[1].insert(words_at(f.entries[1]), "\"" + std::string(300'000, '['));
    const std::string text = joined(f, f.entries);
    const auto start = std::chrono::steady_clock::now();
    bool lost = false;
    EXPECT_EQ(f.read(text, &lost), (std::vector<std::string>{f.entries[0], f.entries[2], f.entries[3]})) << f.name;
    // The linear work takes milliseconds even in a sanitized build.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << f.name;
  }
}

}  // namespace
}  // namespace velka
