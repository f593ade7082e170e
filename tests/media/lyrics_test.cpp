// LRC reading, title matching, the lookup's order and thresholds against
// scripted services, and the line timing.
#include "media/lyrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace velka {
namespace {

// A line as the table spells it. Only the start and the text are compared, field by field, so no
// equality operator is needed.
struct Line {
  double start;
  std::string text;
};

// Keeps the order in which parse_lrc_lines returned the lines, so the table below checks the
// sorting as well as the reading.
std::vector<Line> parsed(std::string_view text) {
  std::vector<Line> out;
  for (const LyricLine& l : parse_lrc_lines(text)) out.push_back({l.start_seconds, l.text});
  return out;
}

// A start is minutes times 60 plus seconds: [01:02.00] gives 62.0 and [0:-1] gives -1. Stamps
// count only before the text, and one that cannot be read is dropped without losing the other
// stamps of its line.
TEST(LrcLines, StampsTextsAndWhatGivesNothing) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Line> want;
  };
  // An empty want means that no line comes out at all, while a stamp with nothing after it gives a
  // line with empty text. The sorting row needs a stable sort: c and d both start at 9 and must
  // stay in that order.
  const Case cases[] = {
      {"two stamps, one text", "[00:12.34][01:02.00]Hello", {{12.34, "Hello"}, {62.0, "Hello"}}},
      {"tags", "[ar:Someone]\n[offset:+100]", {}},
      {"stamp alone is a gap", "[00:05.00]", {{5.0, ""}}},
      {"text trimmed", "[00:05.00]   Hi   ", {{5.0, "Hi"}}},
      {"seconds part not a number", "[1:02:03]x", {}},
      {"spaces inside the stamp", "[ 1 : 2.5 ]x", {{62.5, "x"}}},
      {"no closing bracket", "[00:01.00 never closed", {}},
      {"stamp after the text", "words [00:01.00]", {}},
      {"bracket after the text stays text", "[00:01]a [b]", {{1.0, "a [b]"}}},
      {"CRLF ends", "[00:01]one\r\n[00:02]two\r\n", {{1.0, "one"}, {2.0, "two"}}},
      {"last line without newline counts", "[00:01]one\n[00:02]two", {{1.0, "one"}, {2.0, "two"}}},
      {"bad stamp skipped, good one kept", "[xx:01][00:03]three", {{3.0, "three"}}},
      {"exponent and sign", "[+0:1e1]ten", {{10.0, "ten"}}},
      {"sorted, equal starts in input order", "[00:09]c\n[00:01]a\n[00:09]d\n[00:05]b",
       {{1, "a"}, {5, "b"}, {9, "c"}, {9, "d"}}},
      {"negative seconds", "[0:-1]before", {{-1.0, "before"}}},
      {"leading white space of the line", "  \t[00:04]x", {{4.0, "x"}}},
  };
  for (const Case& c : cases) {
    auto got = parsed(c.text);
    // Must stop the test on a mismatch, because the loop below indexes c.want with the positions
    // of got.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      // Starts are computed from two parsed numbers, so they are compared with the few units of
      // rounding this macro allows.
      EXPECT_DOUBLE_EQ(got[i].start, c.want[i].start) << c.what;
      EXPECT_EQ(got[i].text, c.want[i].text) << c.what;
    }
  }
}

// Spaces and punctuation fall out of a key, and lower-casing reaches beyond ASCII, as É shows. The
// sign ½ and Chinese characters stay in.
TEST(LyricsMatching, KeysKeepLettersAndDigitsLowerCased) {
  EXPECT_EQ(lyrics_match_key("Don't Stop (Live)"), "dontstoplive");
  EXPECT_EQ(lyrics_match_key("ÉTÉ 2½"), "été2½");
  EXPECT_EQ(lyrics_match_key("晴天 - Live"), "晴天live");
  struct Case {
    const char* title;
    const char* name;
    bool match;
  };
  // A match means that one key contains the other, in either direction: "hello" lies in
  // "helloremastered", and in the second row the name's key lies in the title's.
  const Case cases[] = {
      {"Hello", "Hello (Remastered)", true},
      {"Hello (Remastered 2011)", "hello", true},
      {"Hello", "Goodbye", false},
      {"?!...", "anything", false},  // an empty title key matches nothing
      {"Hello", "!!!", true},         // an empty name key is in every title key
  };
  for (const Case& c : cases) EXPECT_EQ(lyrics_title_matches(c.title, c.name), c.match) << c.title << " / " << c.name;
}

// A scripted pair of services: each URL has its body (or fails), and every
// request is remembered.
struct Script {
  // Keyed by the exact URL. A URL that is absent here stands for a request that failed.
  std::map<std::string, std::string> bodies;
  std::vector<std::string> asked;
  // The returned function holds a pointer to this Script, so the Script must stay alive and in
  // place while the services are in use.
  LyricsServices services() {
    return {[this](const std::string& url) -> std::optional<std::string> {
              // Noted before the lookup, so that failed requests show up in the order too.
              asked.push_back(url);
              auto it = bodies.find(url);
              if (it == bodies.end()) return std::nullopt;
              return it->second;
            },
            "https://s", "https://m"};
  }
};

// These strings are the map's keys, so a different parameter order or encoding of a space would
// turn a scripted answer into a failure. The direct get puts the artist first, the search the
// title.
const std::string kGet = "https://s/api/get?artist_name=Ann+Lee&track_name=Blue+Sky";
const std::string kSearch = "https://s/api/search?track_name=Blue+Sky&artist_name=Ann+Lee";
const std::string kWords = "https://m/api/search/get?s=Blue+Sky+Ann+Lee&type=1&limit=5";
std::string lyric_url(const std::string& id) { return "https://m/api/song/lyric?id=" + id + "&lv=1"; }
// A JSON string with its quotes. In the raw literal the \n stays two characters, which the JSON
// reader turns into a line break.
const std::string kTwo = R"("[00:01]a\n[00:02]b")";
const std::string kThree = R"("[00:01]a\n[00:02]b\n[00:03]c")";

// The lookup goes from the direct get to the first service's search, then to the second service's
// search and one lyric request, and ends at the first usable answer. One line is enough from the
// first service, three are needed from the second.
TEST(LyricsLookup, OrderAndThresholdsOfTheTwoServices) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> bodies;
    std::vector<std::string> asked;
    size_t lines;  // 0: no lyrics
  };
  // In the search row the null, the number, the entry without synced lyrics and the text without
  // stamps are all passed over before the last entry gives two lines. In the id row the largest
  // unsigned 64-bit number is a valid id, so it must reach the URL without passing through a
  // signed or floating type.
  const Case cases[] = {
      {"direct get answers", {{kGet, R"({"syncedLyrics":"[00:01]one"})"}}, {kGet}, 1},
      {"null lyrics lead to the search",
       {{kGet, R"({"syncedLyrics":null})"},
        {kSearch, R"([{"syncedLyrics":null},7,{"plainLyrics":"x"},{"syncedLyrics":"no stamps"},)"
                  R"({"syncedLyrics":"[00:01]a\n[00:02]b"}])"}},
       {kGet, kSearch},
       2},
      {"second service from three lines",
       {{kWords, R"j({"result":{"songs":[{"name":"Other","id":1},{"name":"Blue Sky (Live)","id":22}]}})j"},
        {lyric_url("22"), R"({"lrc":{"lyric":)" + kThree + "}}"}},
       {kGet, kSearch, kWords, lyric_url("22")},
       3},
      {"two lines from the second service are not enough",
       {{kWords, R"({"result":{"songs":[{"name":"Blue Sky","id":5}]}})"},
        {lyric_url("5"), R"({"lrc":{"lyric":)" + kTwo + "}}"}},
       {kGet, kSearch, kWords, lyric_url("5")},
       0},
      {"only the first candidate is tried",
       {{kWords, R"({"result":{"songs":[{"name":"Blue Sky","id":5},{"name":"Blue Sky","id":6}]}})"},
        {lyric_url("6"), R"({"lrc":{"lyric":)" + kThree + "}}"}},
       {kGet, kSearch, kWords, lyric_url("5")},
       0},
      {"negative, fractional and text ids are no candidates",
       {{kWords, R"({"result":{"songs":[{"name":"Blue Sky","id":-3},{"name":"Blue Sky","id":4.5},)"
                 R"({"name":"Blue Sky","id":"9"},{"name":"Blue Sky","id":18446744073709551615}]}})"},
        {lyric_url("18446744073709551615"), R"({"lrc":{"lyric":)" + kThree + "}}"}},
       {kGet, kSearch, kWords, lyric_url("18446744073709551615")},
       3},
      {"no matching song", {{kWords, R"({"result":{"songs":[{"name":"Red Rain","id":5}]}})"}},
       {kGet, kSearch, kWords},
       0},
      {"bodies that are not JSON pass on",
       {{kGet, "<html>"}, {kSearch, "{"}, {kWords, R"({"result":[]})"}},
       {kGet, kSearch, kWords},
       0},
  };
  for (const Case& c : cases) {
    Script script{c.bodies, {}};
    // No duration is given, which is why kGet carries no duration parameter.
    LyricsResult r = fetch_synced_lyrics(script.services(), "Ann Lee", "Blue Sky", std::nullopt, "app|Blue Sky|Ann Lee");
    // The key comes back unchanged even when no lyrics are found.
    EXPECT_EQ(r.track_key, "app|Blue Sky|Ann Lee") << c.what;
    EXPECT_EQ(script.asked, c.asked) << c.what;
    EXPECT_EQ(r.lines ? r.lines->size() : 0, c.lines) << c.what;
    // The size check above reads an unset list and an empty one alike as 0. This one demands that
    // no lyrics means unset.
    EXPECT_EQ(r.lines.has_value(), c.lines > 0) << c.what;
  }
}

// No URL is scripted, so every request fails and the whole chain up to the second service's search
// becomes visible.
TEST(LyricsLookup, DurationTitleAndArtistInTheRequests) {
  struct Case {
    std::string artist, title;
    std::optional<double> duration;
    std::vector<std::string> asked;
  };
  // 212.5 is sent as 213, negative lengths as 0, and 86400 is the last length that is sent. Minus
  // infinity is left out while -1e300 becomes 0, so being finite is tested apart from the lower
  // limit.
  const Case cases[] = {
      {"A", "T", 212.5, {"https://s/api/get?artist_name=A&track_name=T&duration=213",
                         "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", -4, {"https://s/api/get?artist_name=A&track_name=T&duration=0",
                      "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      // A length no song has, or none that is a number, is not sent.
      {"A", "T", 86400, {"https://s/api/get?artist_name=A&track_name=T&duration=86400",
                         "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", 86400.5, {"https://s/api/get?artist_name=A&track_name=T",
                           "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", 18446744073709551616.0, {"https://s/api/get?artist_name=A&track_name=T",
                                          "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", std::numeric_limits<double>::infinity(), {"https://s/api/get?artist_name=A&track_name=T",
                                                           "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", -std::numeric_limits<double>::infinity(), {"https://s/api/get?artist_name=A&track_name=T",
                                                            "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", std::nan(""), {"https://s/api/get?artist_name=A&track_name=T",
                                "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      {"A", "T", -1e300, {"https://s/api/get?artist_name=A&track_name=T&duration=0",
                          "https://s/api/search?track_name=T&artist_name=A", "https://m/api/search/get?s=T+A&type=1&limit=5"}},
      // An empty artist still asks everything, with an empty value.
      {"", "T", std::nullopt, {"https://s/api/get?artist_name=&track_name=T",
                               "https://s/api/search?track_name=T&artist_name=", "https://m/api/search/get?s=T+&type=1&limit=5"}},
      // An empty title asks nothing.
      {"A", "", 100, {}},
  };
  for (const Case& c : cases) {
    Script script;
    LyricsResult r = fetch_synced_lyrics(script.services(), c.artist, c.title, c.duration, "k");
    EXPECT_EQ(script.asked, c.asked) << c.title;
    EXPECT_FALSE(r.lines);
  }
}

// The text is the same throughout because the timing depends on the starts alone. Callers pass
// them in ascending order.
std::vector<LyricLine> lines_at(std::initializer_list<double> starts) {
  std::vector<LyricLine> out;
  for (double s : starts) out.push_back({s, "x"});
  return out;
}

TEST(LyricTiming, DelayToTheNextLine) {
  const double now = 1000.0;
  struct Case {
    const char* what;
    std::vector<LyricLine> lines;
    // In order: position, length, time of the report and rate, with times in seconds.
    MediaTimeline timeline;
    bool playing;
    std::optional<uint32_t> want;
  };
  // In the first row the line at 10.1 has begun already, so the next is 12.0, two seconds from
  // 10.0: 2000 ms plus 20 gives 2020. In the row held at the length, 190 + 60 would be 250 but
  // stops at 200, which leaves 50 s to the line and gives 50020.
  const Case cases[] = {
      {"a line within 0.15 s counts as begun", lines_at({10.1, 12.0}), {10.0, 200, now, 1}, true, 2020},
      {"rate 2 doubles the advance", lines_at({14.0}), {10.0, 200, now - 1, 2}, true, 2020},
      {"an update in the future adds nothing", lines_at({12.0}), {10.0, 200, now + 5, 1}, true, 2020},
      {"no line left", lines_at({1, 2}), {10.0, 200, now, 1}, true, std::nullopt},
      {"no lines at all", {}, {10.0, 200, now, 1}, true, std::nullopt},
      {"position held at the length", lines_at({250}), {190.0, 200, now - 60, 1}, true, 50020},
      {"paused lyrics do not step", lines_at({10.5}), {10.0, 200, now - 5, 1}, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(next_lyric_line_delay(c.lines, c.timeline, c.playing, now), c.want) << c.what;
}

// A line has begun when its start is at most the position plus 0.15: 0.85 just reaches the line at
// 1, and 1.9 reaches 2.05, which takes in both lines at 2.
TEST(LyricTiming, LinesBegunIsThePartitionAtPositionPlusAMoment) {
  auto lines = lines_at({1, 2, 2, 5});
  EXPECT_EQ(lyric_lines_begun(lines, 0.5), 0u);
  EXPECT_EQ(lyric_lines_begun(lines, 0.85), 1u);
  EXPECT_EQ(lyric_lines_begun(lines, 1.9), 3u);
  EXPECT_EQ(lyric_lines_begun(lines, 99), 4u);
  EXPECT_EQ(lyric_lines_begun({}, 3), 0u);
}

TEST(MediaPosition, RunsOnWhilePlayingAndHoldsWhilePaused) {
  // Position 10 of 100, reported at 500 with rate 1. Four seconds later that is 10 + 4 = 14 while
  // playing and still 10 while paused.
  const MediaTimeline t{10, 100, 500, 1};
  EXPECT_DOUBLE_EQ(media_position_at(t, true, 504), 14);
  EXPECT_DOUBLE_EQ(media_position_at(t, false, 504), 10);
  EXPECT_DOUBLE_EQ(media_position_at(t, true, 700), 100);            // held at the length
  EXPECT_DOUBLE_EQ(media_position_at({-5, 100, 500, 1}, true, 501), 0);  // and at 0
  EXPECT_DOUBLE_EQ(media_position_at(t, true, 400), 10);             // report in the future
}

}  // namespace
}  // namespace velka
