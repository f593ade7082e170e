#pragma once
// Class-materials searches: the service looks through the school's Teams
// files for what to study before a test and runs the search as a job of its
// own, which a "velka-materials" thread polls until it is done.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "digest/records.h"
#include "digest/service.h"

namespace velka::digest {

// The App's state of class-materials work, replaced whole.
struct MaterialsJob {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Searching {
    std::string subject;
    std::string topic;
    MonoClock::time_point started;
    bool operator==(const Searching&) const = default;
  };
  struct Found {
    Search search;
    bool operator==(const Found&) const = default;
  };
  struct Notice {
    std::string text;
    bool operator==(const Notice&) const = default;
  };
  std::variant<Idle, Searching, Found, Notice> state;
  // Which request this is, or answers: a later request's number is larger,
  // so an answer to an earlier, overlapping one can be told and dropped.
  uint64_t request = 0;

  bool operator==(const MaterialsJob&) const = default;
};

// A fresh request number (any thread).
uint64_t next_materials_request();
// True when the answer belongs to the request the job is waiting for (or
// showed last); false for a stale answer to an older request.
bool materials_answer_is_current(const MaterialsJob& job, const MaterialsJob& answer);

inline constexpr std::string_view kMaterialsHint = "Write it as \u201cSubject: what the test covers\u201d.";

// A typed request "Subject: what the test covers" (also the full-width
// colon, else an em dash, else " - "), with its kind; none when a side is
// missing (the hint is shown then).
struct MaterialsRequest {
  std::string subject;
  std::string topic;
  std::string kind;  // "quiz" or "test"
  bool operator==(const MaterialsRequest&) const = default;
};
std::optional<MaterialsRequest> parse_materials_request(std::string_view text);

// What a click on a test-preparation row does.
struct MaterialsAction {
  enum class Kind { OpenOnly, Resume, Start } kind = Kind::OpenOnly;
  std::string search_id;  // Resume
  std::string kind_word;  // Start: "quiz" or "test"
};
MaterialsAction materials_action_for(const MaterialsJob& job, const TestPrep& item);

// The request body: {"kind","subject","topic"}, compact.
std::string materials_request_body(std::string_view subject, std::string_view topic, std::string_view kind);

// Sends a new search and polls it to its end; the outcome is Found or Notice
// with the request number.
MaterialsJob run_materials_search(const DigestWorld& world, std::string_view materials_url, std::string_view subject,
                                  std::string_view topic, std::string_view kind, uint64_t request);
// Polls an existing search by id.
MaterialsJob resume_materials_search(const DigestWorld& world, std::string_view materials_url,
                                     std::string_view search_id, uint64_t request);
// Polls one search until it is done, has failed or 240 s have passed. A
// resumed search (no subject) asks once at once, and every later status
// request, like every one of a new search, follows a 5 s wait.
MaterialsJob poll_materials_search(const DigestWorld& world, std::string_view materials_url,
                                   std::string_view authorization, Search search, uint64_t request);

// Starts a detached "velka-materials" thread for a new search, or one that
// resumes `resume_id`, posting the outcome; a thread that cannot start is
// ignored.
void spawn_materials_search(std::string digest_url, std::string subject, std::string topic, std::string kind,
                            uint64_t request, std::function<void(MaterialsJob)> post);
void spawn_materials_resume(std::string digest_url, std::string search_id, uint64_t request,
                            std::function<void(MaterialsJob)> post);

}  // namespace velka::digest
