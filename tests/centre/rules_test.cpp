// Evaluation of the centre rules against the facts of the moment, the
// previews of the settings rows, and normalisation.
#include <gtest/gtest.h>

#include "centre/rules.h"

namespace velka {
namespace {

using S = CentreSource;
using K = CentreContent::Kind;

// Evaluates a single rule on its own and gives its result as text, so a table row can hold a plain
// string. An empty optional, meaning the rule does not apply, becomes "-", which no content text
// in these tables equals.
std::string shown_of(S source, uint8_t option, const CentreSnapshot& s) {
  auto c = evaluate_centre_rule(source, option, s);
  return c ? centre_content_debug_text(*c) : "-";
}

TEST(CentreRules, MinutesText) {
  // Up to 99 the minutes stand as they are. From 100 on they become whole hours, rounded down and
  // capped at 9: 119 / 60 gives "1h", and 1440 minutes, a full 24 hours, still gives "9h". So none
  // of these texts is longer than two characters.
  const std::pair<uint64_t, const char*> cases[] = {{0, "0"},    {1, "1"},    {99, "99"},  {100, "1h"},
                                                    {119, "1h"}, {120, "2h"}, {599, "9h"}, {1440, "9h"}};
  for (auto [m, text] : cases) EXPECT_EQ(minutes_text(m), text) << m;
}

TEST(CentreRules, EachSourceByItsFacts) {
  struct Case {
    const char* what;
    S source;
    uint8_t option;
    CentreSnapshot facts;
    const char* shown;
  };
  // Each builder starts from a default snapshot and fills in the facts of one source, so a row's
  // result cannot come from a fact of another source.
  auto limit = [](float p) {
    CentreSnapshot s;
    s.limit_percent = p;
    return s;
  };
  auto focus = [](uint64_t secs) {
    CentreSnapshot s;
    s.focus_left = secs;
    return s;
  };
  // Live sessions and working time are separate facts. With no session the rule does not apply,
  // even at 600 seconds of work; with sessions but no working time, option 2 falls back to "1".
  auto claude = [](uint64_t live, std::optional<uint64_t> secs) {
    CentreSnapshot s;
    s.live_sessions = live;
    s.claude_working = secs;
    return s;
  };
  auto next = [](uint64_t m) {
    CentreSnapshot s;
    s.next_block_minutes = m;
    return s;
  };
  auto music = [](bool playing, bool cover) {
    CentreSnapshot s;
    s.music_playing = playing;
    s.cover = cover;
    return s;
  };
  CentreSnapshot none;
  CentreSnapshot answering, unread, teams, done;
  answering.answering = true;
  unread.unread_answer = true;
  teams.teams = true;
  done.done = true;
  // Thresholds are tested on the raw percentage, before rounding: 89.9 would round to 90 but does
  // not pass option 0. The number shown is then rounded and capped, so 99.5 becomes 100 and shows
  // as 99. Seconds become minutes in two ways. Focus rounds up: 5941 s is 100 minutes, hence "1h".
  // Claude's working time rounds down with a floor of 1: 5999 s gives 99, and 30 s gives 1.
  const Case cases[] = {
      {"limit at 90 applies", S::Limit, 0, limit(90.0f), "Number(\"90\")"},
      {"limit 89.9 under 90", S::Limit, 0, limit(89.9f), "-"},
      {"limit 75 on Over 75%", S::Limit, 1, limit(75.0f), "Number(\"75\")"},
      {"limit 99.4", S::Limit, 0, limit(99.4f), "Number(\"99\")"},
      {"limit 99.5 capped", S::Limit, 0, limit(99.5f), "Number(\"99\")"},
      {"limit 100 capped", S::Limit, 0, limit(100.0f), "Number(\"99\")"},
      {"limit 0.2 always", S::Limit, 2, limit(0.2f), "Number(\"0\")"},
      {"limit 40.5 rounds away from zero", S::Limit, 2, limit(40.5f), "Number(\"41\")"},
      {"limit negative never", S::Limit, 2, limit(-1.0f), "-"},
      {"limit unknown never", S::Limit, 2, none, "-"},
      {"answer answering dot", S::Answer, 0, answering, "Dot"},
      {"answer unread icon", S::Answer, 1, unread, "Icon"},
      {"answer nothing", S::Answer, 0, none, "-"},
      {"teams dot", S::Teams, 0, teams, "Dot"},
      {"teams icon", S::Teams, 1, teams, "Icon"},
      {"focus 59 s", S::Focus, 0, focus(59), "Number(\"1\")"},
      {"focus 60 s", S::Focus, 0, focus(60), "Number(\"1\")"},
      {"focus 61 s", S::Focus, 0, focus(61), "Number(\"2\")"},
      {"focus 5940 s", S::Focus, 0, focus(5940), "Number(\"99\")"},
      {"focus 5941 s", S::Focus, 0, focus(5941), "Number(\"1h\")"},
      {"focus 10 h", S::Focus, 0, focus(36000), "Number(\"9h\")"},
      {"focus icon", S::Focus, 1, focus(61), "Icon"},
      {"focus none", S::Focus, 0, none, "-"},
      {"claude mark", S::Claude, 0, claude(1, 30), "Icon"},
      {"claude 150 sessions", S::Claude, 1, claude(150, 30), "Number(\"99\")"},
      {"claude 30 s", S::Claude, 2, claude(1, 30), "Number(\"1\")"},
      {"claude 5999 s", S::Claude, 2, claude(1, 5999), "Number(\"99\")"},
      {"claude 6000 s", S::Claude, 2, claude(1, 6000), "Number(\"1h\")"},
      {"claude no working time", S::Claude, 2, claude(2, std::nullopt), "Number(\"1\")"},
      {"claude no live session", S::Claude, 0, claude(0, 600), "-"},
      {"done", S::Done, 0, done, "Icon"},
      {"next at 0", S::Next, 0, next(0), "Number(\"1\")"},
      {"next 15 within 15", S::Next, 0, next(15), "Number(\"15\")"},
      {"next 16 not within 15", S::Next, 0, next(16), "-"},
      {"next 60 within hour", S::Next, 1, next(60), "Number(\"60\")"},
      {"next 61 not within hour", S::Next, 1, next(61), "-"},
      {"music cover without cover", S::Music, 0, music(true, false), "Icon"},
      {"music cover", S::Music, 0, music(true, true), "Cover"},
      {"music note", S::Music, 1, music(true, true), "Icon"},
      {"music stopped", S::Music, 0, music(false, true), "-"},
  };
  // The row's description is streamed in because all rows share this one line, and a failure could
  // not be told apart otherwise.
  for (const Case& c : cases) EXPECT_EQ(shown_of(c.source, c.option, c.facts), c.shown) << c.what;
}

TEST(CentreRules, FirstRuleThatIsOnAndAppliesWins) {
  CentreSnapshot s;
  // The day matters only once no rule applies and otherwise is 1; until then the value 7 must not
  // show up in the results.
  s.day = 7;
  s.teams = true;
  s.music_playing = true;
  Rules rules = default_centre_rules();
  // Teams and music both apply here. Teams wins by its earlier place in the default list, index 2
  // against index 7.
  EXPECT_EQ(shown_debug_text(evaluate_centre_rules(rules, s)), "Shown { source: Some(Teams), what: Dot }");
  rules.rules[2].on = false;  // teams off: passed over although it applies
  // Music shows the icon because the snapshot holds no cover.
  EXPECT_EQ(shown_debug_text(evaluate_centre_rules(rules, s)), "Shown { source: Some(Music), what: Icon }");
  rules.rules[7].on = false;
  // With teams and music both off, no remaining rule finds its fact, and otherwise at 0 gives the
  // default, empty Shown.
  EXPECT_EQ(evaluate_centre_rules(rules, s), Shown{});
  rules.otherwise = 1;
  EXPECT_EQ(shown_debug_text(evaluate_centre_rules(rules, s)), "Shown { source: None, what: Number(\"7\") }");

  // An empty rule list is no special case: evaluation goes straight to otherwise, which gives the
  // day as a number without a source, or nothing.
  Rules empty;
  empty.otherwise = 1;
  s.day = 31;
  EXPECT_EQ(evaluate_centre_rules(empty, s), (Shown{std::nullopt, {K::Number, "31"}}));
  empty.otherwise = 0;
  EXPECT_EQ(evaluate_centre_rules(empty, s), Shown{});
}

TEST(CentreRules, PreviewsForceTheFactsTheRuleNeeds) {
  CentreSnapshot none;
  // Keeps only the content of the preview; the source it reports is checked once, at the end of
  // the test.
  auto preview = [](S s, uint8_t o, const CentreSnapshot& f) {
    return centre_content_debug_text(preview_centre_rule(s, o, f).what);
  };
  // Without a known limit each option has a sample value that meets its own threshold: 92 for 90,
  // 78 for 75, and 40 for the option that always applies.
  EXPECT_EQ(preview(S::Limit, 0, none), "Number(\"92\")");
  EXPECT_EQ(preview(S::Limit, 1, none), "Number(\"78\")");
  EXPECT_EQ(preview(S::Limit, 2, none), "Number(\"40\")");
  CentreSnapshot real;
  real.limit_percent = 12.4f;
  real.focus_left = 125;
  real.live_sessions = 3;
  real.claude_working = 60 * 42;
  real.next_block_minutes = 3;
  // A real value is used only where the rule would apply to it. 12.4 passes option 2 and shows as
  // 12, but it fails the 90 of option 0, so the sample 92 takes its place.
  EXPECT_EQ(preview(S::Limit, 2, real), "Number(\"12\")");
  EXPECT_EQ(preview(S::Limit, 0, real), "Number(\"92\")");
  EXPECT_EQ(preview(S::Focus, 0, none), "Number(\"25\")");
  // 125 seconds are 2 minutes and 5 seconds, rounded up to 3 as in the real evaluation.
  EXPECT_EQ(preview(S::Focus, 0, real), "Number(\"3\")");
  EXPECT_EQ(preview(S::Claude, 1, none), "Number(\"1\")");
  EXPECT_EQ(preview(S::Claude, 1, real), "Number(\"3\")");
  EXPECT_EQ(preview(S::Claude, 2, none), "Number(\"12\")");
  EXPECT_EQ(preview(S::Claude, 2, real), "Number(\"42\")");
  EXPECT_EQ(preview(S::Next, 0, real), "Number(\"12\")");  // the real block is ignored
  EXPECT_EQ(preview(S::Next, 1, real), "Number(\"40\")");
  EXPECT_EQ(preview(S::Answer, 0, none), "Dot");
  EXPECT_EQ(preview(S::Done, 0, none), "Icon");
  EXPECT_EQ(preview(S::Music, 0, none), "Icon");  // no cover held
  CentreSnapshot cover;
  cover.cover = true;
  EXPECT_EQ(preview(S::Music, 0, cover), "Cover");
  EXPECT_EQ(preview_centre_rule(S::Teams, 1, none).source, S::Teams);
}

TEST(CentreRules, NormaliseKeepsFirstAppendsMissingClampsOptions) {
  // The input has a duplicate source, options beyond their maximum, five missing sources and an
  // otherwise out of range, so one call exercises each repair.
  Rules in{{{false, S::Music, 5}, {true, S::Limit, 9}, {true, S::Music, 0}, {true, S::Done, 3}}, 7};
  Rules out = normalise_centre_rules(in);
  // The first Music entry stays in front and stays off, with option 5 clamped to 1; the second one
  // is dropped. Done has a single option, so 3 becomes 0. The missing sources follow, switched on
  // with option 0, in the order the default rules have them, and otherwise goes from 7 to 1.
  Rules want{{{false, S::Music, 1},
              {true, S::Limit, 2},
              {true, S::Done, 0},
              {true, S::Answer, 0},
              {true, S::Teams, 0},
              {true, S::Focus, 0},
              {true, S::Claude, 0},
              {true, S::Next, 0}},
             1};
  EXPECT_EQ(out, want);
  EXPECT_EQ(normalise_centre_rules(want), want);  // an already normal list comes back unchanged
  // Normalising an empty list appends every source, which has to give exactly the default rules.
  EXPECT_EQ(normalise_centre_rules(Rules{}), default_centre_rules());
  EXPECT_EQ(normalise_centre_rules(Rules{{{true, S::Claude, 7}}, 0}).rules[0].option, 2);
}

TEST(CentreRules, SourceTable) {
  // Indexed by the enumerator's value, so the order here must follow CentreSource, and a new
  // source needs its own entry or the loop reads past the end. Option 0 counts too, which is why a
  // maximum of 2 means three options.
  const uint8_t max[] = {2, 1, 1, 1, 2, 0, 1, 1};
  for (size_t i = 0; i < kCentreSourceCount; ++i) {
    const auto s = static_cast<S>(i);
    EXPECT_EQ(centre_source_max_option(s), max[i]);
    EXPECT_EQ(centre_source_options(s).size(), max[i] + 1u);
    EXPECT_EQ(centre_source_from_json_name(centre_source_json_name(s)), s);
  }
  EXPECT_EQ(centre_source_label(S::Teams), "Brief");
  EXPECT_EQ(centre_source_options(S::Next)[1], "Within 1 hour");
  // Names are looked up exactly as stored; the enumerator's capitalised spelling finds no source.
  EXPECT_FALSE(centre_source_from_json_name("Limit"));
}

}  // namespace
}  // namespace velka
