// The files of records the program keeps, the mood history, the clipboard
// history and the plan limits, under one table of damage: what a damaged
// file gives back is only what it holds, and no less than every whole entry
// around the damage, wherever the damage sits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/clipboard_history.h"
#include "app/state_files.h"
#include "claude/state/plan_limits.h"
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
  std::vector<std::string> keys;  // of an entry, a damaged byte in each leaving one the writer never writes
  std::function<std::vector<std::string>(const std::string& text, bool* lost)> read;
};

File mood_file() {
  auto record_text = [](const Record& r) {
    const std::string file = write_mood_history({r});
    return file.substr(10, file.size() - 12);  // between {"lists":[ and ]}
  };
  File f{"mood_history.json", R"({"lists":[)", "]}", {}, {"title", "songs", "minute", "liked"}, {}};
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
  File f{"clipboard.json", "[", "]", {}, {"pinned", "at"}, {}};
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

File limits_file() {
  auto limit_text = [](const RateLimit& limit) {
    const std::string file = write_rate_limits_json({limit});
    return file.substr(1, file.size() - 2);
  };
  File f{"limits.json", "[", "]", {}, {"resets_at"}, {}};
  const char* kinds[] = {"five_hour", "seven_day", "seven_day_opus", "seven_day_sonnet"};
  for (int i = 0; i < 4; ++i)
    f.entries.push_back(limit_text({kinds[i], 10.5f * static_cast<float>(i + 1), "2999-01-0" + std::to_string(i + 1) + "T00:00:00Z"}));
  f.read = [limit_text](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const RateLimit& limit : read_saved_rate_limits(text, lost)) out.push_back(limit_text(limit));
    return out;
  };
  return f;
}

std::vector<File> record_files() { return {mood_file(), clipboard_file(), limits_file()}; }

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
      {"an opening brace too many", in_second([](std::string e) { return "{" + e; }), {0, 1, 2, 3}},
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

// A stray quote anywhere in the second entry, after its first brace to
// before its last, costs that entry alone; one before its first brace, none.
TEST(DamagedFiles, AStrayQuoteAnywhereInAnEntryCostsOnlyThatEntry) {
  for (const File& f : {mood_file(), clipboard_file()}) {
    const std::vector<std::string> expected = {f.entries[0], f.entries[2], f.entries[3]};
    const std::string text = joined(f, f.entries);
    const size_t from = text.find(f.entries[1]);
    for (size_t at = from; at < from + f.entries[1].size(); ++at) {
      std::string damaged = text;
      damaged.insert(at, "\"");
      bool lost = false;
      EXPECT_EQ(f.read(damaged, &lost), at == from ? f.entries : expected)
          << f.name << ": a quote at " << at - from << " in " << damaged;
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

// Damage between the entries, in the text around them and in a key: each
// costs no entry but the one it is in, whichever file it is.
TEST(DamagedFiles, DamageWhereverItSitsCostsOnlyTheEntryItIsIn) {
  struct Shape {
    const char* what;
    std::function<std::string(const File& f, std::vector<std::string> entries)> text;
    std::vector<size_t> kept;
  };
  auto between_first_two = [](std::string bytes) {
    return [bytes](const File& f, std::vector<std::string> entries) {
      entries[0] += bytes;
      return joined(f, entries);
    };
  };
  const Shape shapes[] = {
      {"no comma between two entries",
       [](const File& f, std::vector<std::string> entries) {
         entries[0] += entries[1];
         entries.erase(entries.begin() + 1);
         return joined(f, entries);
       },
       {0, 1, 2, 3}},
      {"a stray byte between two entries", between_first_two(",x"), {0, 1, 2, 3}},
      {"a stray byte before a comma", between_first_two("x"), {0, 1, 2, 3}},
      {"a stray ] between two entries", between_first_two("]"), {0, 1, 2, 3}},
      {"a stray [ between two entries", between_first_two(",["), {0, 1, 2, 3}},
      {"a stray quote between two entries", between_first_two(",\""), {0, 1, 2, 3}},
      {"the head missing a byte",
       [](const File& f, std::vector<std::string> entries) {
         File damaged = f;
         damaged.open.erase(damaged.open.size() >= 2 ? damaged.open.size() - 2 : 0, 1);
         return joined(damaged, entries);
       },
       {0, 1, 2, 3}},
      {"the head replaced by a stray byte",
       [](const File& f, std::vector<std::string> entries) {
         File damaged = f;
         damaged.open = "x";
         return joined(damaged, entries);
       },
       {0, 1, 2, 3}},
      {"bytes after the file", [](const File& f, std::vector<std::string> entries) { return joined(f, entries) + "}x"; },
       {0, 1, 2, 3}},
      {"the file cut inside the last entry",
       [](const File& f, std::vector<std::string> entries) {
         const std::string text = joined(f, entries);
         return text.substr(0, text.size() - f.close.size() - 5);
       },
       {0, 1, 2}},
  };
  for (const File& f : record_files()) {
    for (const Shape& shape : shapes) {
      std::vector<std::string> expected;
      for (size_t i : shape.kept) expected.push_back(f.entries[i]);
      const std::string text = shape.text(f, f.entries);
      bool lost = false;
      EXPECT_EQ(f.read(text, &lost), expected) << f.name << ": " << shape.what << "\n" << text;
      EXPECT_TRUE(lost) << f.name << ": " << shape.what;
    }
    // A key of an entry with a damaged byte, which still reads as a whole
    // file: the entry would come back altered, with that key's default.
    for (const std::string& key : f.keys) {
      std::vector<std::string> entries = f.entries;
      const size_t at = entries[2].find("\"" + key + "\":");
      ASSERT_NE(at, std::string::npos) << f.name << ": " << key;
      entries[2].erase(at + 2, 1);
      const std::string text = joined(f, entries);
      bool lost = false;
      EXPECT_EQ(f.read(text, &lost), (std::vector<std::string>{f.entries[0], f.entries[1], f.entries[3]}))
          << f.name << ": " << text;
      EXPECT_TRUE(lost) << f.name << ": " << key;
    }
  }
  // The mood history's one key, damaged: the records are all still there.
  const File mood = mood_file();
  for (const char* open : {R"({"lisst":[)", R"({"list":[)", R"({"lists"[)", R"({"lists":{)", R"({"lists":[[)"}) {
    File damaged = mood;
    damaged.open = open;
    bool lost = false;
    EXPECT_EQ(mood.read(joined(damaged, mood.entries), &lost), mood.entries) << open;
    EXPECT_TRUE(lost) << open;
  }
}

// One-byte changes at every place of a file as written: each byte deleted,
// and bytes that matter to JSON put before it and in its place, in turn
// from a set, so that every byte of the set meets every part of the file.
// Every entry the change is not inside comes back, in order, and nothing
// else but the changed entry, altered, where it was.
TEST(DamagedFiles, NoOneByteChangeLosesAWholeEntryOrInventsOne) {
  constexpr std::string_view kBytes = "\"\\[]{},:x0 \xff";
  for (const File& f : record_files()) {
    const std::string text = joined(f, f.entries);
    std::vector<std::pair<size_t, size_t>> spans;  // of each entry in the text
    for (const std::string& entry : f.entries)
      spans.emplace_back(text.find(entry), text.find(entry) + entry.size());
    size_t rounds = 0, failures = 0;
    auto check = [&](const std::string& damaged, size_t at, bool inserted, const std::string& change) {
      ++rounds;
      // The entry the change is inside, if any: a byte put before an entry's
      // first byte or after its last leaves it whole.
      std::optional<size_t> hit;
      for (size_t i = 0; i < spans.size(); ++i)
        if (inserted ? spans[i].first < at && at < spans[i].second : spans[i].first <= at && at < spans[i].second) hit = i;
      bool lost = false;
      const std::vector<std::string> read = f.read(damaged, &lost);
      size_t i = 0;
      std::string fault;
      for (const std::string& entry : read) {
        while (i < f.entries.size() && entry != f.entries[i]) {
          if (hit == i) break;
          fault += "lost entry " + std::to_string(i) + "; ";
          ++i;
        }
        if (i == f.entries.size()) {
          fault += "invented " + entry + "; ";
          break;
        }
        if (hit == i && entry != f.entries[i] && i + 1 < f.entries.size() && entry == f.entries[i + 1]) ++i;
        ++i;
      }
      for (; i < f.entries.size(); ++i)
        if (hit != i) fault += "lost entry " + std::to_string(i) + "; ";
      if (damaged != text && read.size() < f.entries.size()) {
        EXPECT_TRUE(lost) << f.name << ": " << change;
      }
      if (!fault.empty() && ++failures <= 5) {
        ADD_FAILURE() << f.name << ": " << change << ": " << fault << "\n" << damaged;
      }
    };
    for (size_t at = 0; at <= text.size(); ++at) {
      const std::string where = " at " + std::to_string(at);
      for (size_t turn = 0; turn < 2; ++turn) {
        const char put = kBytes[(at + turn * 5) % kBytes.size()];
        check(std::string(text).insert(at, 1, put), at, true, "byte " + std::to_string(put & 0xff) + " put" + where);
        const char in_place = kBytes[(at * 7 + turn * 3 + 1) % kBytes.size()];
        if (at < text.size() && text[at] != in_place) {
          std::string damaged = text;
          damaged[at] = in_place;
          check(damaged, at, false, "byte " + std::to_string(in_place & 0xff) + " in place" + where);
        }
      }
      if (at < text.size()) check(std::string(text).erase(at, 1), at, false, "byte deleted" + where);
    }
    EXPECT_EQ(failures, 0u) << f.name << " of " << rounds << " changes";
  }
}

}  // namespace
}  // namespace velka
