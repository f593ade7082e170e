#include "mood/history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "support/profile_test.h"
#include "support/read_write_read.h"
#include "support/support.h"

namespace velka {
namespace {

Record sample_record() {
  Record r;
  r.id = 1765000000123;
  r.when = {4, 18, 5};
  r.asked = "rain on the window \"quietly\"";
  r.brief = "Slow, warm, 70-90 BPM; Mandarin.\n";
  r.title = "雨夜";
  r.vibe = "Soft lamps and wet streets.";
  r.songs = {{"晴天", "周杰伦/Lara", 97773, 170.5f, 200.25f, SongFate::Whole, true},
             {"Blue Hour", "A", 12, 0.1f, 0.0f, SongFate::Unheard, false}};
  r.verdict = true;
  return r;
}

// A moment of the week is read whole or not at all: the three keys, in
// either order or as an array of exactly three, each a small count.
TEST(MoodHistoryFile, AMomentOfTheWeekIsWholeOrRefused) {
  struct Case {
    const char* text;
    std::optional<When> read;
  };
  const Case cases[] = {
      {R"({"day":4,"hour":18,"minute":5})", When{4, 18, 5}},
      {R"({"minute":5,"day":4,"hour":18})", When{4, 18, 5}},
      {R"({"day":4,"hour":18,"minute":5,"extra":1})", When{4, 18, 5}},
      {"[4,18,5]", When{4, 18, 5}},
      {R"({"day":4,"hour":18})", std::nullopt},
      {R"({"hour":18,"minute":5})", std::nullopt},
      {"{}", std::nullopt},
      {"[4,18]", std::nullopt},
      {"[4,18,5,1]", std::nullopt},
      {R"({"day":4,"hour":18,"minute":5,"day":3})", std::nullopt},
      {R"({"day":4,"hour":"18","minute":5})", std::nullopt},
      {R"({"day":4,"hour":18,"minute":256})", std::nullopt},
      {R"({"day":-1,"hour":18,"minute":5})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    json::Reader reader(c.text);
    When when{9, 9, 9};
    auto result = read_when(reader, when);
    EXPECT_EQ(result.has_value(), c.read.has_value()) << c.text;
    if (c.read && result) {
      EXPECT_EQ(when, *c.read) << c.text;
    }
  }
}

TEST(MoodHistoryFile, RoundTripsEveryField) {
  Record none = sample_record();
  none.id = 2;
  none.verdict.reset();
  none.songs.clear();
  const std::vector<Record> lists = {sample_record(), none};
  const std::string text = write_mood_history(lists);
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact; the brief's line feed is escaped
  EXPECT_EQ(text.rfind('}'), text.size() - 1);
  EXPECT_NE(text.find(R"("when":{"day":4,"hour":18,"minute":5})"), std::string::npos);
  EXPECT_NE(text.find(R"("secs":170.5,"length":200.25,"fate":"Whole","liked":true})"), std::string::npos);
  EXPECT_NE(text.find(R"("secs":0.1,"length":0.0,"fate":"Unheard")"), std::string::npos);
  EXPECT_NE(text.find(R"("verdict":null})"), std::string::npos);
  EXPECT_NE(text.find("雨夜"), std::string::npos);  // UTF-8, not escaped
  auto back = read_mood_history(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, lists);
  EXPECT_EQ(write_mood_history({}), R"({"lists":[]})");
}

// A song's seconds or length beyond a float's range read as the largest
// float, not as an infinity that would be written null and refuse the record
// at the next start.
TEST(MoodHistoryFile, WhatReadsIsWrittenSoThatItReadsAgain) {
  Record none = sample_record();
  none.id = 2;
  none.verdict.reset();
  test::expect_what_reads_writes_back(
      write_mood_history({sample_record(), none}), [](const std::string& text) { return read_mood_history(text); },
      [](const std::vector<Record>& lists) { return write_mood_history(lists); });
  auto huge = read_mood_history(R"({"lists":[{"songs":[{"secs":1e39,"length":-1e39}]}]})");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->at(0).songs.at(0).secs, std::numeric_limits<float>::max());
  EXPECT_EQ(huge->at(0).songs.at(0).length, -std::numeric_limits<float>::max());
}

TEST(MoodHistoryFile, ReaderRules) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"lists":null})", false},
      {R"({"lists":[]} )", true},
      {R"({"lists":[]} x)", false},
      {R"({"lists":[{"when":{"day":1,"hour":2}}]})", false},
      {R"({"lists":[{"when":[1,2]}]})", false},
      {R"({"lists":[{"when":[1,2,3]}]})", true},
      {R"({"lists":[{"when":[1,2,3,4]}]})", false},
      {R"({"lists":[{"id":-1}]})", false},
      {R"({"lists":[{"id":1.5}]})", false},
      {R"({"lists":[{"id":18446744073709551615}]})", true},
      {R"({"lists":[{"id":18446744073709551616}]})", false},
      {R"({"lists":[{"id":1,"id":2}]})", false},
      {R"({"lists":[{"verdict":"yes"}]})", false},
      {R"({"lists":[{"songs":[{"secs":null}]}]})", false},
      {R"({"lists":[{"songs":[{"fate":"Loved"}]}]})", false},
      {R"({"lists":[{"songs":[{"fate":{"Some":null}}]}]})", true},
      {R"({"lists":[{"songs":[{"fate":{"Some":1}}]}]})", false},
      {R"({"lists":[{"songs":[{"fate":{"Some":null,"Whole":null}}]}]})", false},
      {R"({"lists":[{"songs":[["t","a",1,2,3,"Some",true]]}]})", true},
      {R"({"lists":[{"songs":[["t","a",1,2,3,"Some",true,0]]}]})", false},
      {R"({"lists":[{"songs":{}}]})", false},
      {R"({"lists":[[1,[0,0,0],"a"]]})", true},
      {"{\"lists\":[{\"title\":\"\xff\"}]}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_mood_history(c.text).has_value(), c.ok) << c.text;
}

TEST(MoodHistoryFile, AbsentKeysTakeTheirDefaults) {
  auto lists = read_mood_history(R"({"lists":[{"songs":[{"secs":30,"extra":{"a":[1]}}],"verdict":null},{}]})");
  ASSERT_TRUE(lists) << lists.error().text();
  ASSERT_EQ(lists->size(), 2u);
  const Record& r = (*lists)[0];
  EXPECT_EQ(r.when, (When{0, 0, 0}));
  EXPECT_FALSE(r.verdict.has_value());
  EXPECT_FALSE((*lists)[1].verdict.has_value());
  ASSERT_EQ(r.songs.size(), 1u);
  EXPECT_EQ(r.songs[0].secs, 30.0f);
  EXPECT_EQ(r.songs[0].fate, SongFate::Unheard);
  // The unknown key is not written back.
  EXPECT_EQ(write_mood_history(*lists).find("extra"), std::string::npos);
}

// In a profile of its own: a damaged file is logged.
class MoodHistoryDisk : public test::ProfileTest {
 protected:
  std::filesystem::path path() const { return dir_.path() / "mood_history.json"; }
  Memory load(uint64_t limit = 80) { return load_mood_history(path(), limit, {}, true); }
};

TEST_F(MoodHistoryDisk, NoFileStartsEmptyAndTheFirstSaveCreatesIt) {
  Memory m = load();
  EXPECT_TRUE(m.lists.empty());
  EXPECT_EQ(m.limit, 80u);
  save_mood_history(m);
  EXPECT_EQ(test::read_file(path()), R"({"lists":[]})");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "mood_history.json.tmp"));
}

// One record that does not read costs only itself, whatever is wrong with
// it: the records around it stay, and the file is kept aside.
TEST(MoodHistoryFile, ARecordThatDoesNotReadCostsOnlyItself) {
  Record first = sample_record();
  Record last = sample_record();
  last.id = 2;
  last.title = "last";
  const std::string a = write_mood_history({first});
  const std::string b = write_mood_history({last});
  const std::string first_text = a.substr(10, a.size() - 12);  // between {"lists":[ and ]}
  const std::string last_text = b.substr(10, b.size() - 12);
  // The file, its lists and the record itself take three of the 127 levels.
  const std::string deep = std::string(124, '[') + std::string(124, ']');
  const std::string deeper = std::string(125, '[') + std::string(125, ']');
  struct Case {
    const char* what;
    std::string bad;
  } cases[] = {
      {"a required field missing", R"({"when":{"day":1,"hour":2}})"},
      {"a field of another type", R"({"id":"seven"})"},
      {"a song that does not read", R"({"songs":[{"fate":"Loved"}]})"},
      {"a field given twice", R"({"id":1,"id":2})"},
      {"not a record", "7"},
      {"bytes that are not UTF-8", "{\"title\":\"\xff\"}"},
      {"a lone surrogate escape", R"({"title":"\udc00"})"},
      {"a raw control byte", "{\"title\":\"a\tb\"}"},
      {"a bad escape", R"({"title":"\x41"})"},
      {"a number out of range", R"({"songs":[{"secs":1e400}]})"},
      {"nesting too deep", R"({"extra":)" + deeper + "}"},
      {"a stray word", "nul"},
  };
  for (const Case& c : cases) {
    bool lost = false;
    auto kept = read_mood_history_kept(R"({"lists":[)" + first_text + "," + c.bad + "," + last_text + "]}", &lost);
    EXPECT_EQ(kept, (std::vector<Record>{first, last})) << c.what;
    EXPECT_TRUE(lost) << c.what;
  }
  // Past damage a record is taken in any form a whole file may give it
  // (keys in another order, keys of its own, what it holds in array form),
  // but only with every key: one cut short by a stray quote lacks those
  // after it.
  const std::string when_text = R"("when":{"day":4,"hour":18,"minute":5})";
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = first_text;
    return text.replace(text.find(from), from.size(), to);
  };
  struct Form {
    const char* what;
    std::string record;
    bool kept;
  } forms[] = {
      {"as written", first_text, true},
      {"a key of its own", replaced(R"("verdict":true)", R"("verdict":true,"extra":)" + deep), true},
      {"a key left out", replaced(R"(,"verdict":true)", ""), false},
      {"two keys swapped", replaced(R"("id":1765000000123,)" + when_text, when_text + R"(,"id":1765000000123)"), true},
      {"its moment as an array", replaced(when_text, R"("when":[4,18,5])"), true},
      {"a song as an array",
       replaced(R"({"title":"Blue Hour","artist":"A","id":12,"secs":0.1,"length":0.0,"fate":"Unheard","liked":false})",
                R"(["Blue Hour","A",12,0.1,0.0,"Unheard",false])"),
       true},
  };
  for (const Form& f : forms) {
    const std::string whole = R"({"lists":[)" + f.record + "]}";
    EXPECT_TRUE(read_mood_history(whole)) << f.what;
    bool lost = false;
    EXPECT_EQ(read_mood_history_kept(R"({"lists":[)" + f.record + ",\"\xff\"]}", &lost).size(), f.kept ? 1u : 0u)
        << f.what;
    EXPECT_TRUE(lost) << f.what;
  }
  bool lost = false;
  // A file cut short keeps the records before the cut.
  lost = false;
  EXPECT_EQ(read_mood_history_kept(R"({"lists":[)" + first_text + "," + last_text.substr(0, 30), &lost),
            std::vector<Record>{first});
  EXPECT_TRUE(lost);
  // A file that reads whole loses nothing, and one without its lists holds
  // none. One whose lists' key is damaged (another key in its place) keeps
  // every record in it wherever it sits, those of the key spelt nearest to
  // it when several hold some, and is set aside.
  struct Whole {
    std::string text;
    size_t kept;
    bool lost;
  } wholes[] = {
      {a, 1, false},
      {"{}", 0, false},
      {R"({"version":2})", 0, false},
      {R"({"version":2,"tags":["calm"]})", 0, false},
      {R"({"lisst":[)" + first_text + R"(],"archive":[)" + last_text + "," + last_text + "]}", 1, true},
      {"[]", 0, false},
      {"[[" + first_text + "]]", 1, false},
      {R"({"lists":null})", 0, true},
      {R"(["lists"])", 0, true},
      {"", 0, true},
      {R"({"other":[)" + first_text + "]}x", 1, true},
      {R"({"other":[)" + first_text + "]}", 1, true},
      {R"({"lists":[)" + first_text + R"(],"lists":[)" + last_text + "]} x", 2, true},
      {R"({"lists":[)" + first_text + R"(],"lists":[)" + last_text + "]}", 2, true},
  };
  for (const Whole& w : wholes) {
    lost = false;
    EXPECT_EQ(read_mood_history_kept(w.text, &lost).size(), w.kept) << w.text;
    EXPECT_EQ(lost, w.lost) << w.text;
  }
}

// One unescaped quote in one record puts a split by structure out of step
// with the strings: the songs of a later record must not come back as
// playlists of their own. Every record kept is one of the file's.
TEST(MoodHistoryFile, AStrayQuoteInventsNoRecord) {
  Record first = sample_record();
  Record damaged = sample_record();
  damaged.id = 2;
  damaged.title = "Harbour lights";
  damaged.asked = "something like the sea";
  damaged.songs = {{"Tide", "Wren", 7, 31.0f, 180.0f, SongFate::Skipped, false}};
  Record last = sample_record();
  last.id = 3;
  last.title = "Last";
  last.songs = {{"Lantern", "Moss", 11, 200.0f, 210.0f, SongFate::Whole, true},
                {"Paper Boats", "Kite", 12, 0.0f, 0.0f, SongFate::Unheard, false}};
  const std::string file = write_mood_history({first, damaged, last});
  const std::string damaged_text = write_mood_history({damaged}).substr(10);  // from the record's "{"
  const size_t from = file.find(damaged_text.substr(0, damaged_text.size() - 2));
  ASSERT_NE(from, std::string::npos);
  const size_t size = damaged_text.size() - 2;

  // The fault as found: a quote typed into what was asked.
  std::string stray = file;
  stray.insert(file.find("like the sea"), "\"");
  bool lost = false;
  EXPECT_EQ(read_mood_history_kept(stray, &lost), (std::vector<Record>{first, last}));
  EXPECT_TRUE(lost);

  // One stray quote at every place in the record, its braces included.
  for (size_t at = from; at <= from + size; ++at) {
    std::string text = file;
    text.insert(at, "\"");
    if (read_mood_history(text)) continue;  // still a whole file, read as it stands
    lost = false;
    const std::vector<Record> kept = read_mood_history_kept(text, &lost);
    EXPECT_TRUE(lost) << text;
    for (const Record& record : kept)
      EXPECT_TRUE(record == first || record == damaged || record == last) << "invented: " << record.title << " from " << text;
    ASSERT_GE(kept.size(), 2u) << text;
    EXPECT_EQ(kept.front(), first) << text;
    EXPECT_EQ(kept.back(), last) << text;
  }
}

TEST_F(MoodHistoryDisk, OneBadRecordIsKeptAsideBeforeTheNextSave) {
  const std::string good = write_mood_history({sample_record()});
  const std::string bad = good.substr(0, good.size() - 2) + R"(,{"when":{"day":1,"hour":2}}]})";
  test::write_file(path(), bad);
  Memory m = load();
  EXPECT_EQ(m.lists, std::vector<Record>{sample_record()});
  EXPECT_EQ(test::read_file(path()), bad);  // untouched until the next save
  EXPECT_EQ(test::read_file(dir_.path() / "mood_history.json.bad"), bad);
  Playlist p;
  p.title = "next";
  add_playlist_record(m, p, 5);
  EXPECT_EQ(read_mood_history(test::read_file(path()))->size(), 2u);
  EXPECT_EQ(test::read_file(dir_.path() / "mood_history.json.bad"), bad);

  // A later bad start keeps its own copy beside the first one.
  const std::string worse = good.substr(0, good.size() / 2);
  test::write_file(path(), worse);
  EXPECT_TRUE(load().lists.empty());
  EXPECT_EQ(test::read_file(dir_.path() / "mood_history.json.bad"), bad);
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (e.path().filename().string().starts_with("mood_history.json.bad-")) kept.push_back(test::read_file(e.path()));
  EXPECT_EQ(kept, (std::vector<std::string>{worse}));
}

TEST_F(MoodHistoryDisk, LimitDropsTheOldestAtTheNextAppend) {
  std::vector<Record> lists(81);
  for (size_t i = 0; i < lists.size(); ++i) lists[i].id = i + 1;
  test::write_file(path(), write_mood_history(lists));
  Memory m = load();
  EXPECT_EQ(m.lists.size(), 81u);
  Playlist p;
  p.request.text = "asked";
  p.request.when = {2, 9, 30};
  p.brief = "b";
  p.title = "t";
  p.vibe = "v";
  p.songs = {{"model title", "model artist", "why", "Name", "Singer", 42}};
  EXPECT_EQ(add_playlist_record(m, p, 1765000000000), 1765000000000u);
  ASSERT_EQ(m.lists.size(), 80u);
  EXPECT_EQ(m.lists.front().id, 3u);
  const Record& last = m.lists.back();
  EXPECT_EQ(last.asked, "asked");
  EXPECT_EQ(last.when, (When{2, 9, 30}));
  EXPECT_EQ(last.songs, (std::vector<Heard>{{"Name", "Singer", 42}}));
  EXPECT_FALSE(last.verdict);
  EXPECT_EQ(read_mood_history(test::read_file(path()))->size(), 80u);

  Memory one = load(0);
  add_playlist_record(one, p, -5);
  ASSERT_EQ(one.lists.size(), 1u);
  EXPECT_EQ(one.lists[0].id, 0u);  // before 1970
}

TEST_F(MoodHistoryDisk, ScoringRaisesTheFateOfTheListenedSong) {
  struct Case {
    double heard, length;
    float secs_before;
    SongFate before;
    float secs_after;
    SongFate after;
  } cases[] = {
      {170, 200, 0, SongFate::Unheard, 170, SongFate::Whole},
      {100, 200, 0, SongFate::Unheard, 100, SongFate::Some},
      {40, 200, 0, SongFate::Unheard, 40, SongFate::Skipped},
      {130, 0, 0, SongFate::Unheard, 130, SongFate::Some},
      {119, 0.5, 0, SongFate::Unheard, 119, SongFate::Skipped},
      {10, 200, 180, SongFate::Whole, 180, SongFate::Whole},
      {0.9, 200, 0, SongFate::Unheard, 0, SongFate::Unheard},
      {20, 200, NAN, SongFate::Unheard, 20, SongFate::Skipped},
  };
  for (const Case& c : cases) {
    Memory m = load();
    Record r;
    r.id = 7;
    r.songs = {{"a", "b", 1, c.secs_before, 0, c.before}};
    m.lists = {r};
    score_listen(m, 7, {0, c.heard, c.length});
    const Heard& h = m.lists[0].songs[0];
    EXPECT_EQ(h.secs, c.secs_after) << c.heard;
    EXPECT_EQ(h.fate, c.after) << c.heard;
    if (c.heard >= 1) {
      EXPECT_TRUE(std::filesystem::exists(path()));
    }
    std::filesystem::remove(path());
  }
  // No history id, another id or an index past the songs: nothing, no save.
  Memory m = load();
  m.lists = {Record{.id = 7, .songs = {{}}}};
  score_listen(m, std::nullopt, {0, 50, 100});
  score_listen(m, 8, {0, 50, 100});
  score_listen(m, 7, {1, 50, 100});
  EXPECT_EQ(m.lists[0].songs[0].secs, 0.0f);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

}  // namespace
}  // namespace velka
