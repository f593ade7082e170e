// The centre assistant's prompt, request and the reading of its answer.
#include <gtest/gtest.h>

#include "centre/assistant.h"
#include "centre/sets.h"
#include "json/json.h"
#include "support/echoed_secrets.h"
#include "support/secret_endpoints.h"

namespace velka {
namespace {

using S = CentreSource;

// Wraps the model's text as a chat completion, with the content in choices[0].message. Going
// through the JSON writer escapes the quotes of an answer that is itself JSON.
std::string reply_body(std::string_view content) {
  json::Value message{json::Object{}};
  message.set("content", content);
  json::Value choice{json::Object{}};
  choice.set("message", std::move(message));
  json::Value body{json::Object{}};
  body.set("choices", json::Array{std::move(choice)});
  return json::write(body);
}

HttpResponse response(uint32_t status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Flattens a result to one line, so that a table can hold values and errors alike as plain strings
// and a mismatch shows the name, summary and rules together.
std::string outcome(const CentreAssistantResult& r) {
  if (!r) return "error: " + r.error();
  return r->set_name + " | " + r->summary + " | " + centre_rules_to_json_text(r->rules);
}

TEST(CentreAssistant, AnswerTexts) {
  const std::string def = centre_rules_to_json_text(default_centre_rules());
  Rules music_first = default_centre_rules();
  // Moves the eighth rule, music, to the front and keeps the order of the others. An answer that
  // names music alone must come out like this, with the sources it leaves out following in their
  // default order.
  std::rotate(music_first.rules.begin(), music_first.rules.begin() + 7, music_first.rules.end());
  const std::string music_first_text = centre_rules_to_json_text(music_first);
  struct Case {
    const char* what;
    std::string answer;
    std::string want;
  } cases[] = {
      {"prose and a fence around the JSON",
       "Sure! Here you go:\n```json\n{\"rules\":[{\"source\":\"music\",\"on\":true,\"option\":0}],"
       "\"otherwise\":0,\"summary\":\"  Music first. \",\"name\":\"Music First\"}\n```\nEnjoy.",
       "Music First | Music first. | " + music_first_text},
      {"no braces", "I can't help with that.", "error: The answer had no settings in it."},
      {"empty answer", "", "error: The answer had no settings in it."},
      {"closing brace before the opening one", "} oops {", "error: The answer had no settings in it."},
      {"not JSON between the braces", "{rules: [limit]}", "error: The answer wasn't valid settings."},
      {"no rules", "{\"otherwise\":1,\"summary\":\"x\"}", "error: The answer had no rules in it."},
      {"rules not an array", "{\"rules\":{}}", "error: The answer had no rules in it."},
      {"an unknown source", "{\"rules\":[{\"source\":\"weather\",\"on\":true,\"option\":0}]}",
       "error: The answer named a setting that doesn't exist."},
      {"a source in the wrong case", "{\"rules\":[{\"source\":\"Music\",\"on\":true,\"option\":0}]}",
       "error: The answer named a setting that doesn't exist."},
      {"on as a string", "{\"rules\":[{\"source\":\"music\",\"on\":\"true\",\"option\":0}]}",
       "error: The answer named a setting that doesn't exist."},
      {"option out of a byte", "{\"rules\":[{\"source\":\"music\",\"on\":true,\"option\":256}]}",
       "error: The answer named a setting that doesn't exist."},
      {"a rule without option", "{\"rules\":[{\"source\":\"music\",\"on\":true}]}",
       "error: The answer named a setting that doesn't exist."},
      {"otherwise not an integer", "{\"rules\":[],\"otherwise\":\"date\"}",
       "error: The answer named a setting that doesn't exist."},
      {"no summary, no name, no otherwise: defaults", "{\"rules\":[]}", "My set | Done. | " + def},
      {"blank summary, name not a string", "{\"rules\":[],\"summary\":\" \",\"name\":7}", "My set | Done. | " + def},
      {"extra keys are ignored, arrays read as rules",
       "{\"rules\":[[\"music\",true,0]],\"colour\":\"red\",\"name\":\"  A   very long name for a rule set \"}",
       "A very long name for a | Done. | " + music_first_text},
  };
  // Text outside the braces is dropped before parsing, so prose and fences don't matter. An
  // unknown source, a wrong type or a missing field in a rule refuses the whole answer, and so
  // does option 256, which no byte can hold. Other gaps are filled: the name becomes "My set", the
  // summary "Done." and otherwise its default. A rule may also be an array of source, on and
  // option in that order. A long name loses repeated spaces and is cut back to a whole word.
  for (const Case& c : cases) EXPECT_EQ(outcome(read_centre_assistant_answer(c.answer)), c.want) << c.what;
}

TEST(CentreAssistant, AnswersAreNormalised) {
  // Out-of-range options, a repeated source and otherwise 9 are mended, not refused.
  auto r = read_centre_assistant_answer(
      "{\"rules\":[{\"source\":\"done\",\"on\":false,\"option\":7},{\"source\":\"limit\",\"on\":true,\"option\":3},"
      "{\"source\":\"done\",\"on\":true,\"option\":0}],\"otherwise\":9,\"name\":\"Deep Focus\"}");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->rules.rules.size(), 8u);
  // The first rule for a source counts: done stays off although a later entry turns it on. Its
  // option 7 becomes 0, and limit's option 3 becomes 2, the highest it has.
  EXPECT_EQ(r->rules.rules[0], (Rule{false, S::Done, 0}));
  EXPECT_EQ(r->rules.rules[1], (Rule{true, S::Limit, 2}));
  // The six sources the answer left out are added after its own two, beginning with answer, which
  // makes the eight.
  EXPECT_EQ(r->rules.rules[2], (Rule{true, S::Answer, 0}));
  EXPECT_EQ(r->rules.otherwise, 1);
  EXPECT_EQ(r->set_name, "Deep Focus");  // " (mine)" is added when it is stored
}

// The sentence of an error quotes the service only where it says something
// in words: a gateway's page, a row of filler or bytes that are no text
// leave the status alone.
TEST(CentreAssistant, Replies) {
  // The sentence with its space is 33 characters, so a quote of 120 takes three of them and 21
  // characters of the fourth, up to and including the space after "use". The wanted text therefore
  // ends in a space: white space is trimmed before the cut, not after it.
  std::string long_message;
  while (long_message.size() < 200) long_message += "This key may not use that model. ";
  long_message.resize(200);
  const std::string nginx =
      "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>"
      "\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
  struct Case {
    const char* what;
    std::optional<HttpResponse> reply;
    std::string want;
  } cases[] = {
      {"no response", std::nullopt, "error: The model couldn't be reached."},
      {"401 with an error message",
       response(401, "{\"error\":{\"message\":\"" + long_message + "\"}}"),
       "error: The model answered with an error (401): " + long_message.substr(0, 120)},
      {"words around white space", response(404, R"({"error":{"message":"  The model `x` does not exist.\n"}})"),
       "error: The model answered with an error (404): The model `x` does not exist."},
      {"a gateway's page", response(502, nginx), "error: The model answered with an error (502)"},
      {"a page as the message",
       response(504, R"({"error":{"message":"<!DOCTYPE html><html><head><title>Gateway time-out</title></head></html>"}})"),
       "error: The model answered with an error (504)"},
      {"a row of filler", response(500, "{\"message\":\"" + std::string(300, 'x') + "\"}"),
       "error: The model answered with an error (500)"},
      {"control bytes", response(500, R"({"message":"\u0000\u0001\u0002\u0003ab"})"),
       "error: The model answered with an error (500)"},
      {"top-level message", response(429, "{\"message\":\"slow down\"}"),
       "error: The model answered with an error (429): slow down"},
      {"500 with an empty body", response(500, ""), "error: The model answered with an error (500)"},
      {"error message not a string", response(400, "{\"error\":{\"message\":5}}"),
       "error: The model answered with an error (400)"},
      {"200 that is not JSON", response(200, "<html>"), "error: The answer had no settings in it."},
      {"200 without content", response(200, "{\"choices\":[{\"message\":{}}]}"),
       "error: The answer had no settings in it."},
      {"200 with rules", response(200, reply_body("{\"rules\":[],\"name\":\"Calm\",\"summary\":\"Calmer.\"}")),
       "Calm | Calmer. | " + centre_rules_to_json_text(default_centre_rules())},
  };
  // For an error status the message is read from the error object or from the top level, and
  // without a usable one the sentence ends after the status. A 200 is unwrapped and its content
  // read as an answer, so a body that can't be unwrapped gives the same error as an answer without
  // braces.
  for (const Case& c : cases) EXPECT_EQ(outcome(read_centre_assistant_reply(c.reply)), c.want) << c.what;
  // 120 characters, not bytes.
  std::string accents;
  // Each letter takes two bytes in UTF-8, so 120 of the 130 make the 240 bytes expected below.
  // Four letters alternate because a row of a single one would count as filler and not be quoted
  // at all.
  for (int i = 0; i < 130; ++i) accents += (i % 4 == 0 ? "é" : i % 4 == 1 ? "à" : i % 4 == 2 ? "ü" : "ö");
  auto r = read_centre_assistant_reply(response(403, "{\"message\":\"" + accents + "\"}"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), std::string("The model answered with an error (403): ").size() + 240);
}

TEST(CentreAssistant, PromptNamesEverySourcePresetAndTheCurrentRules) {
  // Preset 4 is Quiet, so the same JSON must appear twice in the prompt, once among the presets
  // and once as the current rules.
  Rules current = centre_preset_rules(4);
  const std::string p = centre_assistant_prompt(current);
  // The search strings span the joints between sections, blank lines included, so they check the
  // order of sources, presets and current rules as well as the wording. The numbers before the
  // options matter, because an answer has to give an option as its number.
  EXPECT_NE(p.find("\n\nSources:\n- \"limit\" (5-hour limit): How much of Claude's 5-hour window is used, as a "
                   "percentage. Set how high it must be before it takes the centre. Options: 0 = Over 90%, 1 = Over "
                   "75%, 2 = Always.\n- \"answer\" (Chat answer): "),
            std::string::npos);
  EXPECT_NE(p.find("- \"music\" (Music): Something is playing: its cover turning like a record, or a note. Options: 0 "
                   "= Cover, 1 = Note.\n\nPresets, for reference:\n- Balanced: {\"rules\":[{\"source\":\"limit\","
                   "\"on\":true,\"option\":0},"),
            std::string::npos);
  EXPECT_NE(p.find("\n- Quiet: " + centre_rules_to_json_text(centre_preset_rules(4)) +
                   "\n\nCurrent rules (first is tried first):\n" + centre_rules_to_json_text(current) + "\n\n"),
            std::string::npos);
  EXPECT_NE(p.find("(0 = Empty, 1 = Date)"), std::string::npos);
  EXPECT_NE(p.back(), '\n');
}

TEST(CentreAssistant, RequestBodyHeadersAndWhereTheKeyMayGo) {
  // Keys are written in alphabetical order, content before role and messages before model, which
  // lets the body be compared as one string.
  EXPECT_EQ(centre_assistant_body("m1", "P", "music first"),
            "{\"messages\":[{\"content\":\"P\",\"role\":\"system\"},{\"content\":\"music first\",\"role\":\"user\"}],"
            "\"model\":\"m1\",\"stream\":false}");
  const auto h = centre_assistant_headers("k", 1'765'000'000'123'456'789);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0], (HttpHeader{"Content-Type", "application/json"}));
  EXPECT_EQ(h[1], (HttpHeader{"Authorization", "Bearer k"}));
  EXPECT_EQ(h[2], (HttpHeader{"x-opencode-session", "velka-settings-1765000000123456789"}));
  // A time before the epoch gives 0, so no minus sign gets into the session id.
  EXPECT_EQ(centre_assistant_headers("k", -5)[2].second, "velka-settings-0");

  std::vector<std::string> sent_to;
  CentreAssistantDeps deps;
  deps.key = [] { return std::optional<std::string>("secret"); };
  deps.unix_nanos = [] { return int64_t{1}; };
  // Notes where each request goes, so the loop below can tell an address that was refused from one
  // that was used.
  deps.send = [&](std::string_view url, const std::vector<HttpHeader>&, const std::string&) {
    sent_to.emplace_back(url);
    return std::optional<HttpResponse>(response(200, reply_body("{\"rules\":[]}")));
  };
  const Rules r = default_centre_rules();
  // The key goes over https or to this computer, never in the clear to the
  // private network.
  for (const auto& c : test::kSecretEndpoints) {
    sent_to.clear();
    auto answer = ask_model_for_centre_rules(c.url, "m", r, "x", deps);
    // Where an address may not carry the key, the call must fail before it reaches send. The list
    // then stays empty, which also rules out a request sent without the key.
    EXPECT_EQ(answer.has_value(), c.carries) << c.url;
    EXPECT_EQ(sent_to, c.carries ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    if (!answer) {
      // An address that parses but may not carry the key gets the message about https; one that
      // doesn't parse is reported as unreachable.
      EXPECT_EQ(answer.error(), parse_http_url(c.url) ? "The chat endpoint in config.json must use https to send your key."
                                                      : "The model couldn't be reached.")
          << c.url;
    }
  }
  sent_to.clear();
  EXPECT_EQ(ask_model_for_centre_rules("not a url", "m", r, "x", deps).error(), "The model couldn't be reached.");

  // An error that quotes the request shows no key.
  deps.send = [&](std::string_view, const std::vector<HttpHeader>&, const std::string&) {
    return std::optional<HttpResponse>(
        response(401, R"({"error":{"message":"Authorization: Bearer secret refused; secret\u0021"}})"));
  };
  EXPECT_EQ(ask_model_for_centre_rules("https://models.example/v1/chat/completions", "m", r, "x", deps).error(),
            "The model answered with an error (401): Authorization: [hidden] refused; [hidden]!");

  // An empty optional means that no key is stored, which has a message of its own.
  deps.key = [] { return std::optional<std::string>(); };
  EXPECT_EQ(ask_model_for_centre_rules("https://models.example/", "m", r, "x", deps).error(),
            "No OpenCode Go key is set up.");
  EXPECT_TRUE(sent_to.empty());
}

TEST(CentreAssistant, AnEchoedKeyIsHiddenInEverySpellingAServiceUses) {
  CentreAssistantDeps deps;
  deps.key = [] { return std::optional<std::string>(test::kEchoedKey); };
  deps.unix_nanos = [] { return int64_t{1}; };
  // An entry gives one way of writing the key back in an error, and its shown field is the text
  // that may then be quoted.
  for (const test::EchoedSecret& e : test::kEchoedSecrets) {
    deps.send = [&](std::string_view, const std::vector<HttpHeader>&, const std::string&) {
      return std::optional<HttpResponse>(response(401, test::echoed_error_body(e)));
    };
    auto answer = ask_model_for_centre_rules("https://models.example/v1/chat/completions", "m", default_centre_rules(),
                                             "x", deps);
    ASSERT_FALSE(answer) << e.what;
    // Markup, with the key hidden in it or not, is not quoted.
    const bool quoted = e.shown && e.shown[0] != '<';
    // A null shown means that nothing is quoted, and it has to be tested before its first
    // character is looked at. Without a quote the colon goes too, and the sentence ends after the
    // status.
    EXPECT_EQ(answer.error(), std::string("The model answered with an error (401)") + (quoted ? ": " : "") +
                                  (quoted ? e.shown : ""))
        << e.what;
  }
}

}  // namespace
}  // namespace velka
