/*
 * Checks the reader that turns one JSON document into a BridgeEvent, a variant with one struct for
 * each event type. The "type" tag, or the first item in array form, picks the struct, and the
 * remaining values fill its fields. The first two tables list documents that must be read and the
 * event each one gives, the third lists documents that must be refused. The last tests cover
 * nesting depth, number precision and the separate list of rate limits.
 */
#include "claude/bridge/bridge_event.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

using E = BridgeEvent;

// Reduces the reader's result to an event or nothing, so the tests can compare it directly and do
// not depend on why a document was refused.
std::optional<BridgeEvent> parse(std::string_view body) {
  auto r = parse_bridge_event_body(body);
  if (!r) return std::nullopt;
  return *r;
}

TEST(BridgeEventFormat, ReadsEveryVariantInObjectForm) {
  // The events here are objects, but list items inside them may take either form: ["seven_day",3]
  // fills kind and percent_used by position and leaves resets_at absent. An agent given only its
  // id gets empty strings for the other three fields, while a missing summary or trigger stays an
  // absent optional.
  struct Case {
    const char* json;
    BridgeEvent want;
  } cases[] = {
      {R"({"type":"session.start","session_id":"s","cwd":"C:\\w"})", {E::SessionStart{"s", "C:\\w"}}},
      {R"({"type":"turn.start","session_id":"s","text":"fix it"})", {E::TurnStart{"s", "fix it"}}},
      {R"({"type":"turn.complete","session_id":"s","duration_ms":1500,"reason":"done","cost_usd":0.25})",
       {E::TurnComplete{"s", 1500, "done", 0.25}}},
      {R"({"type":"usage","session_id":"s","context_percent":42,"cost_usd":1,
           "rate_limits":[{"kind":"five_hour","percent_used":12.5,"resets_at":"2026-01-01T00:00:00Z"},
                          ["seven_day",3]]})",
       {E::Usage{"s", 42.0f, 1.0, {{"five_hour", 12.5f, "2026-01-01T00:00:00Z"}, {"seven_day", 3.0f, {}}}}}},
      {R"({"type":"tool","session_id":"s","tool":"Bash","summary":"ls","agent_id":"a1"})",
       {E::Tool{"s", "Bash", "ls", "a1"}}},
      {R"({"type":"agent.start","session_id":"s","id":"t1","kind":"Explore","description":"look","background":true})",
       {E::AgentStart{"s", "t1", "Explore", "look", true}}},
      {R"({"type":"agents","session_id":"s","agents":[{"id":"x"},["y","k","d","running"]]})",
       {E::Agents{"s", {{"x", "", "", ""}, {"y", "k", "d", "running"}}}}},
      {R"({"type":"tool.end","session_id":"s"})", {E::ToolEnd{"s", {}}}},
      {R"({"type":"compact","session_id":"s","done":true})", {E::Compact{"s", {}, true}}},
      {R"({"type":"agent.link","session_id":"s","id":"t1","agent_id":"a1","model":"m"})",
       {E::AgentLink{"s", "t1", "a1", "m"}}},
      {R"({"type":"agent.end","session_id":"s","id":"t1","ok":false})", {E::AgentEnd{"s", "t1", false}}},
      {R"({"type":"todos","session_id":"s","todos":[{"content":"a","status":"in_progress","active_form":null}]})",
       {E::Todos{"s", {{"a", "in_progress", {}}}}}},
      {R"({"type":"session.end","session_id":"s"})", {E::SessionEnd{"s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = parse(c.json);
    // ASSERT leaves the whole test, so an empty result is never read below, and the rows after a
    // failing one do not run.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(got->type_tag(), c.want.type_tag());
    // Holds because every row above uses the session "s"; a new row must do the same.
    EXPECT_EQ(got->session_id(), "s");
  }
}

TEST(BridgeEventFormat, AcceptsAndDefaults) {
  // What counts as unknown depends on the event: "cwd" may appear twice in session.end, which has
  // no such field, while a repeated field of its own is refused. Names match by exact case, so
  // "Session_Id" is just another unknown member. For optional fields such as cwd and ok, null
  // means absent. The reset time is kept as plain text, so "86400" passes.
  struct Case {
    const char* json;
    BridgeEvent want;
  } cases[] = {
      // The tag may come anywhere; unknown members are skipped whatever they hold.
      {R"({"session_id":"s","cwd":"/w","type":"session.start"})", {E::SessionStart{"s", "/w"}}},
      {R"({"type":"session.end","session_id":"s","x":{"a":[[[{"b":null}]]]}})", {E::SessionEnd{"s"}}},
      {R"({"type":"session.end","session_id":"s","cwd":1,"cwd":2})", {E::SessionEnd{"s"}}},
      {R"({"type":"session.end","session_id":"s","Session_Id":"other"})", {E::SessionEnd{"s"}}},
      // A JSON escape inside the key "type" still names the tag.
      {R"({"t\u0079pe":"session.end","session_id":"s"})", {E::SessionEnd{"s"}}},
      {R"({"type":"session.start","session_id":"s","cwd":null})", {E::SessionStart{"s", {}}}},
      {R"({"type":"session.start","session_id":""})", {E::SessionStart{"", {}}}},
      {R"({"type":"agent.start","session_id":"s","id":"t"})", {E::AgentStart{"s", "t", {}, {}, false}}},
      {R"({"type":"agent.end","session_id":"s","id":"t","ok":null})", {E::AgentEnd{"s", "t", {}}}},
      {R"({"type":"usage","session_id":"s"})", {E::Usage{"s", {}, {}, {}}}},
      {R"({"type":"usage","session_id":"s","rate_limits":[{"kind":"k","percent_used":1,"resets_at":"86400"}]})",
       {E::Usage{"s", {}, {}, {{"k", 1.0f, "86400"}}}}},
      {R"({"type":"agents","session_id":"s","agents":[]})", {E::Agents{"s", {}}}},
      {R"({"type":"todos","session_id":"s","todos":[]})", {E::Todos{"s", {}}}},
      // Array form: fields by position, missing trailing optional ones absent.
      {R"(["tool","a","Bash"])", {E::Tool{"a", "Bash", {}, {}}}},
      {R"(["agent.end","a","t",true])", {E::AgentEnd{"a", "t", true}}},
      {" \r\n\t{\"type\":\"session.end\",\"session_id\":\"s\"} \n", {E::SessionEnd{"s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = parse(c.json);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

TEST(BridgeEventFormat, RejectsIrregularDocuments) {
  const char* cases[] = {
      "{}",
      "[]",
      "null",
      "\"session.end\"",
      "42",
      "",
      R"({"type":"session.end","type":"session.end","session_id":"s"})",
      R"({"session_id":"s"})",
      R"({"type":"Session.End","session_id":"s"})",
      R"({"type":7,"session_id":"s"})",
      R"({"type":"session.end","session_id":"s","session_id":"s"})",
      R"({"type":"session.end","session_id":null})",
      R"({"type":"session.end"})",
      R"({"type":"agent.start","session_id":"s","id":"t","background":null})",
      R"({"type":"agent.start","session_id":"s","id":"t","background":"true"})",
      R"({"type":"usage","session_id":"s","rate_limits":null})",
      R"({"type":"usage","session_id":"s","rate_limits":{}})",
      R"({"type":"usage","session_id":"s","rate_limits":[{"kind":"k","percent_used":null}]})",
      R"({"type":"usage","session_id":"s","rate_limits":[{"kind":"k","percent_used":1,"resets_at":86400}]})",
      R"({"type":"usage","session_id":"s","rate_limits":[{"percent_used":1}]})",
      R"({"type":"usage","session_id":"s","rate_limits":[{"kind":"k","percent_used":1e39}]})",
      R"({"type":"usage","session_id":"s","rate_limits":["k",1,null,4]})",
      R"({"type":"usage","session_id":"s","rate_limits":[3]})",
      R"({"type":"turn.complete","session_id":"s","duration_ms":1500.0})",
      R"({"type":"turn.complete","session_id":"s","duration_ms":1.5e3})",
      R"({"type":"turn.complete","session_id":"s","duration_ms":-1})",
      R"({"type":"turn.complete","session_id":"s","duration_ms":"1500"})",
      R"({"type":"turn.complete","session_id":"s","duration_ms":18446744073709551616})",
      R"({"type":"turn.complete","session_id":"s","cost_usd":"0.5"})",
      R"({"type":"tool","session_id":1,"tool":"Bash"})",
      R"({"type":"agents","session_id":"s","agents":[{"id":"x","status":null}]})",
      R"({"type":"agents","session_id":"s"})",
      R"({"type":"todos","session_id":"s"})",
      R"({"type":"todos","session_id":"s","todos":[{"content":"a"}]})",
      R"(["tool","a"])",
      R"(["session.end","a","b"])",
      R"([1,"a"])",
      R"({"type":"session.end","session_id":"s"} x)",
      R"({"type":"session.end","session_id":"s"}{})",
      R"({"type":"session.end","session_id":"s",})",
      R"({"type":"session.end","session_id":"s\u0000"} // c)",
      "{\"type\":\"session.end\",\"session_id\":\"\xff\"}",
      "{\"type\":\"session.end\",\"session_id\":\"a\tb\"}",
      R"({"type":"session.end","session_id":"s","n":01})",
      R"({"type":"session.end","session_id":"s","n":NaN})",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // Shows that a row is refused but not for which reason, so a row proves its rule only if
    // nothing else in it is wrong.
    EXPECT_FALSE(parse(c).has_value());
  }
}

TEST(BridgeEventFormat, NestingIsBoundedAt127Levels) {
  auto nested = [](int levels) {
    // The event object is level 1; the unknown member holds the rest.
    std::string inner;
    // Counting from 1 leaves room for the event object: 127 levels are that object and 126 arrays.
    // The limit holds even though the member is unknown and its content is dropped.
    for (int i = 1; i < levels; ++i) inner += "[";
    for (int i = 1; i < levels; ++i) inner += "]";
    return R"({"type":"session.end","session_id":"s","deep":)" + inner + "}";
  };
  EXPECT_TRUE(parse(nested(127)).has_value());
  EXPECT_FALSE(parse(nested(128)).has_value());
}

TEST(BridgeEventFormat, NumbersTakeTheFieldsWidth) {
  // The same text goes into a float and a double. 0.1f widened to a double differs from 0.1, so
  // the exact comparisons would fail if the cost passed through a float on its way.
  auto usage = parse(R"({"type":"usage","session_id":"s","context_percent":0.1,"cost_usd":0.1})");
  ASSERT_TRUE(usage);
  const auto& u = std::get<E::Usage>(usage->value);
  EXPECT_EQ(*u.context_percent, 0.1f);
  EXPECT_EQ(*u.cost_usd, 0.1);
  // This is 2^64 - 1. A double would round it to 2^64, so the value has to be read as an integer
  // from the start.
  auto big = parse(R"({"type":"turn.complete","session_id":"s","duration_ms":18446744073709551615})");
  ASSERT_TRUE(big);
  EXPECT_EQ(*std::get<E::TurnComplete>(big->value).duration_ms, UINT64_MAX);
}

TEST(BridgeEventFormat, RateLimitListOfTheSavedFile) {
  // The list stands on its own here, without an event around it, and its items follow the same
  // rules as in a usage event: both forms may be mixed, and a null reset time is allowed.
  auto list =
      parse_rate_limit_list(R"([{"kind":"five_hour","percent_used":42.5,"resets_at":null},["seven_day",12.0]])");
  ASSERT_TRUE(list);
  // Must stop the test on a wrong size, because the next line reads the second item without a
  // bounds check.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1], (RateLimit{"seven_day", 12.0f, {}}));
  // A single limit is not taken as a list of one. The lines below refuse a missing percentage, a
  // repeated field and a second document after the list.
  EXPECT_FALSE(parse_rate_limit_list(R"({"kind":"five_hour","percent_used":1})"));
  EXPECT_FALSE(parse_rate_limit_list(R"([{"kind":"five_hour"}])"));
  EXPECT_FALSE(parse_rate_limit_list(R"([{"kind":"five_hour","percent_used":1,"kind":"x"}])"));
  EXPECT_FALSE(parse_rate_limit_list(R"([] [])"));
}

}  // namespace
}  // namespace velka
