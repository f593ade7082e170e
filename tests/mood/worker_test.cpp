/*
 * Runs make_mood_playlist with lambdas in place of the chat model, the catalogue, the clock and
 * the log, and checks what it asks, looks up and posts. The first chat call gives a brief and the
 * second a playlist as JSON, whose tracks are then looked up until enough songs are found. A good
 * run posts Brief, Progress and Ready in that order; a failed one ends with a single Failed.
 * RecordedRun holds both the prepared answers and the records, and tells the chat calls apart by
 * their order, so each run needs a new one. The message, hash and text helpers are also tested
 * directly.
 */
#include "mood/worker.h"

#include <gtest/gtest.h>

#include "base/fnv.h"

namespace velka {
namespace {

// A recorded run: the two model answers, a catalogue, and everything the
// worker posted, logged and looked up.
struct RecordedRun {
  // The blank line and double spaces are there to be tidied: the worker posts this as "Warm, slow
  // city pop."
  std::expected<std::string, std::string> brief = std::string("Warm,\n\n slow  city pop.");
  std::expected<std::string, std::string> playlist;
  // The key is the title as the worker looks it up, already trimmed: the model's " T0 " is found
  // under "T0".
  std::map<std::string, CatalogueHit> catalogue;  // by title

  std::vector<std::pair<std::string, std::string>> calls;  // system, user
  std::vector<std::string> looked_up;
  std::vector<MoodUpdate> posted;
  std::vector<std::string> logged;

  void go(MoodJob job) {
    MoodWorkerServices s;
    s.chat = [this](std::string_view, std::string_view, std::string_view system, std::string_view user) {
      // The call is recorded before the answer is chosen, so a size of 1 means the first call, the
      // one for the brief. Any later call gets the playlist.
      calls.emplace_back(system, user);
      return calls.size() == 1 ? brief : playlist;
    };
    s.find_song = [this](std::string_view title, std::string_view) -> std::optional<CatalogueHit> {
      looked_up.emplace_back(title);
      auto it = catalogue.find(std::string(title));
      if (it == catalogue.end()) return std::nullopt;
      return it->second;
    };
    // Copies the id into the lambda, because job itself is moved into make_mood_playlist below.
    s.post = [this, id = job.request_id](MoodUpdate u, uint64_t request_id) {
      EXPECT_EQ(request_id, id);
      posted.push_back(std::move(u));
    };
    s.log = [this](std::string_view line) { logged.emplace_back(line); };
    // A fixed time, as seconds and nanoseconds, so that created_seconds and created_nanos can be
    // compared exactly.
    s.now = [] { return std::pair<uint64_t, uint32_t>{1765000000, 5}; };
    make_mood_playlist(std::move(job), s);
  }
  // Picks the updates of one kind, in the order they were posted. The pointers lead into posted
  // and hold only as long as it isn't changed.
  template <typename T>
  std::vector<const T*> all() const {
    std::vector<const T*> out;
    for (const MoodUpdate& u : posted)
      if (auto* p = std::get_if<T>(&u.value)) out.push_back(p);
    return out;
  }
  // Gives the message only if there is exactly one Failed and nothing was posted after it. A
  // second Failed or a later update gives an empty string, so comparing the text checks the order
  // too.
  std::string failure() const {
    auto f = all<MoodUpdate::Failed>();
    return f.size() == 1 && std::holds_alternative<MoodUpdate::Failed>(posted.back().value) ? f[0]->message : "";
  }
};

MoodJob job(std::string text, uint64_t songs = 10) {
  MoodJob j;
  j.endpoint = "https://chat.example/v1/chat/completions";
  j.model = "m";
  j.request.text = std::move(text);
  j.request.songs = songs;
  // Day 4 counted from Monday as 0, at 18:05, which the playlist message calls "Friday evening".
  j.request.when = {4, 18, 5};
  j.taste = "TASTE\n";
  j.request_id = 9;
  return j;
}

// Builds a model answer with n tracks named T0, T1 and so on. Spaces and capitals are put around
// and into the values on purpose, as in " RAIN", so that trimming and matching without regard to
// case are covered by each test that uses it.
std::string tracks_json(size_t n, const char* extra = "") {
  std::string s = R"({"title":"Neon","vibe":" v ","card":"Radio ","design":" RAIN","palette":["#FF0000"],"tracks":[)";
  for (size_t i = 0; i < n; ++i)
    s += std::string(i ? "," : "") + R"({"title":" T)" + std::to_string(i) + R"( ","artist":"A)" + std::to_string(i) +
         R"(","reason":"r)" + std::to_string(i) + R"("})";
  return s + "]" + extra + "}";
}

TEST(MoodWorker, TenWantedFromFourteenTracks) {
  RecordedRun run;
  // The words and the code fence around the object must not matter: the worker cuts the JSON out
  // by its braces.
  run.playlist = "Sure! ```json\n" + tracks_json(14) + "\n```";
  for (int i = 0; i < 14; ++i)
    run.catalogue["T" + std::to_string(i)] = {"N" + std::to_string(i), "S" + std::to_string(i), uint64_t(100 + i)};
  run.go(job("city pop"));
  // All 14 titles are in the catalogue, but the lookups stop at the tenth hit, T9, and the four
  // spares are never asked for.
  EXPECT_EQ(run.looked_up.size(), 10u);
  EXPECT_EQ(run.looked_up.back(), "T9");
  auto progress = run.all<MoodUpdate::Progress>();
  // One Progress with 0 found comes before the first hit and one follows each of the ten, which
  // makes 11.
  ASSERT_EQ(progress.size(), 11u);
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i]->found, i);
    EXPECT_EQ(progress[i]->wanted, 10u);
  }
  ASSERT_TRUE(std::holds_alternative<MoodUpdate::Brief>(run.posted.front().value));
  EXPECT_EQ(std::get<MoodUpdate::Brief>(run.posted.front().value).text, "Warm, slow city pop.");
  auto ready = run.all<MoodUpdate::Ready>();
  ASSERT_EQ(ready.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<MoodUpdate::Ready>(run.posted.back().value));
  const Playlist& p = ready[0]->playlist;
  EXPECT_EQ(p.songs.size(), 10u);
  EXPECT_EQ(p.songs[3], (PlaylistSong{"T3", "A3", "r3", "N3", "S3", 103}));
  EXPECT_EQ(p.title, "Neon");
  EXPECT_EQ(p.vibe, "v");
  EXPECT_EQ(p.brief, "Warm, slow city pop.");
  EXPECT_EQ(p.card, CardStyle::Radio);
  EXPECT_EQ(p.design, CoverDesign::Rain);
  // The model gave one colour; the missing second and third are filled from the same places of the
  // default palette.
  EXPECT_EQ(p.palette, (std::vector<Rgba>{rgb8(255, 0, 0), kDefaultMoodPalette[1], kDefaultMoodPalette[2]}));
  EXPECT_EQ(p.created_seconds, 1765000000u);
  EXPECT_EQ(p.created_nanos, 5u);
  EXPECT_EQ(p.request.text, "city pop");

  // The messages: the taste only in the brief call.
  ASSERT_EQ(run.calls.size(), 2u);
  // 22 is the length of the text compared with, so this checks that the system message ends with
  // the taste block.
  EXPECT_EQ(run.calls[0].first.substr(run.calls[0].first.size() - 22), "<taste>\nTASTE\n</taste>");
  EXPECT_EQ(run.calls[0].second, "Request: city pop");
  EXPECT_EQ(run.calls[1].second, "Mood: city pop\nLength: 10 songs\nBrief: Warm, slow city pop.");
  EXPECT_NE(run.calls[1].first.find("- Give 14 songs: 10 for the playlist and 4 spares at the end"), std::string::npos);
  EXPECT_NE(run.calls[1].first.find("one of: vinyl cassette ticket boarding receipt magazine film radio postcard "
                                    "setlist console polaroid. Pick"),
            std::string::npos);
  EXPECT_NE(run.calls[1].first.find("one of: aurora rain waves"), std::string::npos);
  EXPECT_NE(run.calls[1].first.find("lava snow brush. Pick"), std::string::npos);
  EXPECT_EQ(run.calls[1].first.find("TASTE"), std::string::npos);
  EXPECT_EQ(run.calls[1].first.back(), '.');
}

TEST(MoodWorker, FailTexts) {
  const std::string none_found = "None of the model's songs could be found on QQ Music.";
  // calls tells how far a run got: 1 if it stopped at the brief, as it does when nothing was
  // typed, otherwise 2. The brace cases show where the JSON is cut: the object is taken up to the
  // last closing brace, so a stray one after it spoils an otherwise good answer, while a text
  // without braces counts as having no playlist.
  struct Case {
    const char* what;
    std::string text;
    uint64_t songs;
    std::expected<std::string, std::string> brief;
    std::expected<std::string, std::string> playlist;
    std::string failure;
    size_t calls;
  } cases[] = {
      {"brief call fails, nothing typed", "", 5, std::unexpected("The model couldn't be reached."), "{}",
       "The model couldn't be reached.", 1},
      {"empty brief, nothing typed", "", 5, std::string(" \n\u3000"), "{}", "The model wrote no brief.", 1},
      {"playlist call fails", "x", 5, std::string("b"), std::unexpected("No OpenCode Go key is set up."),
       "No OpenCode Go key is set up.", 2},
      {"no braces", "x", 5, std::string("b"), std::string("I can't help with that."),
       "The model's answer had no playlist in it.", 2},
      {"only a closing brace", "x", 5, std::string("b"), std::string("} then {"),
       "The model's playlist wasn't valid JSON.", 2},
      {"invalid JSON", "x", 5, std::string("b"), std::string(R"({"title": "Broken", "tracks": [})"),
       "The model's playlist wasn't valid JSON.", 2},
      {"a stray brace after the object", "x", 5, std::string("b"), tracks_json(2) + " and } more",
       "The model's playlist wasn't valid JSON.", 2},
      {"wrong type", "x", 5, std::string("b"), std::string(R"({"palette":"#FFFFFF"})"),
       "The model's playlist wasn't valid JSON.", 2},
      {"blank titles only", "x", 5, std::string("b"), std::string(R"({"tracks":[{"title":"  "},{"artist":"A"}]})"),
       "The model's playlist had no songs in it.", 2},
      {"nothing found", "x", 5, std::string("b"), tracks_json(3), none_found, 2},
      {"zero wanted", "x", 0, std::string("b"), tracks_json(3), none_found, 2},
  };
  for (const Case& c : cases) {
    RecordedRun run;
    run.brief = c.brief;
    run.playlist = c.playlist;
    run.go(job(c.text, c.songs));
    EXPECT_EQ(run.failure(), c.failure) << c.what;
    EXPECT_EQ(run.calls.size(), c.calls) << c.what;
    EXPECT_TRUE(run.all<MoodUpdate::Ready>().empty()) << c.what;
    if (c.calls == 1) {
      EXPECT_EQ(run.posted.size(), 1u) << c.what;  // no Brief
    }
    // With no songs wanted the worker ends before its first lookup, and with the same message as a
    // run that found nothing.
    if (c.songs == 0) {
      EXPECT_TRUE(run.looked_up.empty());
    }
  }
}

TEST(MoodWorker, TypedRequestSurvivesAFailedBrief) {
  RecordedRun run;
  // With a typed request the run can go on without a brief. The Brief update is still posted, with
  // an empty text and this failure in full, both lines of it.
  run.brief = std::unexpected("The model answered with an error (500): line one\nline two");
  run.playlist = tracks_json(1);
  run.catalogue["T0"] = {"N", "S", 1};
  MoodJob j = job("rain", 1);
  j.preference = "   ";
  j.recent_artists = {"X", "Y"};
  run.go(j);
  // The island logs why, once a streak: the worker only says it.
  EXPECT_TRUE(run.logged.empty());
  EXPECT_EQ(std::get<MoodUpdate::Brief>(run.posted.front().value).text, "");
  EXPECT_EQ(std::get<MoodUpdate::Brief>(run.posted.front().value).failure,
            "The model answered with an error (500): line one\nline two");
  // The empty brief and the preference of spaces leave no line behind; only what has content is
  // sent to the model.
  EXPECT_EQ(run.calls[1].second, "Mood: rain\nLength: 1 songs\nRecently played artists (leave them out): X, Y");
  EXPECT_EQ(run.all<MoodUpdate::Ready>().size(), 1u);
}

TEST(MoodWorker, MessagesForEachKindOfRequest) {
  MoodJob surprise = job("typed too");
  // Surprise wins over typed text: "typed too" appears in neither message. The energy is mentioned
  // because energy_given is set.
  surprise.request.surprise = true;
  surprise.request.energy_given = true;
  surprise.request.energy = 3;
  surprise.preference = " instrumentals ";
  EXPECT_EQ(mood_brief_user_text(surprise),
            "Request: none. Surprise them: choose a mood from what they liked and their standing preference alone; "
            "the time of day plays no part.\nEnergy asked for: 3 of 5\nStanding preference: instrumentals");
  EXPECT_EQ(mood_playlist_user_text(surprise, ""),
            "Mood: none: surprise them, from the music they liked and their standing preference (not from the time "
            "of day)\nLength: 10 songs\nEnergy: 3 of 5 (1 calm, 5 intense)\nStanding preference: instrumentals");
  // Without text or surprise the request is tied to the moment, so the weekday and time of day
  // enter the playlist message, which the surprise above rules out.
  MoodJob now = job("");
  EXPECT_EQ(mood_brief_user_text(now), "Request: none. Make one for right now.");
  EXPECT_EQ(mood_playlist_user_text(now, "b"),
            "Mood: none, a playlist for right now (Friday evening)\nLength: 10 "
            "songs\nBrief: b");
}

TEST(MoodWorker, SkipsRepeatsAndArtistsAlreadyFound) {
  RecordedRun run;
  // Five songs are wanted, but only a and d stay. Artists are compared trimmed, without regard to
  // case and split at the slash, so " Duo / Guest", "duo " and "duo/x" share one artist. b has an
  // artist of its own and falls because its song id 1 is already taken.
  run.playlist = R"({"title":"","card":"radio card","design":"rains","tracks":[
      {"title":"a","artist":"Duo"},{"title":"b","artist":"x"},{"title":"c","artist":"duo "},
      {"title":"d","artist":"Other","reason":"Spare: late pick"},{"title":"e","reason":"Spare"}]})";
  run.catalogue["a"] = {"A", " Duo / Guest", 1};
  run.catalogue["b"] = {"A again", "Solo", 1};  // the same song id
  run.catalogue["c"] = {"C", "Duo", 3};
  run.catalogue["d"] = {"D", "Other", 4};
  run.catalogue["e"] = {"E", "duo/x", 5};
  run.go(job("", 5));
  // c is skipped before its lookup (artist already found); e after it (its singer).
  EXPECT_EQ(run.looked_up, (std::vector<std::string>{"a", "b", "d", "e"}));
  const Playlist& p = run.all<MoodUpdate::Ready>().at(0)->playlist;
  ASSERT_EQ(p.songs.size(), 2u);
  EXPECT_EQ(p.songs[1].reason, "late pick");
  // "radio card" and "rains" only contain a known name, which isn't enough, so the title's hash
  // decides both.
  EXPECT_EQ(p.card, CardStyle::Magazine);
  EXPECT_EQ(p.design, CoverDesign::Petals);

  RecordedRun asked;
  asked.playlist = run.playlist;
  asked.catalogue = run.catalogue;
  // Naming an artist in the request, in any case, lifts the limit of one song for them. c and e
  // now stay beside a and d; b is still dropped as a repeat of id 1.
  asked.go(job("more DUO", 5));
  EXPECT_EQ(asked.all<MoodUpdate::Ready>().at(0)->playlist.songs.size(), 4u);
}

TEST(MoodWorker, ChoicesFromTheTitleHash) {
  Reply r;
  r.title = " Night Drive";
  r.card = "none";
  // No design is set and "none" is no card style, so both come from one hash of the title, leading
  // space included. A hash of 100 would give design 100 % 28 = 16 and card 100 / 7 % 12 = 2.
  EXPECT_EQ(choose_cover_design(r), static_cast<CoverDesign>(fnv1a32(" Night Drive") % 28));
  EXPECT_EQ(choose_card_style(r), static_cast<CardStyle>(fnv1a32(" Night Drive") / 7 % 12));
  // The mark counts only with its colon, ASCII or full-width, and in any case of letters. A lone
  // "Spare" is kept as a reason, while "spare:" leaves nothing.
  EXPECT_EQ(strip_spare_mark(" Spare:  why "), "why");
  EXPECT_EQ(strip_spare_mark("备选：好听"), "好听");
  EXPECT_EQ(strip_spare_mark("Spare"), "Spare");
  EXPECT_EQ(strip_spare_mark("spare:"), "");
  // A brief is cut at 1200 bytes. Runs of white space, among them line breaks and the ideographic
  // space U+3000, become one space, and those at the ends go away.
  EXPECT_EQ(tidy_mood_brief(std::string(1300, 'a')).size(), 1200u);
  EXPECT_EQ(tidy_mood_brief("  a \n\n b\u3000c  "), "a b c");
}

}  // namespace
}  // namespace velka
