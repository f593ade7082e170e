#pragma once
// The small texts of the school views: local times of the service's RFC
// 3339 texts, ages, the urgent kinds and the ask countdown. Each takes the
// paint's clock, so one paint agrees on "now".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"
#include "digest/records.h"
#include "digest/unread.h"

namespace velka {

struct CivilTime;

// The instant's local time in the pattern; "" when the text is not RFC 3339.
std::string format_local_instant(std::string_view rfc3339, std::string_view pattern);
// A "%Y-%m-%d" day in the pattern; none for a day that does not exist.
std::optional<std::string> format_day(std::string_view day, std::string_view pattern);

// What is shown from the digest has not been refreshed: "Not refreshed since
// {local %H:%M}" (with "%-d %b " before it on another day than `today`;
// "Not refreshed" when it was never known read), and the sentence with its
// reason after a colon.
std::string digest_unread_label(const digest::DigestUnread& unread, const CivilTime& today);
std::string digest_unread_text(const digest::DigestUnread& unread, const CivilTime& today);

// The category with an ASCII lower-case first letter upper-cased.
std::string capitalise_category(std::string_view category);

// The feed entry's age by format_age_short; "" when `at` does not read.
std::string entry_age_text(std::string_view at, int64_t now_unix_seconds);

// "just now", "{} min ago", "{} h {} min ago" or "{} h ago"; "" when `at`
// does not read.
std::string urgent_age_text(std::string_view at, int64_t now_unix_seconds);
// "School, now", "Deadline", "Safety", "Health", "Family", else "Teams".
std::string_view urgent_kind_label(std::string_view kind);
// Who wrote an urgent alert where: "{} in {}", the author, "in {}" or
// "Teams".
std::string urgent_source_line(std::string_view author, std::string_view conversation_title);

// The time an ask has left: "" (no readable expiry), "lapsing" or
// "{}:{:02} left"; red when lapsing or under five minutes.
struct Countdown {
  std::string text;
  bool red = false;
};
Countdown ask_countdown(std::string_view expires_at, int64_t now_unix_millis);

// An assignment alert's due text against the local time now: "was due
// %a", "due today %H:%M" or "due %a %H:%M"; "" without a readable dueAt.
std::string alert_due_text(const std::optional<std::string>& due_at, int64_t now_unix_seconds);

}  // namespace velka
