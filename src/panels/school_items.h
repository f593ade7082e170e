#pragma once
// Layouts and small painters of the feed-entry and urgent-alert views: the
// Digest view's title, chat groups and same-day entries, an urgent alert's
// three wrapping texts, the category colours, the one-line meta row of an
// entry and the rounded card behind a stack of rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "gfx/canvas.h"
#include "panels/panel_now.h"

namespace velka {

Rgba digest_category_colour(std::string_view category);

struct DigestChatLine {
  TextLayoutPtr layout;
  Rgba colour;
  uint32_t prefix_len = 0;  // UTF-16 units of the bold category prefix
  bool important = false;
};

struct DigestChatGroup {
  std::string title;
  std::vector<DigestChatLine> lines;
};

struct DigestViewLayout {
  std::vector<DigestChatGroup> groups;
  std::vector<uint64_t> same_day;  // other entries of the local day, newest first
  TextLayoutPtr title;
  uint64_t quiet_chats = 0;
  float height = 0;
};

// The entry at the App's shown digest index; none when there is no such
// entry or a text cannot be laid out.
std::optional<DigestViewLayout> layout_digest_view(Typesetter& text, const App& app, const PanelNow& now);
// A group's block on the card: its name and its lines.
float digest_group_height(const DigestChatGroup& group);

// Up to `limit` entries (indices, newest first) whose time falls on the
// local day, skipping the one at `skip`.
std::vector<uint64_t> rfind_alert_on_local_day(const std::vector<Digest>& entries, const CivilTime& day,
                                               uint64_t skip, size_t limit);

struct UrgentItemLayout {
  TextLayoutPtr headline, excerpt, why;
  float height = 0;
};
UrgentItemLayout layout_urgent_item(Typesetter& text, const Alert& alert);
// The text with white-space runs collapsed (in curly quotes when asked);
// none when it is empty or cannot be laid out.
TextLayoutPtr layout_urgent_text(Typesetter& text, std::string_view s, bool quoted, TextStyle style, float width);

// The most recent WeChat login-state entry says the Mac was logged out
// less than six and a half hours ago, for a "wechat:" chat.
bool wechat_logged_out_recently(const App& app, std::string_view chat_id, int64_t now_unix_seconds);

// Category, " · " and the source at x, the age trailing at `right`.
void paint_alert_row(Canvas& c, const Digest& entry, float x, float y, float right, int64_t now_unix_seconds);

// The rounded card from (22, top), `width` wide, with a hairline between
// stacked rows.
void paint_stacked_bar(Canvas& c, float top, float width, const std::vector<float>& heights);

// The Digest view's counts line: the time range, then the messages and
// chats when either count is not zero.
std::string digest_counts_line(const Digest& entry);

// The ask the Ask view shows, by exact id among the waiting asks.
const Ask* find_shown_ask(const App& app);

// The Alert view's four forms, by the entry's content (exact words).
enum class AlertLayout : uint8_t { Assignment, Quiet, Important, Standard };
AlertLayout alert_layout_of(const Digest& entry);

// WeChat entries carry the login state of the Mac's WeChat.
bool is_wechat_entry(const Digest& entry);

// What follows the category in an entry's header: " · " and the source
// ("WeChat" or "Teams"); the source alone when there is no category, so the
// row never starts with the separator.
std::string source_after_category(const Digest& entry);

}  // namespace velka
