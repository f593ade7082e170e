/*
 * Turns a typed line or a click on a test-preparation row into a request, follows the resulting
 * search by polling and hands back one MaterialsJob. Each spawn function starts a detached thread
 * that runs a new search or resumes an old one, and both paths end in the same poll loop. Failures
 * come back as a Notice whose text can be shown. The threads share only the request counter: its
 * number travels with a request and returns in the answer, so the receiver can drop one that a
 * later request has overtaken.
 */
#include "digest/materials.h"

#include <atomic>
#include <thread>

#include "digest/record_io.h"
#include "digest/rules.h"
#include "base/threads.h"
#include "json/json.h"
#include "net/url.h"
#include "ucd/ucd.h"

namespace velka::digest {

namespace {

constexpr std::string_view kNoToken = "No Brimcott token: see the README.";
constexpr std::string_view kUnreachable = "Brimcott isn't reachable.";
constexpr std::string_view kNotStarted = "Brimcott didn't start the search.";
constexpr std::string_view kTokenRefused = "Brimcott turned the token away.";
constexpr std::string_view kBusy = "Brimcott is busy reading Teams; try again in a minute.";
constexpr std::string_view kTooLong = "The search is taking too long; it may still finish on the Mac.";
constexpr std::string_view kFailed = "The search failed.";
constexpr double kPollEvery = 5;
// With a pause of 5 s before each request this leaves room for about 48 status requests.
constexpr auto kPollLimit = std::chrono::seconds(240);

std::atomic<uint64_t> g_requests{0};

MaterialsJob notice(std::string_view text, uint64_t request) {
  return MaterialsJob{MaterialsJob::Notice{std::string(text)}, request};
}

// The "error" string of a JSON object body, if it has one.
std::optional<std::string> error_member(std::string_view body) {
  auto value = json::parse(body);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* error = value->find("error");
  if (!error || !error->is_string()) return std::nullopt;
  // Returned as a copy, since the parsed document is gone once the function ends.
  return error->as_string();
}

}  // namespace

// Counting up before returning makes the first number 1, which leaves 0 for a job no request has
// touched.
uint64_t next_materials_request() { return ++g_requests; }

bool materials_answer_is_current(const MaterialsJob& job, const MaterialsJob& answer) {
  // While the job holds number 7, an answer numbered 6 is dropped and one numbered 7 is taken.
  return answer.request >= job.request;
}

std::optional<MaterialsRequest> parse_materials_request(std::string_view text) {
  // Both are counted in bytes, so the full-width colon and the em dash are 3 wide in UTF-8.
  size_t at = std::string_view::npos, width = 0;
  size_t ascii = text.find(':'), full = text.find("\xEF\xBC\x9A");  // U+FF1A
  // A colon of either sort wins over a dash, even one that comes earlier: "Art - Unit 2: Monet"
  // gives the subject "Art - Unit 2". Of two colons the first one splits.
  if (ascii != std::string_view::npos || full != std::string_view::npos) {
    if (full == std::string_view::npos || (ascii != std::string_view::npos && ascii < full)) {
      at = ascii;
      width = 1;
    } else {
      at = full;
      width = 3;
    }
  } else if (size_t dash = text.find("\xE2\x80\x94"); dash != std::string_view::npos) {  // U+2014
    at = dash;
    width = 3;
  } else if (size_t hyphen = text.find(" - "); hyphen != std::string_view::npos) {
    // The spaces are part of the separator, so the hyphen in "Pre-calculus" does not split a
    // subject.
    at = hyphen;
    width = 3;
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view subject = ucd::trim_ascii_space(text.substr(0, at));
  std::string_view topic = ucd::trim_ascii_space(text.substr(at + width));
  if (subject.empty() || topic.empty()) return std::nullopt;
  // Lowered for the kind test only; the topic keeps the case it was typed in.
  std::string lowered = ucd::to_lower(topic);
  return MaterialsRequest{std::string(subject), std::string(topic),
                          lowered.find("quiz") != std::string::npos ? "quiz" : "test"};
}

// The order of the tests matters: a search already running for this row, or a result already held
// for its id, needs no request. Only then is a known id resumed, and a new search is started last.
MaterialsAction materials_action_for(const MaterialsJob& job, const TestPrep& item) {
  if (auto* s = std::get_if<MaterialsJob::Searching>(&job.state);
      s && s->subject == item.subject && s->topic == item.topic)
    return {};
  if (auto* f = std::get_if<MaterialsJob::Found>(&job.state); f && item.search_id && *item.search_id == f->search.id)
    return {};
  if (item.search_id) return {MaterialsAction::Kind::Resume, *item.search_id, {}};
  return {MaterialsAction::Kind::Start, {}, test_prep_is_quiz(item) ? "quiz" : "test"};
}

std::string materials_request_body(std::string_view subject, std::string_view topic, std::string_view kind) {
  json::Writer w;
  w.begin_object();
  w.key("kind");
  w.string(kind);
  w.key("subject");
  w.string(subject);
  w.key("topic");
  w.string(topic);
  w.end_object();
  return w.take();
}

// Each turn judges the state held so far before asking again, so a search that arrives already
// done returns without a status request. A readable answer replaces the state whole.
MaterialsJob poll_materials_search(const DigestWorld& world, std::string_view materials_url,
                                   std::string_view authorization, Search search, uint64_t request) {
  // Built once, before the state can be replaced, so the same id is asked for to the end.
  std::string status_url = add_query_parameter(materials_url, "id", form_urlencode(search.id));
  auto began = world.mono();
  std::optional<std::string> etag;
  // resume_materials_search fills in only the id and the status, so an empty subject marks a
  // resumed search.
  bool ask_at_once = search.request.subject.empty();
  for (;;) {
    if (search.status == "done") return MaterialsJob{MaterialsJob::Found{std::move(search)}, request};
    if (search.status != "running") return notice(search.error ? *search.error : std::string(kFailed), request);
    // Looked at between requests only, so a slow reply can carry the total past the limit.
    if (world.mono() - began > kPollLimit) return notice(kTooLong, request);
    // Only the very first status request of a resumed search goes at once;
    // a failed one is retried after the usual pause, not in a tight loop.
    if (!ask_at_once && !world.sleep(std::chrono::duration<double>(kPollEvery))) return notice(kTooLong, request);
    ask_at_once = false;
    std::vector<HttpHeader> headers{{"Authorization", std::string(authorization)}};
    if (etag) headers.emplace_back("If-None-Match", *etag);
    auto reply = world.request("GET", status_url, headers, std::nullopt, kDigestReceiveMs);
    // No reply, an error status and a 304 are treated alike: the state stays "running" and the
    // next turn asks again. Only the time limit ends a run of them.
    if (!reply || reply->status != 200) continue;
    if (reply->incomplete) continue;  // a cut body is not an answer, nor is its ETag
    // Sent back as If-None-Match, so the service can answer without a body while nothing has
    // changed.
    etag = reply->etag;
    if (auto read = deserialize_materials_search(reply->body)) search = std::move(*read);
  }
}

// Every way out yields a job carrying the caller's request number. The token is read once and
// serves both the POST and all the polling after it.
MaterialsJob run_materials_search(const DigestWorld& world, std::string_view materials_url, std::string_view subject,
                                  std::string_view topic, std::string_view kind, uint64_t request) {
  auto token = world.token();
  if (!token) return notice(kNoToken, request);
  std::string authorization = bearer_value(*token);
  auto reply = world.request("POST", materials_url, digest_headers(*token, std::nullopt, true),
                             materials_request_body(subject, topic, kind), kDigestReceiveMs);
  if (!reply) return notice(kUnreachable, request);
  switch (reply->status) {
    case 200:
    case 202: {
      if (reply->incomplete) return notice(kNotStarted, request);
      auto search = deserialize_materials_search(reply->body);
      // Without an id there is nothing to poll, so the search counts as not started.
      if (!search || search->id.empty()) return notice(kNotStarted, request);
      return poll_materials_search(world, materials_url, authorization, std::move(*search), request);
    }
    case 401: return notice(kTokenRefused, request);
    case 409: return notice(kBusy, request);
    default:
      // The service's own wording is preferred; without it a 503 reads "Brimcott answered 503."
      if (auto error = error_member(reply->body)) return notice(*error, request);
      return notice("Brimcott answered " + std::to_string(reply->status) + ".", request);
  }
}

MaterialsJob resume_materials_search(const DigestWorld& world, std::string_view materials_url,
                                     std::string_view search_id, uint64_t request) {
  auto token = world.token();
  if (!token) return notice(kNoToken, request);
  Search search;
  search.id = std::string(search_id);
  // The poll loop looks at the status before it asks anything, and any value but "running" or
  // "done" would end it at once as failed.
  search.status = "running";
  return poll_materials_search(world, materials_url, bearer_value(*token), std::move(search), request);
}

// The strings are taken by value and moved into the thread, which outlives this call. The outcome
// is posted from that thread, so the callback must be able to run there.
void spawn_materials_search(std::string digest_url, std::string subject, std::string topic, std::string kind,
                            uint64_t request, std::function<void(MaterialsJob)> post) {
  start_detached_thread(L"velka-materials",
                        [url = digest_api_url(digest_url, "/api/materials"), subject = std::move(subject),
                         topic = std::move(topic), kind = std::move(kind), request, post = std::move(post)] {
                          post(run_materials_search(DigestWorld::real(url), url, subject, topic, kind, request));
                        });
}

// Same arrangement for a search that already has an id; only the id has to travel with the thread.
void spawn_materials_resume(std::string digest_url, std::string search_id, uint64_t request,
                            std::function<void(MaterialsJob)> post) {
  start_detached_thread(L"velka-materials", [url = digest_api_url(digest_url, "/api/materials"),
                                             id = std::move(search_id), request, post = std::move(post)] {
    post(resume_materials_search(DigestWorld::real(url), url, id, request));
  });
}

}  // namespace velka::digest
