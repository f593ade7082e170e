#pragma once
// Centre rules written by the language model from a plain wish: the prompt,
// the request, and the reading of its answer, every failure as one sentence
// for the status line. The answer is untrusted text: rules come out of it
// only through the readers and normalise_centre_rules.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/checked.h"
#include "centre/rules.h"
#include "net/http.h"

namespace velka {

struct CentreAssistantAnswer {
  Rules rules;          // normalised
  std::string summary;  // trimmed; "Done." when the answer had none
  std::string set_name; // normalised; "My set" when the answer had none
  friend bool operator==(const CentreAssistantAnswer&, const CentreAssistantAnswer&) = default;
};
using CentreAssistantResult = Checked<CentreAssistantAnswer, std::string>;

inline constexpr std::string_view kDefaultCentreSummary = "Done.";
inline std::string default_centre_summary() { return std::string(kDefaultCentreSummary); }

inline constexpr uint32_t kCentreAssistantTimeoutMs = 60000;

inline constexpr std::string_view kCentreNoKey = "No OpenCode Go key is set up.";
inline constexpr std::string_view kCentreUnreachable = "The model couldn't be reached.";
inline constexpr std::string_view kCentreNoSettings = "The answer had no settings in it.";
inline constexpr std::string_view kCentreInvalidSettings = "The answer wasn't valid settings.";
inline constexpr std::string_view kCentreNoRules = "The answer had no rules in it.";
inline constexpr std::string_view kCentreUnknownSetting = "The answer named a setting that doesn't exist.";

// The system message: what the centre is, every source with its options,
// the presets, the current rules and what to answer.
std::string centre_assistant_prompt(const Rules& current);
// {"messages":[system, user],"model":...,"stream":false}, compact, keys sorted.
std::string centre_assistant_body(std::string_view model, std::string_view prompt, std::string_view request);
// Content-Type, Authorization and a fresh x-opencode-session, in this order.
std::vector<HttpHeader> centre_assistant_headers(std::string_view key, int64_t unix_nanos);

// The reply read into an answer or its error sentence (no response at all:
// the model could not be reached; a status other than 200: the sentence of
// chat/model_error.h).
CentreAssistantResult read_centre_assistant_reply(const std::optional<HttpResponse>& reply);
// The answer text of a 200 reply read into rules, summary and name.
CentreAssistantResult read_centre_assistant_answer(std::string_view answer_text);

struct CentreAssistantDeps {
  std::function<std::optional<std::string>()> key;
  std::function<std::optional<HttpResponse>(std::string_view url, const std::vector<HttpHeader>& headers,
                                            const std::string& body)>
      send;
  std::function<int64_t()> unix_nanos;
};
// The real key lookup, WinHTTP and the system clock.
CentreAssistantDeps real_centre_assistant_deps();

// One whole request. The key goes only over https or to this computer;
// anything else is refused before sending.
CentreAssistantResult ask_model_for_centre_rules(std::string_view endpoint, std::string_view model,
                                                 const Rules& current, std::string_view request,
                                                 const CentreAssistantDeps& deps = real_centre_assistant_deps());

}  // namespace velka
