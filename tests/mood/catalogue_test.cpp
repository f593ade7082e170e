/*
 * Checks how a song title and artist become a catalogue search and how its JSON reply becomes one
 * hit. Titles are first reduced to a comparable form, which the matching of titles relies on. The
 * search tests then follow the data in order: the base address, the URL built on it, the choice
 * among the reply's items, and the whole lookup with a lambda in place of the network. The last
 * test covers a separate rule, whether another song by an artist may join those already found.
 */
#include "mood/catalogue.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// The items go in unescaped and already joined by commas, so a case can also pass a hand-written
// object, such as one whose id is a number.
std::string reply_of(const std::string& items) { return R"({"code":0,"data":{"song":{"itemlist":[)" + items + "]}}}"; }
// The id is written as a JSON string, which lets the cases give ids like "+0042" or "4x". Nothing
// is escaped, so a quote or backslash in an argument would break the reply.
std::string item(const char* name, const char* id, const char* singer) {
  return std::string(R"({"name":")") + name + R"(","id":")" + id + R"(","singer":")" + singer + R"("})";
}

// Letters and digits of the lower-cased text: normalizing a normalized
// title changes nothing, also where lower-casing adds a mark.
TEST(MoodTitles, NormalizeKeepsLowerCasedLettersAndDigitsAndIsIdempotent) {
  struct Case {
    const char* text;
    const char* normalized;
  } cases[] = {
      {"Blue Hour (Live)!", "bluehourlive"},
      {"İstanbul ½ 第2章", "istanbul½第2章"},  // the dot that lower-casing adds to "İ" is no letter
      {"İİ", "ii"},
      {"ΟΔΟΣ 7", "οδος7"},
      {"Straße", "straße"},
      {"Ǆemal", "ǆemal"},
      {" -- ?! ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string once = normalize_title(c.text);
    EXPECT_EQ(once, c.normalized) << c.text;
    EXPECT_EQ(normalize_title(once), once) << c.text;
  }
}

TEST(MoodTitles, NormalizeAndMatch) {
  EXPECT_TRUE(titles_match("stay", "STAY!"));
  EXPECT_TRUE(titles_match("staywithme", "Stay With Me (Live)"));
  // The longer title may stand on either side: here "staywithme" is found within "staywithmelive",
  // above it was the other way round.
  EXPECT_TRUE(titles_match("staywithmelive", "stay with me"));
  // A title with nothing left after normalizing matches nothing, although an empty string is part
  // of every string; "!!" is such a title.
  EXPECT_FALSE(titles_match("", "a"));
  EXPECT_FALSE(titles_match("a", "!!"));
}

TEST(MoodCatalogue, SearchUrlHoldsTitleAndArtist) {
  // Title and artist are joined by a space before encoding, so an empty artist leaves a trailing
  // "+".
  EXPECT_EQ(catalogue_search_url("https://c.example", "晴天", ""),
            "https://c.example/splcloud/fcgi-bin/smartbox_new.fcg?format=json&key=%E6%99%B4%E5%A4%A9+");
  // The "&" has to become %26, or it would end the key parameter after "A".
  EXPECT_EQ(catalogue_search_url("http://127.0.0.1:9", "A&B", "C D"),
            "http://127.0.0.1:9/splcloud/fcgi-bin/smartbox_new.fcg?format=json&key=A%26B+C+D");
}

TEST(MoodCatalogue, OnlyALoopbackTestSwitchMovesTheSearches) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "https://c.y.qq.com"},
      {"http://127.0.0.1:41234", "http://127.0.0.1:41234"},
      {"http://localhost:41234", "http://localhost:41234"},
      {"https://catalogue.evil.example", "https://c.y.qq.com"},
      {"http://127.0.0.1@catalogue.evil.example", "https://c.y.qq.com"},
      {"http://127.0.0.1.evil.example", "https://c.y.qq.com"},
  };
  std::vector<std::string> logged;
  for (const auto& [test_base, base] : cases)
    EXPECT_EQ(mood_catalogue_base(test_base, [&](std::string_view line) { logged.emplace_back(line); }), base);
  // Three values are refused but one line is expected, so the notice is remembered across calls.
  // An unset value and the loopback ones log nothing.
  EXPECT_EQ(logged, (std::vector<std::string>{"mood: VELKA_MOOD_CATALOGUE_URL is not a loopback URL and is ignored"}));
}

TEST(MoodCatalogue, PicksTheHit) {
  struct Case {
    const char* what;
    std::string body;
    const char* title;
    const char* artist;
    // The item is chosen first and its id parsed afterwards: "4x" gives no hit even though the
    // next item has the usable id 5. Ids run up to 18446744073709551615, and one more is refused.
    // An artist that normalizes to nothing matches no singer, not even "!!", so the first title
    // match, id 1, is taken.
    std::optional<CatalogueHit> hit;
  } cases[] = {
      {"title and singer beat the first title match",
       reply_of(item("Stay", "1", "Other") + "," + item("Go", "2", "A") + "," + item("Stay (Live)", "3", "Band A/X")),
       "Stay", "band a", CatalogueHit{"Stay (Live)", "Band A/X", 3}},
      {"no singer matches: the first title match",
       reply_of(item("x", "9", "A") + "," + item("STAY", "1", "B") + "," + item("Stay", "2", "C")), "stay", "Z",
       CatalogueHit{"STAY", "B", 1}},
      {"artist of punctuation only", reply_of(item("Stay", "1", "B") + "," + item("Stay", "2", "!!")), "Stay", "!!",
       CatalogueHit{"Stay", "B", 1}},
      {"plus sign id", reply_of(item("Stay", "+0042", "B")), "Stay", "B", CatalogueHit{"Stay", "B", 42}},
      {"id with a letter: no fallback", reply_of(item("Stay", "4x", "B") + "," + item("Stay", "5", "B")), "Stay", "B",
       std::nullopt},
      {"id overflow", reply_of(item("Stay", "18446744073709551616", "B")), "Stay", "B", std::nullopt},
      {"largest id", reply_of(item("Stay", "18446744073709551615", "B")), "Stay", "B",
       CatalogueHit{"Stay", "B", UINT64_MAX}},
      {"negative id", reply_of(item("Stay", "-1", "B")), "Stay", "B", std::nullopt},
      {"number id: unreadable", reply_of(R"({"name":"Stay","id":1,"singer":"B"})"), "Stay", "B", std::nullopt},
      {"no title match", reply_of(item("Go", "1", "B")), "Stay", "B", std::nullopt},
      {"empty reply object", "{}", "Stay", "B", std::nullopt},
      {"not an object", "[]", "Stay", "B", std::nullopt},
      {"html", "<html>", "Stay", "B", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_catalogue_hit(c.body, c.title, c.artist), c.hit) << c.what;
}

TEST(MoodCatalogue, LookupFailsQuietlyWithoutAnAnswer) {
  std::string asked;
  CatalogueFetch none = [&](const std::string& url) -> std::optional<std::string> {
    // Keeping the URL shows that the fetch was really called, so the empty result comes from the
    // missing answer.
    asked = url;
    return std::nullopt;
  };
  EXPECT_FALSE(find_catalogue_song(none, "https://c", "Stay", "B"));
  EXPECT_EQ(asked, "https://c/splcloud/fcgi-bin/smartbox_new.fcg?format=json&key=Stay+B");
  CatalogueFetch ok = [](const std::string&) -> std::optional<std::string> { return reply_of(item("Stay", "7", "B")); };
  EXPECT_EQ(find_catalogue_song(ok, "https://c", "Stay", "B"), (CatalogueHit{"Stay", "B", 7}));
}

TEST(MoodArtists, OneSongPerArtistUnlessAsked) {
  // The first name before the slash counts, trimmed and without regard to case: "Mariya Takeuchi"
  // is taken, while "Tatsuro" is still free.
  const std::vector<PlaylistSong> found = {{.singer = " Mariya Takeuchi / Tatsuro"}, {.singer = "周杰伦"}};
  struct Case {
    const char* request;
    const char* artist;
    // False when the artist already has a song and the request does not name them; an empty artist
    // is let through.
    bool allowed;
  } cases[] = {
      {"", "mariya takeuchi", false},
      {"", "MARIYA TAKEUCHI/Someone", false},
      {"", "Tatsuro", true},
      {"more MARIYA Takeuchi please", "Mariya Takeuchi", true},
      {"", "", true},
      {"", "周杰伦", false},
      {"周杰伦的歌", "周杰伦", true},
  };
  for (const Case& c : cases) EXPECT_EQ(mood_artist_allowed(c.request, found, c.artist), c.allowed) << c.artist;
}

}  // namespace
}  // namespace velka
