/*
 * Turns the time manager's JSON plan into today's blocks and reports back when a block is done.
 * Reading goes from the HTTP reply through the JSON body to the day dated today, where each block
 * is joined with its assignment to gain a title, a subject and a due mark. Marking posts to a URL
 * built from the block's key, after the bearer key and the address have been checked. Failures
 * travel as small values with a kind and a status, which separate functions turn into sentences
 * and log lines. No state is kept between calls.
 */
#include "today/plan_client.h"

#include <limits>

#include "digest/service.h"
#include "net/url.h"

namespace velka {

namespace {

// Gives null alike for a non-object, a missing member and a member of another type, so callers
// need one test. The pointer leads into the parsed value and must not outlive it.
const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? &v->as_string() : nullptr;
}

const json::Array* list_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_array() ? &v->as_array() : nullptr;
}

std::optional<std::string> optional_text(const json::Value& object, std::string_view key) {
  if (const std::string* t = text_member(object, key)) return *t;
  return std::nullopt;
}

// Calls find without a type test, so the block must already be known to be an object;
// parse_plan_block makes sure of that through its assignmentId check.
uint32_t minutes_of(const json::Value& block) {
  const json::Value* v = block.find("minutes");
  if (!v || !v->is_number()) return 0;
  const json::NumberValue& n = v->as_number();
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // The sign is tested before the cast, since a negative number cast to unsigned would turn into a
  // huge one.
  if (n.type == json::NumberValue::Type::Int && n.i >= 0 && static_cast<uint64_t>(n.i) <= kMax)
    return static_cast<uint32_t>(n.i);
  return 0;  // fractions, negatives and values past 32 bits
}

// Goes through a day count, so month and year ends need no special case: 2026-12-31 gives
// 2027-01-01.
std::optional<NoteDate> day_after(NoteDate d) {
  int64_t y = 0;
  unsigned m = 0, day = 0;
  civil_from_days(days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) + 1, y, m,
                  day);
  return NoteDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)};
}

bool is_url_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> planner_base(std::string_view planner_url) {
  size_t end = planner_url.size();
  while (end > 0 && planner_url[end - 1] == '/') --end;
  // The blank test looks at the whole setting, so an empty one or one of nothing but white space
  // gives none.
  if (planner_url.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) return std::nullopt;
  return std::string(planner_url.substr(0, end));
}

std::optional<std::string> plan_request_url(std::string_view planner_url) {
  auto base = planner_base(planner_url);
  if (!base) return std::nullopt;
  return *base + "/api/plan";
}

// Works on bytes, not characters, so a multi-byte UTF-8 character becomes several escapes. For
// example "a b/c" becomes "a%20b%2Fc".
std::string encode_path_segment(std::string_view text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The bytes must be unsigned: a negative char shifted right would index before the start of
  // kHex.
  for (unsigned char c : text) {
    if (is_url_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string block_done_url(std::string_view base, std::string_view key) {
  return std::string(base) + "/api/blocks/" + encode_path_segment(key) + "/done";
}

// A block whose assignment is not in the list is still returned, with the default title
// "Homework", empty subject fields and due_soon false.
std::optional<PlanBlock> parse_plan_block(const json::Value& block, const json::Array& assignments,
                                          std::optional<NoteDate> tomorrow) {
  const std::string* assignment_id = text_member(block, "assignmentId");
  if (!assignment_id) return std::nullopt;
  const json::Value* assignment = nullptr;
  // The first assignment with the id wins if several share it.
  for (const json::Value& a : assignments) {
    const std::string* id = text_member(a, "id");
    if (id && *id == *assignment_id) {
      assignment = &a;
      break;
    }
  }
  PlanBlock b;
  if (const std::string* key = text_member(block, "key")) b.key = *key;
  b.start = optional_text(block, "start");
  b.end = optional_text(block, "end");
  b.minutes = minutes_of(block);
  if (const std::string* status = text_member(block, "status")) b.done = *status == "done";
  if (assignment) {
    if (const std::string* t = text_member(*assignment, "title")) b.title = *t;
    if (const std::string* t = text_member(*assignment, "subjectMarker")) b.subject_marker = *t;
    if (const std::string* t = text_member(*assignment, "subjectName")) b.subject_name = *t;
    // Without a known tomorrow or a readable due date, due_soon stays false. Dates already past
    // count as soon too: with tomorrow at 2026-12-15, both 2026-12-15 and 2026-12-01 set it, while
    // 2026-12-16 does not.
    if (const std::string* due = text_member(*assignment, "dueDate"); due && tomorrow) {
      if (auto date = parse_note_date(*due)) b.due_soon = *date <= *tomorrow;
    }
  }
  return b;
}

// Keeps the service's order; an element that is no usable block is skipped without failing the
// rest.
std::vector<PlanBlock> collect_plan_blocks(const json::Array& blocks, const json::Array& assignments,
                                           std::optional<NoteDate> tomorrow) {
  std::vector<PlanBlock> out;
  for (const json::Value& block : blocks)
    if (auto b = parse_plan_block(block, assignments, tomorrow)) out.push_back(std::move(*b));
  return out;
}

std::optional<std::vector<PlanBlock>> read_plan_reply(std::string_view body) {
  auto parsed = json::parse(body, {127, json::Duplicates::LastWins});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value& reply = *parsed;
  const std::string* today = text_member(reply, "today");
  const json::Array* assignments = list_member(reply, "assignments");
  if (!today || !assignments) return std::nullopt;
  std::optional<NoteDate> tomorrow;
  // A "today" that is text but not a date does not fail the read: tomorrow stays empty and no
  // block is marked as due soon.
  if (auto date = parse_note_date(*today)) tomorrow = day_after(*date);
  const json::Value* plan = reply.find("plan");
  const json::Array* days = plan ? list_member(*plan, "days") : nullptr;
  if (!days) return std::nullopt;
  for (const json::Value& day : *days) {
    if (!day.is_object()) continue;
    const std::string* date = text_member(day, "date");
    // Days are matched by comparing the text with "today" exactly, not as dates, so the service
    // must write both the same way. The first match decides the result.
    if (!date || *date != *today) continue;
    const json::Array* blocks = list_member(day, "blocks");
    if (!blocks) return std::nullopt;
    // An empty blocks list gives an empty plan, which differs from none: the day was there and has
    // nothing in it.
    return collect_plan_blocks(*blocks, *assignments, tomorrow);
  }
  return std::nullopt;
}

PlanRead fetch_plan(std::string_view url, const PlannerHttp& http) {
  auto reply = http("GET", url, {}, std::nullopt, kPlannerReceiveMs);
  if (!reply) return std::unexpected(PlanFailure{PlanFailure::Unreachable});
  if (reply->status != 200) return std::unexpected(PlanFailure{PlanFailure::Status, reply->status});
  std::optional<std::vector<PlanBlock>> blocks;
  // The status was judged first, so a cut short 503 is reported as a status. A cut short 200 is
  // not parsed at all and ends as Unreadable.
  if (!reply->incomplete) blocks = read_plan_reply(reply->body);
  if (!blocks) return std::unexpected(PlanFailure{PlanFailure::Unreadable});
  return std::move(*blocks);
}

std::string plan_failure_text(const PlanFailure& failure) {
  switch (failure.kind) {
    case PlanFailure::Unreachable: return "Couldn't reach the time manager.";
    case PlanFailure::Status: return "The time manager answered " + std::to_string(failure.status) + ".";
    // Unreadable leaves the switch for the return below it, so the function also returns a
    // sentence for a kind outside the enum.
    case PlanFailure::Unreadable: break;
  }
  return "Couldn't read the time manager's reply.";
}

std::string plan_failure_log_line(const PlanFailure& failure, std::string_view base) {
  const std::string at = loggable_address(base);
  switch (failure.kind) {
    case PlanFailure::Unreachable: return "plan: no answer from the time manager at " + at;
    case PlanFailure::Status:
      return "plan: the time manager at " + at + " answered HTTP " + std::to_string(failure.status);
    case PlanFailure::Unreadable: break;
  }
  return "plan: the time manager at " + at + " sent a reply that is not today's plan";
}

std::string plan_failure_brief(const PlanFailure& failure) {
  switch (failure.kind) {
    case PlanFailure::Unreachable: return "no answer";
    case PlanFailure::Status: return "answered " + std::to_string(failure.status);
    case PlanFailure::Unreadable: break;
  }
  return "unreadable reply";
}

// Judges by the status alone. The body is not looked at, so a 200 counts as taken even when its
// body was cut short.
std::optional<BlockDoneFailure> block_done_failure(const std::optional<HttpResponse>& reply) {
  if (!reply) return BlockDoneFailure{BlockDoneFailure::Unreachable};
  if (reply->status == 200) return std::nullopt;
  return BlockDoneFailure{BlockDoneFailure::Status, reply->status};
}

std::string block_done_failure_text(const BlockDoneFailure& failure) {
  switch (failure.kind) {
    case BlockDoneFailure::NoKey: return std::string(kNoPlannerKey);
    case BlockDoneFailure::InTheClear: return std::string(kPlannerInTheClear);
    case BlockDoneFailure::NotSent: return std::string(kBlockNotSent);
    case BlockDoneFailure::Unreachable: return plan_failure_text({PlanFailure::Unreachable});
    case BlockDoneFailure::Status: break;
  }
  // Reached for the Status kind. 401, 409 and 503 have sentences of their own here; another code,
  // say 500, gets the plan's "The time manager answered 500."
  switch (failure.status) {
    case 401: return std::string(kPlannerKeyRefused);
    case 409: return std::string(kBlockGone);
    case 503: return std::string(kPlannerHasNoKey);
    default: return plan_failure_text({PlanFailure::Status, failure.status});
  }
}

std::string block_done_log_line(const BlockDoneFailure& failure, std::string_view base) {
  // The address goes through loggable_address before it enters a log line, so the raw setting is
  // not written out.
  const std::string at = loggable_address(base);
  switch (failure.kind) {
    case BlockDoneFailure::NoKey:
      return "plan: a block's done mark was not sent: no key in " + std::string(kPlannerKeyVariable) +
             " or the credential " + std::string(kPlannerCredential);
    case BlockDoneFailure::InTheClear:
      return "plan: a block's done mark was not sent: planner_url is neither https nor this machine, and the key "
             "is not sent there";
    case BlockDoneFailure::NotSent: return "plan: a block's done mark was not sent: its thread did not start";
    case BlockDoneFailure::Unreachable: return "plan: no answer from the time manager at " + at + " to a block's done mark";
    case BlockDoneFailure::Status: break;
  }
  return "plan: the time manager at " + at + " answered HTTP " + std::to_string(failure.status) +
         " to a block's done mark";
}

// Both checks come before the request is built, so a missing key or an unfit address ends the call
// without touching the network. NotSent does not come from here; it is for a caller whose thread
// could not be started.
std::optional<BlockDoneFailure> send_block_done(std::string_view url, const std::optional<std::string>& key,
                                                const PlannerHttp& http) {
  if (!key || key->empty()) return BlockDoneFailure{BlockDoneFailure::NoKey};
  // Asked of the full request URL, the same one that the Authorization header would go to.
  if (!may_carry_secret(url)) return BlockDoneFailure{BlockDoneFailure::InTheClear};
  return block_done_failure(http("POST", url, {{"Authorization", digest::bearer_value(*key)}}, std::nullopt,
                                 kPlannerReceiveMs));
}

}  // namespace velka
