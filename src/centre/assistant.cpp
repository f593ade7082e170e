/*
 * Turns a plain-language request into a new set of centre rules by asking a chat model.
 * ask_model_for_centre_rules checks the key and endpoint, builds the prompt from the current
 * rules, sends it and passes the reply to the readers. These unwrap the chat response, cut the
 * JSON object out of the model's text and run it through the settings readers. A failure at any
 * stage comes back as the unexpected side of the result, holding a sentence. Key lookup, clock and
 * sending arrive through CentreAssistantDeps, so the flow keeps no state between calls.
 */
#include "centre/assistant.h"

#include <chrono>

#include "centre/sets.h"
#include "chat/chat_keys.h"
#include "chat/chat_worker.h"
#include "chat/hidden_failure.h"
#include "chat/model_error.h"
#include "chat/web_search.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// The numbers for "otherwise" are written out by hand here, while each source's options are listed
// from its table, so a change to those values must be repeated in this text.
constexpr std::string_view kOpening =
    "You set up the centre of a small ring on a desktop status widget. The centre shows one thing at a time, "
    "chosen by an ordered list of rules: the first rule that is on and applies right now wins. When none "
    "applies, the \"otherwise\" value shows (0 = Empty, 1 = Date). For the limit and the next block the option "
    "says when the rule applies; for the others it says how it looks.";

// The keys named here are the ones read_centre_assistant_answer looks up, so rename them in both
// places. Only "rules" is demanded there before the settings reader runs.
constexpr std::string_view kClosing =
    "Change the rules as the user asks, keeping everything they don't mention unchanged. Earlier in the list "
    "means more important. Answer with only a JSON object and no other text, with the keys \"rules\" (objects "
    "like {\"source\": \"...\", \"on\": true, \"option\": 0}, ...every source once, in order), \"otherwise\" "
    "(like 0), \"summary\" (one short sentence on what you changed) and \"name\" (a name for this set of rules, "
    "one to three words in Title Case, like the presets'). If the request isn't about these settings, return "
    "the current rules unchanged and say so in the summary.";

// Null covers three cases: v is not an object, the key is missing, or its value is not a string.
// The result points into v, so v must outlive it.
const json::Value* string_at(const json::Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const json::Value* found = v.find(key);
  return found && found->is_string() ? found : nullptr;
}

// Follows choices[0].message.content. A break anywhere on that path gives an empty string, which
// holds no brace and so ends as kCentreNoSettings.
std::string answer_text(const json::Value& body) {
  if (!body.is_object()) return {};
  const json::Value* choices = body.find("choices");
  if (!choices || !choices->is_array() || choices->as_array().empty()) return {};
  const json::Value& first = choices->as_array().front();
  if (!first.is_object()) return {};
  const json::Value* message = first.find("message");
  if (!message) return {};
  const json::Value* content = string_at(*message, "content");
  return content ? content->as_string() : std::string();
}

}  // namespace

std::string centre_assistant_prompt(const Rules& current) {
  std::string p(kOpening);
  p += "\n\nSources:\n";
  for (size_t i = 0; i < kCentreSourceCount; ++i) {
    // The cast needs the CentreSource values to run from 0 without gaps up to kCentreSourceCount -
    // 1.
    const auto s = static_cast<CentreSource>(i);
    p += "- \"";
    p += centre_source_json_name(s);
    p += "\" (";
    p += centre_source_label(s);
    p += "): ";
    p += centre_source_prompt_text(s);
    p += " Options: ";
    const auto options = centre_source_options(s);
    // An option's index is the number the model has to answer with: options A and B become "0 = A,
    // 1 = B". Reordering them changes what a number means.
    for (size_t k = 0; k < options.size(); ++k) {
      if (k > 0) p += ", ";
      p += std::to_string(k) + " = " + std::string(options[k]);
    }
    p += ".\n";
  }
  p += "\nPresets, for reference:\n";
  for (size_t i = 0; i < kCentrePresetCount; ++i) {
    if (i > 0) p += "\n";
    p += "- " + std::string(centre_preset_name(i)) + ": " + centre_rules_to_json_text(centre_preset_rules(i));
  }
  p += "\n\nCurrent rules (first is tried first):\n";
  p += centre_rules_to_json_text(current);
  p += "\n\n";
  p += kClosing;
  return p;
}

std::string centre_assistant_body(std::string_view model, std::string_view prompt, std::string_view request) {
  json::Array messages;
  json::Value system{json::Object{}};
  system.set("content", prompt);
  system.set("role", "system");
  json::Value user{json::Object{}};
  user.set("content", request);
  user.set("role", "user");
  messages.push_back(std::move(system));
  messages.push_back(std::move(user));
  json::Value body{json::Object{}};
  body.set("messages", std::move(messages));
  body.set("model", model);
  // The reply is parsed as one whole JSON document, so it must not arrive in streamed pieces.
  body.set("stream", false);
  return json::write(body, {.sort_keys = true});
}

// A time before the epoch counts as 0, so -5 gives "velka-settings-0" and 1500 gives
// "velka-settings-1500". The returned list contains the key, so treat it as secret.
std::vector<HttpHeader> centre_assistant_headers(std::string_view key, int64_t unix_nanos) {
  return {{"Content-Type", "application/json"},
          {"Authorization", "Bearer " + std::string(key)},
          {"x-opencode-session", "velka-settings-" + std::to_string(unix_nanos < 0 ? 0 : unix_nanos)}};
}

// Models may wrap the object in prose, so the text from the first "{" to the last "}" is taken. In
// `Sure: {"rules": []} Done` open is 6 and close is 18, giving 13 characters.
CentreAssistantResult read_centre_assistant_answer(std::string_view text) {
  const size_t open = text.find('{');
  const size_t close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::unexpected(std::string(kCentreNoSettings));
  auto parsed = json::parse(text.substr(open, close - open + 1), {.duplicates = json::Duplicates::LastWins});
  if (!parsed) return std::unexpected(std::string(kCentreInvalidSettings));
  const json::Value* rules = parsed->is_object() ? parsed->find("rules") : nullptr;
  if (!rules || !rules->is_array()) return std::unexpected(std::string(kCentreNoRules));

  // Only the two keys of a rule list go through the settings readers; the
  // readers check every source, flag and option.
  json::Value record{json::Object{}};
  record.set("rules", *rules);
  // A non-null rules pointer already proves that parsed is an object. A missing "otherwise" is
  // left out of the record, not filled in here.
  if (const json::Value* otherwise = parsed->find("otherwise")) record.set("otherwise", *otherwise);
  const std::string record_text = json::write(record);
  json::Reader reader(record_text);
  auto read = read_centre_rules_record(reader);
  if (!read) return std::unexpected(std::string(kCentreUnknownSetting));

  CentreAssistantAnswer answer;
  answer.rules = normalise_centre_rules(std::move(*read));
  const json::Value* summary = string_at(*parsed, "summary");
  // Trimming comes before the empty test, so a summary of nothing but white space also gets the
  // default sentence.
  answer.summary = summary ? std::string(ucd::trim_white_space(summary->as_string())) : std::string();
  if (answer.summary.empty()) answer.summary = default_centre_summary();
  const json::Value* name = string_at(*parsed, "name");
  answer.set_name = normalise_centre_set_name(name ? name->as_string() : std::string());
  return answer;
}

CentreAssistantResult read_centre_assistant_reply(const std::optional<HttpResponse>& reply) {
  if (!reply) return std::unexpected(std::string(kCentreUnreachable));
  // A body that isn't JSON becomes a default value instead of an early failure, so an error status
  // with a plain text page still gets its status sentence.
  json::Value body = json::parse(reply->body).value_or(json::Value());
  if (reply->status != 200) return std::unexpected(model_error_sentence(reply->status, body));
  return read_centre_assistant_answer(answer_text(body));
}

CentreAssistantDeps real_centre_assistant_deps() {
  CentreAssistantDeps deps;
  deps.key = find_opencode_go_key;
  deps.send = [](std::string_view url, const std::vector<HttpHeader>& headers, const std::string& body) {
    return http_request("POST", url, headers, body, kCentreAssistantTimeoutMs);
  };
  deps.unix_nanos = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  return deps;
}

// Every check runs before the prompt is built or anything is sent. The key comes first, so a
// missing key is reported even when the endpoint is bad too.
CentreAssistantResult ask_model_for_centre_rules(std::string_view endpoint, std::string_view model,
                                                 const Rules& current, std::string_view request,
                                                 const CentreAssistantDeps& deps) {
  // An unset key function counts as having no key. The clock and send functions are called without
  // such a test, so the caller must set both.
  auto key = deps.key ? deps.key() : std::nullopt;
  if (!key) return std::unexpected(std::string(kCentreNoKey));
  if (!parse_http_url(endpoint)) return std::unexpected(std::string(kCentreUnreachable));
  // The key travels only where no one on the way can read it.
  if (!may_carry_secret(endpoint)) return std::unexpected(std::string(kChatEndpointNotSecure));
  const std::string body = centre_assistant_body(model, centre_assistant_prompt(current), request);
  const std::vector<HttpHeader> headers = centre_assistant_headers(*key, deps.unix_nanos());
  auto reply = deps.send(endpoint, headers, body);
  // An error that quotes the request must not show the key.
  if (reply && reply->status != 200) return std::unexpected(hidden_model_error(headers, reply->status, reply->body));
  // Only a missing reply or one with status 200 gets this far.
  return read_centre_assistant_reply(reply);
}

}  // namespace velka
