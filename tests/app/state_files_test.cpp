// The start-up readers of the state files fail soft.
#include "app/state_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>

#include "app/clipboard_history.h"
#include "base/file_io.h"
#include "base/time.h"
#include "claude/state/plan_limits.h"
#include "claude/usage/usage_index.h"
#include "digest/dismissals.h"
#include "digest/record_io.h"
#include "digest/saved_file.h"
#include "app/panel_actions.h"
#include "mood/history.h"
#include "support/profile_test.h"
#include "support/support.h"

namespace velka {
namespace {

// An element that is not a string costs only itself.
TEST(WarningsOff, ArrayOfStringsKeepingEachThatReads) {
  struct Case {
    std::optional<std::string> bytes;
    std::vector<std::string> keys;
    bool lost;
  };
  const std::vector<Case> cases = {
      {R"(["a","b"])", {"a", "b"}, false},
      {" [\"a\"] \r\n", {"a"}, false},
      {std::nullopt, {}, false},
      {"", {}, true},
      {R"({"a":1})", {}, true},
      {R"(["a",1,"b"])", {"a", "b"}, true},
      {R"(["a",{"b":"c"},null])", {"a"}, true},
      {R"(["a"] x)", {"a"}, true},
      {"[\"\xff\"]", {}, true},
  };
  for (const auto& c : cases) {
    bool lost = false;
    EXPECT_EQ(read_warnings_off(c.bytes, &lost), c.keys) << c.bytes.value_or("<none>");
    EXPECT_EQ(lost, c.lost) << c.bytes.value_or("<none>");
  }
}

TEST(UrgentDismissed, LastValueWinsAndPastTimesAreDropped) {
  auto dismissed = read_urgent_dismissed(
      R"({"a":"2020-01-01T00:00:00Z","b":"not a date","c":"2999-01-01T00:00:00Z","c":"2000-01-01T00:00:00+01:00"})");
  ASSERT_EQ(dismissed.size(), 3u);
  EXPECT_EQ(dismissed["c"], "2000-01-01T00:00:00+01:00");
  drop_expired_dismissals(dismissed, now_unix_seconds());
  EXPECT_EQ(dismissed.size(), 1u);
  EXPECT_EQ(dismissed.count("b"), 1u);

  auto future = read_urgent_dismissed(R"({"x":"2999-01-01T00:00:00Z"})");
  drop_expired_dismissals(future, now_unix_seconds());
  EXPECT_EQ(future.size(), 1u);
  // Exactly now counts as passed.
  auto edge = read_urgent_dismissed(R"({"x":"2026-01-01T00:00:00Z"})");
  drop_expired_dismissals(edge, 1767225600);
  EXPECT_TRUE(edge.empty());

}

// What reads is kept; `lost` says whether anything of the file was left
// behind, so that its loader keeps the file aside.
TEST(UrgentDismissed, KeepsTheEntriesThatReadAndSaysWhatWasLost) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::optional<std::string> bytes;
    Map dismissed;
    bool lost;
  };
  const std::vector<Case> cases = {
      {R"({"a":"x","b":"y"})", {{"a", "x"}, {"b", "y"}}, false},
      {R"({"a":1,"b":"y","c":null})", {{"b", "y"}}, true},
      {R"({"a":{"b":"c"}})", {}, true},
      {R"(["a"])", {}, true},
      {R"({"a":"x"} x)", {{"a", "x"}}, true},
      {R"({"a":"x",)", {{"a", "x"}}, true},  // cut short
      {"{\"\xff\":\"x\"}", {}, true},
      {"", {}, true},
      {std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    bool lost = false;
    EXPECT_EQ(read_urgent_dismissed(c.bytes, &lost), c.dismissed) << c.bytes.value_or("<none>");
    EXPECT_EQ(lost, c.lost) << c.bytes.value_or("<none>");
  }
}

// A key given twice is no reason to lose the history: inside a value the
// reader skips it changes nothing, and a known key takes its later value.
TEST(ClipboardFile, DuplicateKeysKeepTheHistory) {
  struct Case {
    const char* bytes;
    const char* text;  // of the only entry
    uint64_t at;
  } cases[] = {
      {R"([{"kind":"Text","text":"a","at":1,"pinned":false,"extra":{"x":1,"x":2}}])", "a", 1},
      {R"([{"kind":"Text","text":"a","at":1,"pinned":false,"extra":[{"y":[],"y":null}]}])", "a", 1},
      {R"([{"kind":"Text","text":"old","at":1,"pinned":false,"text":"new"}])", "new", 1},
      {R"([{"kind":"Text","text":"a","at":1,"pinned":false,"at":9}])", "a", 9},
  };
  for (const auto& c : cases) {
    auto items = read_clipboard_items(std::string(c.bytes));
    ASSERT_EQ(items.size(), 1u) << c.bytes;
    EXPECT_EQ(items[0].text, c.text) << c.bytes;
    EXPECT_EQ(items[0].at, c.at) << c.bytes;
  }
  // The later value is what is checked: a bad one still refuses the file.
  EXPECT_TRUE(read_clipboard_items(std::string(R"([{"kind":"Text","text":"a","at":1,"pinned":false,"at":-1}])")).empty());
}

TEST(ClipboardFile, ReadsTexts) {
  bool lost = false;
  auto items = read_clipboard_items(
      R"([{"kind":"Link","text":"https://x","at":5,"pinned":true},{"text":"b","kind":"Text","pinned":false,"at":7,"extra":[1]}] )",
      &lost);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(lost);
  EXPECT_EQ(items[0].kind, ClipKind::Link);
  EXPECT_TRUE(items[0].pinned);
  EXPECT_EQ(items[1].at, 7u);
  EXPECT_FALSE(items[1].pinned);
}

// One entry that does not read costs only itself: the good ones around it
// stay. An image entry is one of those, since images are never written and
// one read back would have no picture to paste.
TEST(ClipboardFile, AnEntryThatDoesNotReadIsSkipped) {
  const std::string good_a = R"({"kind":"Text","text":"a","at":1,"pinned":true})";
  const std::string good_b = R"({"kind":"Code","text":"b;","at":2,"pinned":false})";
  for (const char* bad : {R"({"kind":"Text","text":"x"})", R"({"kind":"Text","txt":"x","at":1,"pinned":false})",
                          R"({"kind":"text","text":"x","at":1})",
                          R"({"kind":"Text","text":"x","at":-1})", R"({"kind":"Text","text":"x","at":1.5})",
                          R"({"kind":"Text","text":"x","at":1,"pinned":1})", R"({"kind":"Image","text":"x","at":1})",
                          R"({"kind":"Image","text":"Image 2 × 2","at":1,"pinned":false})", "1", "null", "[]",
                          R"({"kind":"Text","text":"x","at":1,"at":-1})"}) {
    bool lost = false;
    auto items = read_clipboard_items("[" + good_a + "," + bad + "," + good_b + "]", &lost);
    ASSERT_EQ(items.size(), 2u) << bad;
    EXPECT_EQ(items[0].text, "a") << bad;
    EXPECT_TRUE(items[0].pinned) << bad;
    EXPECT_EQ(items[1].kind, ClipKind::Code) << bad;
    EXPECT_TRUE(lost) << bad;
  }
}

TEST(ClipboardFile, AFileThatDoesNotReadAtAllGivesNothingAndSaysSo) {
  struct Case {
    std::optional<std::string> bytes;
    bool lost;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"Text","text":"a","at":1})", true},                // not an array
      {"[{\"kind\":\"Text\",\"text\":\"a\",\"at\":1,\"\xc3\":1}]", true},  // a key that is not UTF-8
      {R"([{"kind":"Text","text":"a","at":1)", true},                // cut inside the only entry
      {"", true},
      {"x[]", true},
      {"[]", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    bool lost = false;
    EXPECT_TRUE(read_clipboard_items(c.bytes, &lost).empty()) << c.bytes.value_or("<none>");
    EXPECT_EQ(lost, c.lost) << c.bytes.value_or("<none>");
  }
}

// Damage at the text level, which no whole-text reader gets past, costs only
// the entry it sits in: the entries around it, pinned ones too, stay.
const std::vector<std::pair<const char*, std::string>>& damaged_texts() {
  static const std::vector<std::pair<const char*, std::string>> texts = {
      {"bytes that are not UTF-8", "\"bad \xff\xfe bytes\""},
      {"a lone surrogate escape", R"("half \ud83d pair")"},
      {"a raw control byte", "\"tab\there\""},
      {"a raw line feed", "\"two\nlines\""},
      {"a bad escape", R"("bad \q escape")"},
      {"a number out of range", "1e400"},
      {"nesting too deep", std::string(127, '[') + std::string(127, ']')},
      {"a stray word", "tru"},
  };
  return texts;
}

TEST(ClipboardFile, DamageInsideOneEntryCostsOnlyThatEntry) {
  const std::string pinned = R"({"kind":"Text","text":"pinned words","at":1,"pinned":true})";
  const std::string other = R"({"kind":"Link","text":"https://example.org","at":2,"pinned":false})";
  for (const auto& [what, damage] : damaged_texts()) {
    for (const std::string& bad : {R"({"kind":"Text","text":)" + damage + R"(,"at":3})",
                                   R"({"kind":"Text","text":"t","at":3,"extra":)" + damage + "}"}) {
      bool lost = false;
      auto items = read_clipboard_items("[" + pinned + ",\n" + bad + ",\n" + other + "]", &lost);
      ASSERT_EQ(items.size(), 2u) << what;
      EXPECT_EQ(items[0].text, "pinned words") << what;
      EXPECT_TRUE(items[0].pinned) << what;
      EXPECT_EQ(items[1].kind, ClipKind::Link) << what;
      EXPECT_TRUE(lost) << what;
    }
  }
  // A file cut short keeps every entry before the cut.
  bool lost = false;
  auto cut = read_clipboard_items("[" + pinned + "," + other + R"(,{"kind":"Te)", &lost);
  EXPECT_EQ(cut.size(), 2u);
  EXPECT_TRUE(lost);
  // Past damage an entry is taken in any order of its keys and with others
  // beside them. One that leaves "pinned" out, as a whole file may, is
  // taken only where another entry or the file's end follows it: one cut
  // short by a stray quote in its text lacks the keys after it too.
  struct Form {
    const char* entry;
    size_t whole;  // entries read from a whole file of it and the pinned one
  } forms[] = {
      {R"({"kind":"Text","text":"t","at":3})", 2},
      {R"({"text":"t","kind":"Text","at":3,"pinned":false})", 2},
      {R"({"kind":"Text","text":"t","at":3,"pinned":false,"extra":1})", 2},
  };
  for (const Form& form : forms) {
    lost = false;
    EXPECT_EQ(read_clipboard_items("[" + pinned + "," + form.entry + "]", &lost).size(), form.whole) << form.entry;
    EXPECT_FALSE(lost) << form.entry;
    lost = false;
    const bool whole_form = std::string_view(form.entry).find("pinned") != std::string_view::npos;
    EXPECT_EQ(read_clipboard_items("[" + pinned + "," + form.entry + ",\"\xff\"]", &lost).size(), whole_form ? 2u : 1u)
        << form.entry;
    EXPECT_TRUE(lost) << form.entry;
  }
}

TEST(UrgentDismissed, DamageInsideOneMemberCostsOnlyThatMember) {
  using Map = std::map<std::string, std::string>;
  for (const auto& [what, damage] : damaged_texts()) {
    for (const std::string& bad : {R"("b":)" + damage, damage + R"(:"2999-01-01T00:00:00Z")"}) {
      bool lost = false;
      auto dismissed =
          read_urgent_dismissed(R"({"a":"2999-01-01T00:00:00Z",)" + bad + R"(,"c":"2998-01-01T00:00:00Z"})", &lost);
      EXPECT_EQ(dismissed, (Map{{"a", "2999-01-01T00:00:00Z"}, {"c", "2998-01-01T00:00:00Z"}})) << what;
      EXPECT_TRUE(lost) << what;
    }
  }
  // The later of two members with one key still wins in a damaged text.
  auto twice = read_urgent_dismissed(R"({"a":"1","a":"2",1e400})");
  EXPECT_EQ(twice, (Map{{"a", "2"}}));
}

TEST(WarningsOff, DamageInsideOneElementCostsOnlyThatElement) {
  for (const auto& [what, damage] : damaged_texts()) {
    bool lost = false;
    EXPECT_EQ(read_warnings_off(R"(["wifi",)" + damage + R"(,"battery"])", &lost),
              (std::vector<std::string>{"wifi", "battery"}))
        << what;
    EXPECT_TRUE(lost) << what;
  }
}

// In a profile of its own: a damaged file is logged.
class StateFileDisk : public test::ProfileTest {
 protected:
  std::filesystem::path at(const char* name) const { return files_.path() / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(files_.path())) out.push_back(path_to_utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
  test::TempDir files_;
};

// A file the loader could not take whole is kept aside before anything can
// save over it; a file that reads whole, or none, leaves the folder alone.
TEST_F(StateFileDisk, LoadersKeepADamagedFileAside) {
  const std::string cut = R"([{"kind":"Text","text":"pinned words","at":1,"pinned":true},{"kind")";
  test::write_file(at("clipboard.json"), cut);
  EXPECT_EQ(load_clipboard_items(at("clipboard.json")).size(), 1u);
  EXPECT_EQ(test::read_file(at("clipboard.json.bad")), cut);

  const std::string partly = R"([{"kind":"Text","text":"kept","at":1,"pinned":false},{"kind":"Image","text":"i","at":2}])";
  test::write_file(at("clipboard.json"), partly);
  EXPECT_EQ(load_clipboard_items(at("clipboard.json")).size(), 1u);

  const std::string dismissed = R"({"a":"2999-01-01T00:00:00Z","b":7})";
  test::write_file(at("urgent-dismissed.json"), dismissed);
  EXPECT_EQ(load_urgent_dismissed(at("urgent-dismissed.json")).size(), 1u);
  EXPECT_EQ(test::read_file(at("urgent-dismissed.json.bad")), dismissed);

  const auto before = names();
  EXPECT_EQ(before.size(), 5u);  // the two files, the clipboard's two kept copies, the dismissals' one
  EXPECT_EQ(test::read_file(at("clipboard.json.bad")), cut);  // the first copy stays as it was
  for (const auto& name : before) {
    if (name.starts_with("clipboard.json.bad-")) { EXPECT_EQ(test::read_file(at(name.c_str())), partly); }
  }

  test::write_file(at("clipboard.json"), "[]");
  test::write_file(at("urgent-dismissed.json"), "{}");
  load_clipboard_items(at("clipboard.json"));
  load_urgent_dismissed(at("urgent-dismissed.json"));
  load_clipboard_items(at("missing.json"));
  EXPECT_EQ(names(), before);
}

// Damaged in its first entry and in its last, a history keeps the entries
// between them through the next save: the file written again holds them,
// and the file as it was is kept aside whole.
TEST_F(StateFileDisk, ASaveAfterADamagedReadKeepsEveryUntouchedEntry) {
  ClipboardHistory written;
  for (uint64_t i = 0; i < 6; ++i) written.items.push_back({ClipKind::Text, "copied " + std::to_string(i), i + 1, i == 2, {}});
  std::string damaged = clipboard_history_json(written);
  for (const char* text : {"\"copied 5\",", "\"copied 0\","}) damaged[damaged.find(text) + std::strlen(text) - 1] = ' ';
  test::write_file(at("clipboard.json"), damaged);

  ClipboardHistory loaded;
  loaded.path = path_to_utf8(at("clipboard.json"));
  loaded.items = load_clipboard_items(at("clipboard.json"));
  ASSERT_TRUE(save_clipboard_history(loaded));
  ClipboardHistory untouched;
  untouched.items.assign(written.items.begin() + 1, written.items.end() - 1);
  EXPECT_EQ(test::read_file(at("clipboard.json")), clipboard_history_json(untouched));
  EXPECT_EQ(test::read_file(at("clipboard.json.bad")), damaged);

  std::vector<Record> lists(4);
  for (uint64_t i = 0; i < lists.size(); ++i) lists[i].id = i + 1, lists[i].title = "list " + std::to_string(i);
  std::string history = write_mood_history(lists);
  history.replace(history.find("\"title\":\"list 1\""), 1, "{");
  test::write_file(at("mood_history.json"), history);
  Memory memory = load_mood_history(at("mood_history.json"), 80, Routine{}, false);
  save_mood_history(memory);
  lists.erase(lists.begin() + 1);
  EXPECT_EQ(test::read_file(at("mood_history.json")), write_mood_history(lists));
  EXPECT_EQ(test::read_file(at("mood_history.json.bad")), history);
}

TEST_F(StateFileDisk, SwitchedOffWarningsKeepWhatReadsAndTheFileAside) {
  const std::string damaged = "[\"wifi\",\"\xff\",\"battery\"]";
  test::write_file(at("warnings-off.json"), damaged);
  EXPECT_EQ(load_warnings_off(at("warnings-off.json")), (std::vector<std::string>{"wifi", "battery"}));
  EXPECT_EQ(test::read_file(at("warnings-off.json.bad")), damaged);
  test::write_file(at("warnings-off.json"), R"(["wifi"])");
  EXPECT_EQ(load_warnings_off(at("warnings-off.json")), (std::vector<std::string>{"wifi"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"warnings-off.json", "warnings-off.json.bad"}));
}

// A folder where a state file belongs fails every save of it, silently: the
// log says so once, when the file is read at start-up, and never again at a
// save.
class FolderInPlace : public test::ProfileTest {};

TEST_F(FolderInPlace, IsLoggedOnceWhenReadAndNeverAtASave) {
  using Path = std::filesystem::path;
  struct Case {
    const char* name;
    std::function<void(const Path&)> load;
    std::function<void(const Path&)> save;  // none: saved by another module
  };
  const Case cases[] = {
      {"clipboard.json", [](const Path& p) { EXPECT_TRUE(load_clipboard_items(p).empty()); },
       [](const Path& p) {
         ClipboardHistory history;
         history.path = path_to_utf8(p);
         history.items = {ClipItem{ClipKind::Text, "copied", 1, false, {}}};
         EXPECT_FALSE(save_clipboard_history(history));
       }},
      {"mood_history.json", [](const Path& p) { EXPECT_TRUE(load_mood_history(p, 80, Routine{}, false).lists.empty()); },
       [](const Path& p) {
         Memory memory;
         memory.path = p;
         add_playlist_record(memory, Playlist{}, 5);
       }},
      {"limits.json",
       [](const Path& p) {
         ClaudeState state;
         state.limits_file = p;
         load_saved_rate_limits(state);
       },
       [](const Path& p) {
         ClaudeState state;
         state.limits_file = p;
         apply_rate_limits(state, {{"five_hour", 12.0f, "2999-01-01T00:00:00Z"}});
       }},
      {"usage-index.json", [](const Path& p) { EXPECT_EQ(usage::load_usage_index_from(p.parent_path()), usage::Index{}); },
       [](const Path& p) { usage::write_usage_index_to(p.parent_path(), usage::Index{}); }},
      {"urgent-dismissed.json", [](const Path& p) { EXPECT_TRUE(load_urgent_dismissed(p).empty()); }, {}},
      {"warnings-off.json", [](const Path& p) { EXPECT_TRUE(load_warnings_off(p).empty()); }, {}},
  };
  auto lines_naming = [&](const Path& p) {
    const std::string log = log_text();
    const std::string line = path_to_utf8(p) + " is a folder, not a file: nothing is saved to it until it is moved away";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  };
  for (const Case& c : cases) {
    const Path folder = dir_.path() / "state" / c.name;
    std::filesystem::create_directories(folder / "inside");
    c.load(folder);
    EXPECT_EQ(lines_naming(folder), 1u) << c.name << "\n" << log_text();
    if (c.save) {
      const std::string log = log_text();
      c.save(folder);
      c.save(folder);
      EXPECT_EQ(log_text(), log) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside")) << c.name;
  }
  // Only the folders are there: no save left a temporary beside them.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path() / "state")) ++entries;
  EXPECT_EQ(entries, std::size(cases));
  // A missing file or one that reads says nothing.
  const std::string log = log_text();
  test::write_file(dir_.path() / "state" / "read.json", "[]");
  (void)load_clipboard_items(dir_.path() / "state" / "read.json");
  (void)load_clipboard_items(dir_.path() / "state" / "missing.json");
  EXPECT_EQ(log_text(), log);
}

// Every state file read at start-up, as the program's own writer writes it.
// With a byte-order mark before it (an editor's "UTF-8 with BOM", Windows
// PowerShell 5.1's Set-Content -Encoding UTF8) it reads as it was written,
// and nothing is set aside or logged. Damaged, it is set aside before
// anything saves over it, and the log says once where it went.
class EveryStateFile : public test::ProfileTest {};

TEST_F(EveryStateFile, ReadsPastAByteOrderMarkAndSetsADamagedOneAsideWithOneLine) {
  using Path = std::filesystem::path;
  Record record;
  record.id = 7;
  record.when = {2, 20, 15};
  record.title = "Evening";
  record.songs = {{"Tide", "Wren", 7, 31.0f, 180.0f, SongFate::Some, true}};
  usage::Index index;
  index.files["C:\\logs\\a.jsonl"] = {120, "k", {1, 2, 3, 4, 5}, "model", "2026-12-24", 9};
  index.days["2026-12-24"] = {{1, 2, 3, 4, 5}, 0.25, std::vector<double>(24, 0.0), 3};
  digest::Saved saved;
  saved.cursor = "cursor-1";
  saved.report_etag = "etag";
  std::string saved_text;
  digest::write_saved_digest_json(saved, saved_text);
  struct Case {
    const char* name;
    std::string written;                       // by the program's writer
    std::function<std::string(const Path&)> read;  // what the loader took, written again
  };
  const Case cases[] = {
      {"clipboard.json",
       [] {
         ClipboardHistory h;
         h.items = {{ClipKind::Text, "copied", 2, true, {}}, {ClipKind::Link, "https://example.org", 1, false, {}}};
         return clipboard_history_json(h);
       }(),
       [](const Path& p) {
         ClipboardHistory h;
         h.items = load_clipboard_items(p);
         return clipboard_history_json(h);
       }},
      {"mood_history.json", write_mood_history({record}),
       [](const Path& p) { return write_mood_history(load_mood_history(p, 80, Routine{}, false).lists); }},
      {"limits.json", write_rate_limits_json({{"five_hour", 12.5f, "2999-01-01T00:00:00Z"}}),
       [](const Path& p) {
         ClaudeState state;
         state.limits_file = p;
         load_saved_rate_limits(state);
         return write_rate_limits_json(
             state.five_hour.known ? std::vector<RateLimit>{{"five_hour", state.five_hour.percent_used, "2999-01-01T00:00:00Z"}}
                                   : std::vector<RateLimit>{});
       }},
      {"usage-index.json", usage::usage_index_text(index),
       [](const Path& p) { return usage::usage_index_text(usage::load_usage_index_from(p.parent_path())); }},
      {"digest.json", saved_text,
       [](const Path& p) {
         std::string text;
         digest::write_saved_digest_json(digest::load_saved_digest(p), text);
         return text;
       }},
      {"urgent-dismissed.json", digest::urgent_dismissals_json({{"alert-1", "2999-01-01T00:00:00Z"}}),
       [](const Path& p) { return digest::urgent_dismissals_json(load_urgent_dismissed(p)); }},
      {"warnings-off.json", warnings_off_json({"wifi", "battery"}),
       [](const Path& p) { return warnings_off_json(load_warnings_off(p)); }},
  };
  auto lines_with = [&](const std::string& words) {
    const std::string log = log_text();
    size_t count = 0;
    for (size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) ++count;
    return count;
  };
  for (const Case& c : cases) {
    const Path folder = dir_.path() / "state" / c.name;
    std::filesystem::create_directories(folder);
    const Path path = folder / c.name;
    test::write_file(path, c.written);
    ASSERT_EQ(c.read(path), c.written) << c.name << ": as written";

    test::write_file(path, "\xEF\xBB\xBF" + c.written);
    EXPECT_EQ(c.read(path), c.written) << c.name << ": after a byte-order mark";
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".bad")) << c.name;
    EXPECT_EQ(lines_with("state: "), 0u) << c.name << "\n" << log_text();

    const std::string damaged = c.written + "x";
    test::write_file(path, damaged);
    (void)c.read(path);
    const std::string line = "state: " + path_to_utf8(path) + " is damaged: what of it reads whole is kept, and the file "
                             "as it was is set aside as " + path_to_utf8(path) + ".bad";
    EXPECT_EQ(test::read_file(path.string() + ".bad"), damaged) << c.name;
    EXPECT_EQ(lines_with(line), 1u) << c.name << "\n" << log_text();
    EXPECT_EQ(lines_with("state: "), 1u) << c.name << "\n" << log_text();
    std::filesystem::remove(log_path());
  }
}

}  // namespace
}  // namespace velka
