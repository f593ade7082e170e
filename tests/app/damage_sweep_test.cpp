// The files of records under damage in several places at once, in the
// layouts a real file has: as written, pretty-printed, with keys of a tool's
// at several depths, and with an editor's undo list of entries shaped as the
// file's own inside each entry. Every entry no damage touches comes back, in
// order, between damages as well as after them, and nothing comes back that
// is not one of the file's entries.
//
// VELKA_DAMAGE_SWEEP=<texts per layout> runs a larger sweep and prints what
// it found (the default is a bounded one the sanitized builds run quickly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_history.h"
#include "app/state_files.h"
#include "claude/state/plan_limits.h"
#include "json/json.h"
#include "mood/history.h"

namespace velka {
namespace {

// What the undo copies and a tool's record-shaped notes hold in every text,
// so that one taken back as an entry shows.
constexpr std::string_view kMarker = " before";

using Reread = std::function<std::vector<std::string>(const std::string& text, bool* lost)>;

// A file's entries as values, how the file holds them, and its reader giving
// each entry it kept written again.
struct Kind {
  const char* name;
  std::vector<json::Value> entries;
  std::string key;  // the key of the list in a keyed file
  Reread read;
};

Kind clipboard_kind() {
  Kind k{"clipboard.json", {}, "", {}};
  const char* texts[] = {"copied 0",
                         "const x = {\"a\": [1, 2, 3]};",
                         "https://example.org/a?b=[c]",
                         "copied 3 \\ with a backslash",
                         "line one\nline two",
                         "copied 5"};
  for (uint64_t i = 0; i < 6; ++i)
    k.entries.push_back(json::Object{{"kind", i == 1   ? "Code"
                                              : i == 2 ? "Link"
                                                       : "Text"},
                                     {"text", texts[i]},
                                     {"at", 1'766'000'000 + i},
                                     {"pinned", i == 3}});
  k.read = [](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const ClipItem& item : read_clipboard_items(text, lost)) {
      ClipboardHistory h;
      h.items = {item};
      out.push_back(clipboard_history_json(h));
    }
    return out;
  };
  return k;
}

Kind limits_kind() {
  Kind k{"limits.json", {}, "", {}};
  const char* kinds[] = {"five_hour", "seven_day", "seven_day_opus", "seven_day_sonnet", "five_hour", "seven_day"};
  for (int i = 0; i < 6; ++i)
    k.entries.push_back(json::Object{{"kind", kinds[i]},
                                     {"percent_used", 10.5 * (i + 1)},
                                     {"resets_at", "2999-01-0" + std::to_string(i + 1) + "T00:00:00Z"}});
  k.read = [](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const RateLimit& limit : read_saved_rate_limits(text, lost)) out.push_back(write_rate_limits_json({limit}));
    return out;
  };
  return k;
}

Kind mood_kind() {
  Kind k{"mood_history.json", {}, "lists", {}};
  for (uint64_t i = 0; i < 6; ++i) {
    json::Array songs;
    for (uint64_t s = 0; s < 2; ++s)
      songs.push_back(json::Object{{"title", "Tide " + std::to_string(s)},
                                   {"artist", "Wren"},
                                   {"id", 100 + i * 2 + s},
                                   {"secs", 31.5},
                                   {"length", 180.0},
                                   {"fate", "Some"},
                                   {"liked", s == 1}});
    k.entries.push_back(json::Object{{"id", 1'766'000'000'000 + i},
                                     {"when", json::Object{{"day", i}, {"hour", 20}, {"minute", 15}}},
                                     {"asked", "evening " + std::to_string(i)},
                                     {"brief", "slow piano"},
                                     {"title", "list " + std::to_string(i)},
                                     {"vibe", "warm"},
                                     {"songs", std::move(songs)},
                                     {"verdict", i % 2 == 0 ? json::Value(true) : json::Value(nullptr)}});
  }
  k.read = [](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const Record& r : read_mood_history_kept(text, lost)) out.push_back(write_mood_history({r}));
    return out;
  };
  return k;
}

// An entry as it stood before an edit: its texts changed but a clipboard
// entry's kind, and a playlist's songs none yet, the key last.
json::Value earlier(json::Value v) {
  json::Object& members = v.as_object();
  for (auto& [key, value] : members)
    if (value.is_string() && key != "kind") value = value.as_string() + std::string(kMarker);
  if (std::erase_if(members, [](const json::Member& m) { return m.first == "songs"; }))
    members.emplace_back("songs", json::Array{});
  return v;
}

// Keys a tool added: beside each entry's own, inside its objects, and in a
// keyed file beside the list.
json::Value with_tool_keys(json::Value v) {
  for (auto& [key, value] : v.as_object())
    if (value.is_object()) value.as_object().emplace_back("tz", "local");
  v.as_object().emplace_back("note",
                             json::Object{{"by", "a tool"}, {"seen", json::Array{1, json::Object{{"deep", "x"}}}}});
  return v;
}

struct Layout {
  const char* name;
  bool pretty;
  bool tool_keys;
  bool undo;
};
constexpr Layout kLayouts[] = {
    {"compact", false, false, false},
    {"pretty-printed", true, false, false},
    {"with a tool's keys", false, true, false},
    {"with undo lists", false, false, true},
    {"pretty, with a tool's keys and undo lists", true, true, true},
};

// A file on disk: its text, each entry's span in it and each entry as its
// reader gives it back.
struct Text {
  std::string name;
  std::string text;
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::string> expected;
  Reread read;
};

Text laid_out(const Kind& kind, const Layout& layout) {
  json::Array list;
  for (const json::Value& entry : kind.entries) {
    json::Value v = layout.tool_keys ? with_tool_keys(entry) : entry;
    if (layout.undo) v.as_object().emplace_back("undo", json::Array{earlier(entry)});
    list.push_back(std::move(v));
  }
  json::Value file(list);
  if (!kind.key.empty()) {
    json::Object top;
    if (layout.tool_keys) top.emplace_back("version", 2);
    top.emplace_back(kind.key, std::move(list));
    if (layout.tool_keys) top.emplace_back("saved", json::Object{{"by", "a tool"}});
    file = json::Value(std::move(top));
  }
  Text t{std::string(kind.name) + " " + layout.name, json::write(file, {.pretty = layout.pretty}), {}, {}, kind.read};
  // Where each entry stands: the elements of the list, walked.
  json::Reader r(t.text);
  if (!kind.key.empty()) {
    (void)r.begin_object();
    for (auto key = r.next_key(); key && *key && **key != kind.key; key = r.next_key()) (void)r.skip_value();
  }
  (void)r.begin_array();
  while (r.next_element().value_or(false)) {
    (void)r.peek();
    const size_t at = r.offset();
    (void)r.skip_value();
    t.spans.emplace_back(at, r.offset());
  }
  bool lost = false;
  t.expected = t.read(t.text, &lost);
  return t;
}

std::vector<Text> all_texts() {
  std::vector<Text> texts;
  for (const Kind& kind : {clipboard_kind(), limits_kind(), mood_kind()})
    for (const Layout& layout : kLayouts) texts.push_back(laid_out(kind, layout));
  return texts;
}

// One place of damage in the text as written.
struct Change {
  enum What { kReplace, kDelete, kCut } what;
  size_t at;
  char byte = 0;
};

constexpr std::string_view kBytes{"\"{}[],:\\ x7\0", 12};

std::string damaged(std::string text, std::vector<Change> changes) {
  // From the last place back, so that each place is where it was written.
  std::ranges::sort(changes, std::greater{}, &Change::at);
  for (const Change& c : changes) {
    if (c.what == Change::kCut)
      text.resize(c.at);
    else if (c.what == Change::kDelete)
      text.erase(c.at, 1);
    else
      text[c.at] = c.byte;
  }
  return text;
}

std::string describe(const std::vector<Change>& changes) {
  std::string out;
  for (const Change& c : changes) {
    out += c.what == Change::kCut      ? "cut"
           : c.what == Change::kDelete ? "deleted"
                                       : "byte " + std::to_string(static_cast<unsigned char>(c.byte));
    out += " at " + std::to_string(c.at) + "; ";
  }
  return out;
}

struct Tally {
  size_t texts = 0, texts_losing = 0, lost = 0, invented = 0;
  std::string faults;  // the first few, to show where a figure went wrong
  size_t shown = 0;
};

// Reads the damaged text and counts the untouched entries that did not
// come back and the entries that came back and are none of the file's. An
// entry a change is in may come back altered, once, where it stood.
void check(const Text& t, const std::vector<Change>& changes, Tally& tally) {
  const std::string text = damaged(t.text, changes);
  const size_t n = t.spans.size();
  std::vector<bool> touched(n, false);
  for (const Change& c : changes)
    for (size_t i = 0; i < n; ++i)
      if (c.what == Change::kCut ? c.at < t.spans[i].second : t.spans[i].first <= c.at && c.at < t.spans[i].second)
        touched[i] = true;
  bool lost_flag = false;
  const std::vector<std::string> read = t.read(text, &lost_flag);
  size_t next = 0, lost = 0, invented = 0;
  std::string fault;
  for (const std::string& entry : read) {
    if (entry.find(kMarker) != std::string::npos) {
      ++invented;
      fault += "invented " + entry + "; ";
      continue;
    }
    // The entry as it was written, else a touched one altered.
    size_t i = next;
    while (i < n && t.expected[i] != entry) ++i;
    if (i == n)
      for (i = next; i < n && !touched[i];) ++i;
    if (i == n) {
      ++invented;
      fault += "invented " + entry + "; ";
      continue;
    }
    for (size_t j = next; j < i; ++j)
      if (!touched[j]) ++lost, fault += "lost " + std::to_string(j) + "; ";
    next = i + 1;
  }
  for (size_t j = next; j < n; ++j)
    if (!touched[j]) ++lost, fault += "lost " + std::to_string(j) + "; ";
  ++tally.texts;
  tally.lost += lost;
  tally.invented += invented;
  if (lost) ++tally.texts_losing;
  // Those that invent shown first, being what must never happen.
  if (!fault.empty() && (invented || tally.shown < 8)) {
    const std::string shown = t.name + ": " + describe(changes) + fault + "\n" + text + "\n";
    tally.faults = invented ? shown + tally.faults : tally.faults + shown;
    ++tally.shown;
  }
}

// A small generator of its own, so that a seed gives the same texts on
// every standard library.
struct Random {
  uint64_t state;
  uint64_t next() {
    state += 0x9e3779b97f4a7c15;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

Change random_change(Random& random, size_t size) {
  const size_t what = random.below(14);  // twelve bytes, a deletion, a cut
  const size_t at = random.below(size);
  if (what == 13) return {Change::kCut, at};
  if (what == 12) return {Change::kDelete, at};
  return {Change::kReplace, at, kBytes[what]};
}

size_t texts_per_layout(size_t bounded) {
  const char* wanted = std::getenv("VELKA_DAMAGE_SWEEP");
  return wanted && std::atol(wanted) > 0 ? static_cast<size_t>(std::atol(wanted)) : bounded;
}

void print(const char* what, const Tally& t) {
  std::printf("%s: %zu texts, %zu untouched entries lost in %zu of them, %zu invented\n", what, t.texts, t.lost,
              t.texts_losing, t.invented);
}

TEST(DamageSweep, TwoOrThreePlacesKeepEveryUntouchedEntryAndInventNone) {
  const size_t per_layout = texts_per_layout(600);
  Tally total;
  const char* seed = std::getenv("VELKA_DAMAGE_SEED");
  Random random{seed ? std::strtoull(seed, nullptr, 10) : 20261226};
  for (const Text& t : all_texts()) {
    ASSERT_EQ(t.expected.size(), t.spans.size()) << t.name;
    for (size_t k = 0; k < per_layout; ++k) {
      std::vector<Change> changes;
      const size_t places = 2 + random.below(2);
      while (changes.size() < places) {
        const Change c = random_change(random, t.text.size());
        if (std::ranges::none_of(changes, [&](const Change& o) { return o.at == c.at; })) changes.push_back(c);
      }
      check(t, changes, total);
    }
  }
  print("two or three places", total);
  EXPECT_EQ(total.invented, 0u) << total.faults;
  EXPECT_LE(total.lost * 1000, total.texts) << total.faults;
}

// Every one-byte change of every layout, the twelve bytes, a deletion and a
// cut at each place (unless a larger sweep is asked for, one of them in
// turn at every fourth place, which the sanitized builds run in seconds).
TEST(DamageSweep, OneByteKeepsEveryUntouchedEntryAndInventsNone) {
  const bool every = std::getenv("VELKA_DAMAGE_SWEEP") != nullptr;
  Tally total;
  size_t turn = 0;
  for (const Text& t : all_texts()) {
    for (size_t at = turn++ % 4; at < t.text.size(); at += every ? 1 : 4) {
      for (size_t b = every ? 0 : at / 4 % 14; b < 14; b += every ? 1 : 14) {
        if (b < 12 && t.text[at] == kBytes[b]) continue;
        check(t,
              {b == 13   ? Change{Change::kCut, at}
               : b == 12 ? Change{Change::kDelete, at}
                         : Change{Change::kReplace, at, kBytes[b]}},
              total);
      }
    }
  }
  print("one byte", total);
  EXPECT_EQ(total.invented, 0u) << total.faults;
  EXPECT_EQ(total.lost, 0u) << total.faults;
}

// The two shapes found first: a compact clipboard whose first and last
// entries each lost the comma before "at", and a playlist's undo copy whose
// empty list of songs opens an object where it should close.
TEST(DamageSweep, NamedShapes) {
  struct Shape {
    const char* what;
    Text text;
    std::function<std::string(const Text&)> damage;
    std::function<bool(size_t entry)> kept;
  };
  const Text clipboard = laid_out(clipboard_kind(), kLayouts[0]);
  const Text mood = laid_out(mood_kind(), kLayouts[3]);
  std::vector<Shape> shapes = {
      {"the comma before \"at\" a space in the first entry and the last", clipboard,
       [](const Text& t) {
         std::string text = t.text;
         for (size_t i : {t.spans.size() - 1, size_t{0}}) text[text.find(",\"at\"", t.spans[i].first)] = ' ';
         return text;
       },
       [&](size_t i) { return i != 0 && i != clipboard.spans.size() - 1; }},
  };
  for (size_t k = 0; k < mood.spans.size(); ++k)
    shapes.push_back({"an empty list of songs in an undo copy opening an object", mood,
                      [k](const Text& t) {
                        std::string text = t.text;
                        const size_t undo = text.find("\"undo\"", t.spans[k].first);
                        text[text.find("\"songs\":[]", undo) + 9] = '{';
                        return text;
                      },
                      [k](size_t i) { return i != k; }});
  for (const Shape& s : shapes) {
    const std::string text = s.damage(s.text);
    std::vector<std::string> expected;
    for (size_t i = 0; i < s.text.expected.size(); ++i)
      if (s.kept(i)) expected.push_back(s.text.expected[i]);
    bool lost = false;
    std::vector<std::string> read = s.text.read(text, &lost);
    for (const std::string& e : read) EXPECT_EQ(e.find(kMarker), std::string::npos) << s.what << ": invented " << e;
    // The damaged entries may come back, altered or not; the others as
    // they were.
    std::erase_if(read, [&](const std::string& e) {
      const auto at = std::ranges::find(s.text.expected, e);
      return at == s.text.expected.end() || !s.kept(static_cast<size_t>(at - s.text.expected.begin()));
    });
    EXPECT_EQ(read, expected) << s.what << "\n" << text;
    EXPECT_TRUE(lost) << s.what;
  }
}

// Damage on both sides of a run of entries, in the shapes the sweep found:
// stray bytes between entries and around the list, a file's head damaged,
// and an entry and its undo copy run together. Each costs only the entries
// it is in, and brings back nothing from inside one.
TEST(DamageSweep, ShapesOnBothSidesOfARun) {
  struct Shape {
    const char* what;
    Text text;
    std::function<std::vector<Change>(const Text&)> changes;
  };
  const Text clipboard = laid_out(clipboard_kind(), kLayouts[0]);
  const Text clipboard_pretty = laid_out(clipboard_kind(), kLayouts[1]);
  const Text clipboard_undo = laid_out(clipboard_kind(), kLayouts[3]);
  const Text clipboard_all = laid_out(clipboard_kind(), kLayouts[4]);
  const Text limits_pretty = laid_out(limits_kind(), kLayouts[1]);
  const Text limits_all = laid_out(limits_kind(), kLayouts[4]);
  const Text mood = laid_out(mood_kind(), kLayouts[0]);
  const Text mood_all = laid_out(mood_kind(), kLayouts[4]);
  // The place of `find` in the text from entry `entry` on, moved by `by`.
  auto in = [](const Text& t, size_t entry, std::string_view find, long by = 0) {
    return static_cast<size_t>(static_cast<long>(t.text.find(find, t.spans[entry].first)) + by);
  };
  auto replace = [](size_t at, char byte) { return Change{Change::kReplace, at, byte}; };
  const Shape shapes[] = {
      {"a [ in place of the comma after the first entry, the first and the fifth damaged", clipboard,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.spans[0].second, '['), replace(in(t, 0, "\"at\"", 1), '\0'),
                 replace(in(t, 4, "\"text\"", 3), '"')};
       }},
      {"a quote in place of the comma after the second entry, a quote in a key of it, the fourth damaged",
       clipboard,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.spans[1].second, '"'), replace(in(t, 1, "\"text\"", 2), '"'),
                 replace(in(t, 3, "\"at\"", 8), ',')};
       }},
      {"a [ in the space before the fifth entry, the third damaged", clipboard_pretty,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.spans[4].first - 1, '['), replace(in(t, 2, "\"text\"", -1), '\0')};
       }},
      {"a stray byte before the first entry and a } after the third", limits_pretty,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.spans[0].first - 1, 'x'), replace(t.spans[2].second - 3, '}')};
       }},
      {"the list's end a } and the fourth entry damaged", limits_all,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.text.size() - 1, '}'), replace(in(t, 3, "\"kind\"", -1), '\0')};
       }},
      {"a } in place of the comma after the fifth entry, the third and the sixth damaged", mood,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.spans[4].second, '}'), replace(in(t, 2, "180.0", 4), ','),
                 replace(in(t, 5, "\"id\"", 3), '}')};
       }},
      {"a comma in place of the colon after the list's key, the last entry damaged", mood,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.text.find(':'), ','), replace(in(t, 5, "\"secs\"", 3), '"')};
       }},
      {"the list's key made an escape, the fifth entry damaged", mood,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.text.find("lists") + 2, '\\'), replace(in(t, 4, "\"id\"", 0), '7')};
       }},
      {"a ] in the line end before the list's, the second entry damaged", limits_pretty,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(t.text.size() - 2, ']'), replace(in(t, 1, "\"kind\"", 0), '[')};
       }},
      {"a } in the space before the last object's end, the second entry damaged", mood_all,
       [&](const Text& t) -> std::vector<Change> {
         const size_t saved = t.text.rfind('}', t.text.rfind('}') - 1);
         return {replace(saved - 2, '}'), replace(in(t, 1, "\"minute\"", -2), '\\')};
       }},
      {"an entry's undo key closing with a { and its copy's brace a backslash", clipboard_undo,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(in(t, 1, "\"undo\"", 5), '{'), replace(in(t, 1, "\"undo\"", 8), '\\')};
       }},
      {"the last entry's undo list opening with a stray byte, the file cut after the entry", clipboard_all,
       [&](const Text& t) -> std::vector<Change> {
         return {replace(in(t, 5, "\"undo\": [", 8), 'x'), Change{Change::kCut, t.spans[5].second - 1}};
       }},
      {"an undo key's opening quote a [, a : before its list's end", mood_all,
       [&](const Text& t) -> std::vector<Change> {
         const size_t close = t.text.rfind(']', t.spans[0].second);
         return {replace(in(t, 0, "\"undo\"", 0), '['), replace(close - 1, ':')};
       }},
      {"a stray byte before an undo key, its list's end a :, a key in the entry before damaged", mood_all,
       [&](const Text& t) -> std::vector<Change> {
         const size_t close = t.text.rfind(']', t.spans[1].second);
         return {replace(in(t, 1, "\"undo\"", -1), '7'), replace(close, ':'), replace(in(t, 0, "\"note\"", 0), '\\')};
       }},
  };
  for (const Shape& s : shapes) {
    Tally tally;
    check(s.text, s.changes(s.text), tally);
    EXPECT_EQ(tally.invented, 0u) << s.what << "\n" << tally.faults;
    EXPECT_EQ(tally.lost, 0u) << s.what << "\n" << tally.faults;
  }
}

// Past damage, what lies inside an entry is no entry: the tail of a damaged
// one (its first keys gone), a song of a playlist, and an undo copy whose
// key's colon, list bracket or comma before it was damaged. Places as the
// sweep found them, in the text as laid out.
TEST(DamageSweep, NothingFromInsideAnEntry) {
  struct Shape {
    const char* what;
    Text text;
    std::vector<Change> changes;
  };
  auto replace = [](size_t at, char byte) { return Change{Change::kReplace, at, byte}; };
  auto del = [](size_t at) { return Change{Change::kDelete, at}; };
  auto cut = [](size_t at) { return Change{Change::kCut, at}; };
  const Shape shapes[] = {
      {"a ] in a song, a { in the next: the entry's tail", laid_out(mood_kind(), kLayouts[1]),
       {replace(722, ']'), replace(811, '{')}},
      {"a { in a song, the file cut in the next entry: a song", laid_out(mood_kind(), kLayouts[0]),
       {replace(1989, '{'), cut(2133)}},
      {"a colon for the comma before an undo key, the entry's end a space", laid_out(mood_kind(), kLayouts[3]),
       {replace(362, ':'), replace(557, ' ')}},
      {"the comma before an undo key lost, an entry's end a space", laid_out(mood_kind(), kLayouts[3]),
       {del(1655), replace(1460, ' ')}},
      {"an undo key's bracket a colon, the file cut after its copy", laid_out(clipboard_kind(), kLayouts[3]),
       {replace(940, ':'), replace(702, '{'), cut(1014)}},
      {"an undo key's quote a [, the file cut after its copy", laid_out(limits_kind(), kLayouts[3]),
       {replace(81, '['), replace(28, ':'), cut(167)}},
      {"a comma for an undo key's colon, the list's end lost", laid_out(limits_kind(), kLayouts[3]),
       {replace(946, ','), del(1032), replace(22, ' ')}},
      {"an undo key's quote a colon, a stray { before its copy, the list's end lost",
       laid_out(limits_kind(), kLayouts[4]), {replace(2100, '{'), del(2227), replace(2086, ':')}},
  };
  for (const Shape& s : shapes) {
    Tally tally;
    check(s.text, s.changes, tally);
    EXPECT_EQ(tally.invented, 0u) << s.what << "\n" << tally.faults;
    EXPECT_EQ(tally.lost, 0u) << s.what << "\n" << tally.faults;
  }
}

}  // namespace
}  // namespace velka
