// The files of records the program keeps, the mood history, the clipboard
// history, the plan limits, the warnings switched off and the dismissed
// alerts, under one table of damage: what a damaged file gives back is only
// what it holds, and no less than every whole entry around the damage,
// wherever the damage sits and whatever the file's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/clipboard_history.h"
#include "app/state_files.h"
#include "claude/state/plan_limits.h"
#include "json/json.h"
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
  std::vector<std::string> required;  // keys an entry does not read without
  std::function<std::vector<std::string>(const std::string& text, bool* lost)> read;
  // Keys an entry may leave out, each with the value it then takes.
  std::vector<std::pair<std::string, json::Value>> defaults = {};
};

File mood_file() {
  auto record_text = [](const Record& r) {
    const std::string file = write_mood_history({r});
    return file.substr(10, file.size() - 12);  // between {"lists":[ and ]}
  };
  File f{"mood_history.json", R"({"lists":[)", "]}", {}, {"day", "minute"}, {}};
  f.defaults = {{"verdict", nullptr}, {"songs", json::Array{}}, {"title", ""}, {"when", json::Value(json::Object{{"day", 0}, {"hour", 0}, {"minute", 0}})}};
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
  File f{"clipboard.json", "[", "]", {}, {"kind", "text", "at"}, {}};
  f.defaults = {{"pinned", false}};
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
  File f{"limits.json", "[", "]", {}, {"kind", "percent_used"}, {}};
  f.defaults = {{"resets_at", nullptr}};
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
    // A key an entry does not read without, with a damaged byte, in a file
    // that still reads whole.
    for (const std::string& key : f.required) {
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
  // The mood history's one key, damaged: the records are all still there,
  // and the file is set aside before a save would leave them out.
  const File mood = mood_file();
  for (const char* open : {R"({"lisst":[)", R"({"list":[)", R"({"lists"[)", R"({"lists":{)", R"({"lists":[[)"}) {
    File damaged = mood;
    damaged.open = open;
    bool lost = false;
    EXPECT_EQ(mood.read(joined(damaged, mood.entries), &lost), mood.entries) << open;
    EXPECT_TRUE(lost) << open;
  }
}

// A file as it stands on disk: its text, where each entry sits in it, and
// each entry as its reader gives it back, written again.
struct OnDisk {
  std::string name;
  std::string text;
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::string> expected;
  std::function<std::vector<std::string>(const std::string& text, bool* lost)> read;
  bool ordered = true;  // entries come back in the order of the text, else in an order of their own
  std::string_view never = {};  // words of the objects shaped as entries that are none of the file's
};

OnDisk as_written(const File& f) {
  OnDisk d{f.name, joined(f, f.entries), {}, f.entries, f.read};
  for (const std::string& entry : f.entries) d.spans.emplace_back(d.text.find(entry), d.text.find(entry) + entry.size());
  return d;
}

// Every object's keys in the other order, at every level.
json::Value reversed(json::Value v) {
  if (v.is_object()) {
    json::Object members = v.as_object();
    std::reverse(members.begin(), members.end());
    for (auto& [key, value] : members) value = reversed(value);
    return json::Value(std::move(members));
  }
  if (v.is_array()) {
    json::Array elements = v.as_array();
    for (auto& e : elements) e = reversed(e);
    return json::Value(std::move(elements));
  }
  return v;
}

// A file as an editor saves it: line ends of CR LF, indented, every
// object's keys in the other order and a key of the user's in each entry.
// `open` and `close` are the text around the entries, `inset` what each
// line of an entry begins with.
OnDisk in_an_editor(std::string name, const std::vector<std::string>& pieces, std::vector<std::string> expected,
                    std::string open, std::string close,
                    std::function<std::vector<std::string>(const std::string&, bool*)> read) {
  OnDisk d{std::move(name), std::move(open), {}, std::move(expected), std::move(read)};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) d.text += ",\r\n";
    d.text += "    ";
    d.spans.emplace_back(d.text.size(), d.text.size() + pieces[i].size());
    d.text += pieces[i];
  }
  d.text += close;
  return d;
}

// `stored`: the entries as they stand in the file, read back as its own.
OnDisk in_an_editor(const File& f, const std::vector<std::string>& stored, std::string how) {
  std::vector<std::string> pieces;
  for (const std::string& entry : stored) {
    json::Value v = reversed(*json::parse(entry));
    v.as_object().emplace_back("note", "kept by hand");
    std::string text = json::write(v, {.pretty = true});
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 7)) text.replace(at, 1, "\r\n    ");
    pieces.push_back(text);
  }
  const bool keyed = f.open != "[";
  return in_an_editor(std::string(f.name) + " " + how, pieces, f.entries, keyed ? "{\r\n  \"lists\": [\r\n" : "[\r\n",
                      keyed ? "\r\n  ]\r\n}\r\n" : "\r\n]\r\n", f.read);
}

OnDisk in_an_editor(const File& f) { return in_an_editor(f, f.entries, "as an editor saves it"); }

// An entry as it stood before an edit: each of its texts changed but the
// name of its kind, so that it reads as an entry of the file.
constexpr std::string_view kBefore = " before";
json::Value earlier(json::Value v) {
  for (auto& [key, value] : v.as_object())
    if (value.is_string() && key != "kind") value = value.as_string() + std::string(kBefore);
  return v;
}

// Each entry with the undo list an editor keeps of it: the entry as it
// stood before, in the file's own form.
std::vector<std::string> with_undo_lists(const File& f) {
  std::vector<std::string> stored;
  for (const std::string& entry : f.entries) {
    json::Value v = *json::parse(entry);
    v.as_object().emplace_back("undo", json::Array{earlier(v)});
    stored.push_back(json::write(v));
  }
  return stored;
}

// The file with entries in its own form where a whole file may hold them
// and none is one of its entries: in each entry's undo list, and in a keyed
// file in a list under another key before the file's own and in one after
// it.
OnDisk with_entries_inside(const File& f) {
  File inside = f;
  inside.entries = with_undo_lists(f);
  if (f.open != "[") {
    const std::string lists = json::write(earlier(*json::parse(f.entries.front()))) + "," +
                              json::write(earlier(*json::parse(f.entries.back())));
    inside.open = R"({"backup":[)" + lists + R"(],"lists":[)";
    inside.close = R"(],"archive":[)" + lists + "]}";
  }
  OnDisk d = as_written(inside);
  d.name = std::string(f.name) + " with entries inside";
  d.expected = f.entries;
  d.never = kBefore;
  return d;
}

std::string string_text(std::string_view s) {
  std::string out;
  json::append_string(out, s);
  return out;
}

// The texts files, as written and as an editor saves them.
std::vector<OnDisk> text_files() {
  const std::vector<std::string> warnings = {"hw-2291-essay", "hw-2292-lab \"report\" \\ part 2", "hw-2293-reading",
                                             "hw-2294-quiz"};
  const std::vector<std::pair<std::string, std::string>> alerts = {{"alert-17", "2026-12-26T08:00:00Z"},
                                                                   {"alert-18 \"b\"", "2026-12-27T08:00:00+01:00"},
                                                                   {"alert-19", "not a date"},
                                                                   {"alert-20", "2026-12-29T08:00:00Z"}};
  auto read_warnings = [](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const std::string& key : read_warnings_off(text, lost)) out.push_back(string_text(key));
    return out;
  };
  auto read_alerts = [](const std::string& text, bool* lost) {
    std::vector<std::string> out;
    for (const auto& [id, expiry] : read_urgent_dismissed(text, lost)) out.push_back(string_text(id) + ":" + string_text(expiry));
    return out;
  };
  std::vector<std::string> warning_texts, alert_texts, alert_pieces;
  for (const std::string& w : warnings) warning_texts.push_back(string_text(w));
  for (const auto& [id, expiry] : alerts) {
    alert_texts.push_back(string_text(id) + ":" + string_text(expiry));
    alert_pieces.push_back(string_text(id) + ": " + string_text(expiry));
  }
  File warnings_file{"warnings-off.json", "[", "]", warning_texts, {}, read_warnings};
  File alerts_file{"urgent-dismissed.json", "{", "}", alert_texts, {}, read_alerts};
  std::vector<OnDisk> files = {
      as_written(warnings_file),
      in_an_editor("warnings-off.json as an editor saves it", warning_texts, warning_texts, "[\r\n", "\r\n]\r\n",
                   read_warnings),
      as_written(alerts_file),
      in_an_editor("urgent-dismissed.json as an editor saves it", alert_pieces, alert_texts, "{\r\n", "\r\n}\r\n",
                   read_alerts)};
  files[2].ordered = files[3].ordered = false;  // by id
  return files;
}

// One-byte changes at every place of a file: each byte deleted, and bytes
// that matter to JSON put before it and in its place, in turn from a set,
// so that every byte of the set meets every part of the file. Every entry
// the change is not inside comes back, in order, and nothing else but the
// changed entry, altered, where it was. Gives the changes that failed.
size_t one_byte_changes_failing(const OnDisk& d) {
  constexpr std::string_view kBytes = "\"\\[]{},:x0 \xff";
  const std::string& text = d.text;
  const auto& spans = d.spans;
  const std::vector<std::string>& entries = d.expected;
  size_t rounds = 0, failures = 0;
  auto check = [&](const std::string& damaged, size_t at, bool inserted, const std::string& change) {
    ++rounds;
    // The entry the change is inside, if any: a byte put before an entry's
    // first byte or after its last leaves it whole, but for a backslash
    // that comes to stand just before a text's opening quote, which it
    // escapes.
    std::optional<size_t> hit;
    for (size_t i = 0; i < spans.size(); ++i) {
      if (inserted ? spans[i].first < at && at < spans[i].second : spans[i].first <= at && at < spans[i].second) hit = i;
      const size_t before = inserted ? spans[i].first : spans[i].first - 1;
      if (text[spans[i].first] == '"' && at == before && damaged[at] == '\\' && damaged.size() >= text.size()) hit = i;
    }
    bool lost = false;
    const std::vector<std::string> read = d.read(damaged, &lost);
    size_t i = 0;
    std::string fault;
    if (!d.ordered) {
      // Each entry read is one of the file's, the changed one aside.
      std::vector<std::string> left = entries;
      size_t strangers = 0;
      for (const std::string& entry : read) {
        auto found = std::ranges::find(left, entry);
        if (found != left.end())
          left.erase(found);
        else if (++strangers > (hit ? 1u : 0u))
          fault += "invented " + entry + "; ";
      }
      for (const std::string& entry : left)
        if (!hit || entry != entries[*hit]) fault += "lost " + entry + "; ";
      i = entries.size();
    }
    for (const std::string& entry : d.ordered ? read : std::vector<std::string>{}) {
      while (i < entries.size() && entry != entries[i]) {
        if (hit == i) break;
        fault += "lost entry " + std::to_string(i) + "; ";
        ++i;
      }
      if (i == entries.size()) {
        fault += "invented " + entry + "; ";
        break;
      }
      if (hit == i && entry != entries[i] && i + 1 < entries.size() && entry == entries[i + 1]) ++i;
      ++i;
    }
    for (; d.ordered && i < entries.size(); ++i)
      if (hit != i) fault += "lost entry " + std::to_string(i) + "; ";
    // Not even in the place of the changed entry.
    for (const std::string& entry : read)
      if (!d.never.empty() && entry.find(d.never) != std::string::npos) fault += "invented " + entry + "; ";
    if (damaged != text && read.size() < entries.size()) {
      EXPECT_TRUE(lost) << d.name << ": " << change;
    }
    if (!fault.empty() && ++failures <= 5) {
      ADD_FAILURE() << d.name << ": " << change << ": " << fault << "\n" << damaged;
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
  if (failures) ADD_FAILURE() << d.name << ": " << failures << " of " << rounds << " changes failed";
  return failures;
}

TEST(DamagedFiles, NoOneByteChangeLosesAWholeEntryOrInventsOne) {
  for (const File& f : record_files()) EXPECT_EQ(one_byte_changes_failing(as_written(f)), 0u) << f.name;
}

// The same in the layouts a whole file may have: what an editor saves
// reads whole, and damage in it costs no more than in the written form.
TEST(DamagedFiles, NoOneByteChangeInAnEditorsLayoutLosesAWholeEntryOrInventsOne) {
  std::vector<OnDisk> files = text_files();
  for (const File& f : record_files()) files.push_back(in_an_editor(f));
  for (const OnDisk& d : files) {
    bool lost = false;
    ASSERT_EQ(d.read(d.text, &lost), d.expected) << d.name << "\n" << d.text;
    ASSERT_FALSE(lost) << d.name;
    EXPECT_EQ(one_byte_changes_failing(d), 0u) << d.name;
  }
}

// Entries in the file's own form inside an entry (an editor's undo list)
// or in a list under another key are none of the file's, wherever damage
// puts the reading out of step.
std::vector<File> files_without_shaped_words() {
  std::vector<File> files = record_files();
  for (File& f : files) f.entries.erase(f.entries.begin() + 1);  // the shaped words are the other tests'
  return files;
}

void expect_no_one_byte_change_fails(const OnDisk& d) {
  bool lost = false;
  ASSERT_EQ(d.read(d.text, &lost), d.expected) << d.name << "\n" << d.text;
  ASSERT_FALSE(lost) << d.name;
  EXPECT_EQ(one_byte_changes_failing(d), 0u) << d.name;
}

TEST(DamagedFiles, NoOneByteChangeTakesAnEntryFromInsideAnotherOrFromAnotherList) {
  for (const File& f : files_without_shaped_words()) expect_no_one_byte_change_fails(with_entries_inside(f));
}

TEST(DamagedFiles, NoOneByteChangeInAnEditorsLayoutTakesAnEntryFromInsideAnother) {
  for (const File& f : files_without_shaped_words()) {
    OnDisk d = in_an_editor(f, with_undo_lists(f), "with undo lists, as an editor saves it");
    d.never = kBefore;
    expect_no_one_byte_change_fails(d);
  }
}

// A key an entry may leave out takes its default in a whole file, which
// reads whole as its form says, whatever else the entry holds: a key the
// form does not know (a note a tool added), in its place or beside it.
// Past damage elsewhere it is still taken back as an entry of the list.
TEST(DamagedFiles, AKeyLeftOutTakesItsDefaultWhateverElseTheEntryHolds) {
  for (const File& f : record_files()) {
    for (const auto& [key, value] : f.defaults) {
      json::Value entry = *json::parse(f.entries[1]);
      json::Object& members = entry.as_object();
      auto member = std::ranges::find_if(members, [&](const json::Member& m) { return m.first == key; });
      ASSERT_NE(member, members.end()) << f.name << ": " << key;
      member->second = value;
      std::vector<std::string> expected = f.entries;
      expected[1] = json::write(entry);
      const json::Value left_out = [&] {
        json::Value v = entry;
        std::erase_if(v.as_object(), [&](const json::Member& m) { return m.first == key; });
        return v;
      }();
      struct Form {
        const char* what;
        json::Value entry;
      };
      std::vector<Form> forms = {{"left out", left_out}, {"with another key in its place", entry},
                                 {"with another key after the others", left_out}};
      for (auto& m : forms[1].entry.as_object())
        if (m.first == key) m = {"source", "a tool's note"};
      forms[2].entry.as_object().emplace_back("colour", json::Object{{"kind", "Text"}});
      for (const Form& form : forms) {
        std::vector<std::string> entries = f.entries;
        entries[1] = json::write(form.entry);
        bool lost = false;
        EXPECT_EQ(f.read(joined(f, entries), &lost), expected) << f.name << ", " << key << " " << form.what;
        EXPECT_FALSE(lost) << f.name << ", " << key << " " << form.what;
        // The comma after the next entry lost.
        entries[2] += entries[3];
        entries.pop_back();
        lost = false;
        EXPECT_EQ(f.read(joined(f, entries), &lost), expected) << f.name << ": " << joined(f, entries);
        EXPECT_TRUE(lost) << f.name << ", " << key << " " << form.what;
      }
    }
  }
}

}  // namespace
}  // namespace velka
