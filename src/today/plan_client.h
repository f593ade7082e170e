#pragma once
// The Tesselwick time-manager service: today's plan blocks read from
// "/api/plan", and a block's done mark sent to "/api/blocks/{key}/done"
// with the stored bearer key. The requests go through an injected HTTP
// function, so the native tests run them against scripted replies and the
// Windows tests through WinHTTP against a fake service.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "net/http.h"
#include "today/today_note.h"

namespace velka {

// One homework block of today's plan.
struct PlanBlock {
  std::string key;  // identifies the block towards the service; may be empty
  std::string title = "Homework";
  std::string subject_marker;
  std::string subject_name;
  std::optional<std::string> start;  // local clock times as the service writes them
  std::optional<std::string> end;
  uint32_t minutes = 0;
  bool done = false;
  bool due_soon = false;  // due no later than tomorrow

  friend bool operator==(const PlanBlock&, const PlanBlock&) = default;
};

// The key comes from the variable when it is set and not blank, else from
// the stored credential.
inline constexpr std::string_view kPlannerKeyVariable = "VELKA_TIME_MANAGER_KEY";
inline constexpr std::string_view kPlannerCredential = "Velka/time-manager";
inline constexpr uint32_t kPlannerReceiveMs = 4000;

// The sentences of a refused done mark that are its own (the others are
// the plan's: no answer, another status).
inline constexpr std::string_view kNoPlannerKey = "No key for the time manager: see its README.";
inline constexpr std::string_view kPlannerKeyRefused = "The time manager turned Halvoran's key away.";
inline constexpr std::string_view kBlockGone = "That block is no longer in the plan.";
inline constexpr std::string_view kPlannerHasNoKey = "The time manager has no API key set.";
inline constexpr std::string_view kBlockNotSent = "Couldn't send the mark to the time manager.";
inline constexpr std::string_view kPlannerInTheClear =
    "The time manager's address must be https, or http on this computer, to send its key.";

// The setting without its trailing slashes; none when it is blank.
std::optional<std::string> planner_base(std::string_view planner_url);
std::optional<std::string> plan_request_url(std::string_view planner_url);
// The key is one path segment: every byte but letters, digits and "-._~"
// is "%XX", so a space is "%20" and a "/" cannot open another segment.
std::string block_done_url(std::string_view base, std::string_view key);
std::string encode_path_segment(std::string_view text);

// Today's blocks from a reply body; none when the body is not the plan the
// service sends (no "today" text, no "assignments" list, no day dated
// today, no blocks list there).
std::optional<std::vector<PlanBlock>> read_plan_reply(std::string_view body);
// One element of a day's "blocks"; none when it is not an object or has no
// text "assignmentId". `tomorrow` is the day after the reply's "today".
std::optional<PlanBlock> parse_plan_block(const json::Value& block, const json::Array& assignments,
                                          std::optional<NoteDate> tomorrow);
std::vector<PlanBlock> collect_plan_blocks(const json::Array& blocks, const json::Array& assignments,
                                           std::optional<NoteDate> tomorrow);

using PlannerHttp = HttpSend;

// Why today's plan could not be read.
struct PlanFailure {
  enum Kind : uint8_t {
    Unreachable,  // no answer at all
    Status,       // an answer other than 200
    Unreadable,   // a 200 that is cut short or is not today's plan
  };
  Kind kind = Unreachable;
  uint32_t status = 0;  // the answer's, for Status
  friend bool operator==(const PlanFailure&, const PlanFailure&) = default;
};
using PlanRead = std::expected<std::vector<PlanBlock>, PlanFailure>;

// GET the plan: the blocks when the service answered 200 with a whole body
// of the expected shape, else why not.
PlanRead fetch_plan(std::string_view url, const PlannerHttp& http);

// The sentence the Today tab and Home show in place of the plan.
std::string plan_failure_text(const PlanFailure& failure);
// Why, in a few words, beside a block kept from an earlier read ("no
// answer", "answered 503", "unreadable reply").
std::string plan_failure_brief(const PlanFailure& failure);
// The log's line, naming the service's address as loggable_address gives it.
std::string plan_failure_log_line(const PlanFailure& failure, std::string_view base);

// Why a block's done mark did not take.
struct BlockDoneFailure {
  enum Kind : uint8_t {
    NoKey,        // no key stored: nothing was sent
    InTheClear,   // the key would travel in the clear: nothing was sent
    NotSent,      // the request's thread did not start
    Unreachable,  // no answer at all
    Status,       // an answer other than 200
  };
  Kind kind = Unreachable;
  uint32_t status = 0;  // the answer's, for Status
  friend bool operator==(const BlockDoneFailure&, const BlockDoneFailure&) = default;
};

// POST the done mark: none when the service took it, else why not.
// Without a key, or where the key would travel in the clear, nothing is
// sent.
std::optional<BlockDoneFailure> send_block_done(std::string_view url, const std::optional<std::string>& key,
                                                const PlannerHttp& http);
// The failure for the service's answer (none for 200).
std::optional<BlockDoneFailure> block_done_failure(const std::optional<HttpResponse>& reply);
// The sentence said below the block the mark was pressed on: the plan's
// own for no answer and a status with no meaning of its own.
std::string block_done_failure_text(const BlockDoneFailure& failure);
// The log's line, naming the service's address as loggable_address gives it.
std::string block_done_log_line(const BlockDoneFailure& failure, std::string_view base);

}  // namespace velka
