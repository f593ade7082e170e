/*
 * Wraps and measures the texts of a feed entry or an urgent alert, and paints a few pieces they
 * share. The digest layout takes the shown entry from the App, splits its items into shown and
 * held back, gathers the shown ones by chat, then adds up a height from the title, the groups and
 * the list of same-day entries. The alert layout stacks up to three texts in the same way. Both
 * wrap through one helper that turns a failed layout into null. The login-state test on an entry's
 * alert decides its source label and whether a WeChat chat counts as logged out.
 */
#include "panels/school_items.h"

#include <algorithm>
#include <numeric>

#include "base/time.h"
#include "base/utf.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/panel_text.h"
#include "panels/school_text.h"
#include "panels/widgets.h"
#include "ucd/ucd.h"

namespace velka {

using digest::DigestChatItem;

namespace {

// Six and a half hours: 6.5 × 3600.
constexpr int64_t kWeChatLoginWindowSeconds = 23400;

// A null layout, or one without metrics, counts as 0, so the sums that use this need no checks of
// their own.
float height_of(const TextLayout* layout) {
  if (!layout) return 0;
  const auto m = layout->metrics();
  return m ? m->height : 0;
}

// Width alone is meant to limit the text; the height of 100000 is just a very large bound.
TextLayoutPtr wrap(Typesetter& text, std::string_view s, TextStyle style, float width) {
  auto layout = text.make_text_layout(s, style, TextAlign::Leading, width, 100000, true);
  return layout ? std::move(*layout) : nullptr;
}

// Chats without an id are told apart by title, so two of them with the same title share a group.
// The reference points into the item, which has to outlive it.
const std::string& chat_key(const DigestChatItem& item) {
  return item.conversation_id ? *item.conversation_id : item.conversation_title;
}

bool is_login_state_kind(std::string_view kind) { return kind == "wechat-logged-in" || kind == "wechat-logged-out"; }

}  // namespace

Rgba digest_category_colour(std::string_view category) {
  if (category == "admin") return rgb8(255, 214, 10);
  if (category == "social") return rgb8(48, 209, 88);
  if (category == "project") return rgb8(191, 90, 242);
  if (category == "homework") return rgb8(255, 159, 10);
  if (category == "schedule") return rgb8(100, 210, 255);
  return palette::kSecondary;
}

bool is_wechat_entry(const Digest& entry) { return entry.alert && is_login_state_kind(entry.alert->kind); }

// Three lines of 18 give 44 + 54 + 8 = 106. The guard matters because size() - 1 would wrap around
// for an empty group.
float digest_group_height(const DigestChatGroup& group) {
  float h = 12 + 32;
  for (const DigestChatLine& line : group.lines) h += height_of(line.layout.get());
  if (!group.lines.empty()) h += 4 * static_cast<float>(group.lines.size() - 1);
  return h;
}

// Only the time is looked at, so entries without an alert are returned too. Newest first holds as
// long as the list is stored oldest first, since the walk starts at its end.
std::vector<uint64_t> rfind_alert_on_local_day(const std::vector<Digest>& entries, const CivilTime& day,
                                               uint64_t skip, size_t limit) {
  std::vector<uint64_t> out;
  // The test comes before the decrement, so three entries are visited as 2, 1, 0 and the unsigned
  // index is never used after wrapping.
  for (size_t i = entries.size(); i-- > 0 && out.size() < limit;) {
    if (i == skip) continue;
    const auto t = parse_rfc3339(entries[i].at);
    if (!t) continue;
    // Compared as civil dates in local time, so day has to be local as well.
    const CivilTime local = local_time(t->unix_seconds);
    if (local.year == day.year && local.month == day.month && local.day == day.day) out.push_back(i);
  }
  return out;
}

std::optional<DigestViewLayout> layout_digest_view(Typesetter& text, const App& app, const PanelNow& now) {
  // This also covers an empty list, where index 0 is already past the end.
  if (app.shown_digest_index >= app.digests.size()) return std::nullopt;
  const Digest& entry = app.digests[app.shown_digest_index];
  DigestViewLayout out;
  out.title = wrap(text, entry.summary, text_style(17, FontFamily::SegoeUi, 2), 396);
  if (!out.title) return std::nullopt;
  float height = height_of(out.title.get()) + 102;

  // Background items are held back and merely counted, unless the entry is itself background; then
  // its items are all shown, since holding them back could leave it without a line.
  const bool quiet_entry = entry.importance == "background";
  std::vector<const DigestChatItem*> shown, held;
  for (const DigestChatItem& item : entry.items)
    (quiet_entry || item.importance != "background" ? shown : held).push_back(&item);
  // When the shown items all have the entry's own category, their lines go without the category
  // prefix.
  const bool shared = std::all_of(shown.begin(), shown.end(), [&](const DigestChatItem* i) {
    return i->category == entry.category;
  });

  std::vector<std::string> keys;
  for (const DigestChatItem* item : shown) {
    const std::string label = capitalise_category(item->category);
    const std::string line_text = shared ? item->line : label + " · " + item->line;
    DigestChatLine line;
    line.layout = wrap(text, line_text, text_style(13), 364);
    if (!line.layout) return std::nullopt;
    if (!shared && !label.empty()) {
      // The weight range counts UTF-16 units, not bytes: "é" takes two bytes in UTF-8 but one
      // unit. The separator stays outside the bold run.
      line.prefix_len = static_cast<uint32_t>(utf8_to_utf16(label).size());
      line.layout->set_weight({0, line.prefix_len}, 600);
    }
    line.colour = digest_category_colour(item->category);
    line.important = item->importance == "important";
    const std::string& key = chat_key(*item);
    // keys and out.groups grow together, so a key's position is also its group's index. Groups
    // keep the order in which their chats first appear, each under the title of its first item.
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(key);
      out.groups.push_back({item->conversation_title, {}});
      out.groups.back().lines.push_back(std::move(line));
    } else {
      out.groups[static_cast<size_t>(at - keys.begin())].lines.push_back(std::move(line));
    }
  }
  // Chats are counted, not items: three held items from two chats give 2. The sort is needed
  // because unique drops only neighbouring repeats.
  if (!quiet_entry) {
    std::vector<std::string> quiet;
    for (const DigestChatItem* item : held) quiet.push_back(chat_key(*item));
    std::sort(quiet.begin(), quiet.end());
    out.quiet_chats = static_cast<uint64_t>(std::unique(quiet.begin(), quiet.end()) - quiet.begin());
  }
  out.same_day = rfind_alert_on_local_day(app.digests, now.local, app.shown_digest_index, 3);

  for (const DigestChatGroup& g : out.groups) height += digest_group_height(g);
  if (out.quiet_chats > 0) height += 24;
  // Two same-day entries add 38 + 80 = 118.
  if (!out.same_day.empty()) height += 38 + 40 * static_cast<float>(out.same_day.size());
  out.height = height + 22;
  return out;
}

TextLayoutPtr layout_urgent_text(Typesetter& text, std::string_view s, bool quoted, TextStyle style, float width) {
  std::string clean = collapse_white_space(s);
  // Tested before the quotes go on; otherwise a blank excerpt would be laid out as an empty pair
  // of quotes.
  if (clean.empty()) return nullptr;
  if (quoted) clean = "\u201c" + clean + "\u201d";
  return wrap(text, clean, style, width);
}

// Texts that are missing add nothing. A headline 24 high, no excerpt, a why of 16 and an action
// give 82 + 24 + 28 + 64 = 198.
UrgentItemLayout layout_urgent_item(Typesetter& text, const Alert& alert) {
  UrgentItemLayout out;
  out.headline = layout_urgent_text(text, alert.headline, false, text_style(17, FontFamily::SegoeUi, 2), 350);
  out.excerpt = layout_urgent_text(text, alert.excerpt, true, text_style(13), 326);
  out.why = layout_urgent_text(text, alert.why, false, text_style(12), 350);
  // Without a headline its block still takes 80.
  float h = out.headline ? height_of(out.headline.get()) + 58 : 80;
  if (out.excerpt) h += height_of(out.excerpt.get()) + 36;
  if (out.why) h += height_of(out.why.get()) + 8;
  if (!ucd::trim_white_space(alert.action).empty()) h += 28;
  out.height = h + 64;
  return out;
}

bool wechat_logged_out_recently(const App& app, std::string_view chat_id, int64_t now_unix_seconds) {
  if (chat_id.size() < 7 || !chat_id.starts_with("wechat:")) return false;
  // The newest login-state entry decides alone, so a later log-in cancels an earlier log-out. A
  // log-out 6 hours old (21600 seconds) counts as recent, one 7 hours old (25200) does not, and an
  // unreadable time gives false.
  for (size_t i = app.digests.size(); i-- > 0;) {
    const Digest& entry = app.digests[i];
    if (!is_wechat_entry(entry)) continue;
    const auto t = parse_rfc3339(entry.at);
    if (!t) return false;
    // A time ahead of the clock counts as recent.
    return now_unix_seconds - t->unix_seconds < kWeChatLoginWindowSeconds && entry.alert->kind == "wechat-logged-out";
  }
  return false;
}

std::string source_after_category(const Digest& entry) {
  const std::string source = is_wechat_entry(entry) ? "WeChat" : "Teams";
  return ucd::trim_white_space(entry.category).empty() ? source : " · " + source;
}

// Category and age are measured first and the source gets what is left between them, with 8 kept
// clear before the age: x 30, right 400 and widths of 50 and 60 leave it 252.
void paint_alert_row(Canvas& c, const Digest& entry, float x, float y, float right, int64_t now_unix_seconds) {
  const TextStyle small = text_style(12);
  const std::string label = capitalise_category(entry.category);
  const float w1 = c.measure_text(label, small);
  draw_text_box(c, label, {x, y, w1 + 1, 16}, small, digest_category_colour(entry.category));
  const std::string age = entry_age_text(entry.at, now_unix_seconds);
  const float w2 = c.measure_text(age, small);
  draw_text_box(c, age, {right - w2, y, w2 + 1, 16}, small, palette::kSecondary, TextAlign::Trailing);
  draw_text_box(c, source_after_category(entry), {x + w1, y, right - w2 - 8 - x - w1, 16}, small, palette::kSecondary);
}

void paint_stacked_bar(Canvas& c, float top, float width, const std::vector<float>& heights) {
  const float total = std::accumulate(heights.begin(), heights.end(), 0.0f);
  c.fill_rounded_rect({22, top, width, total}, 22, 22, palette::kCardFill);
  float y = top;
  // Writing i + 1 < size() skips the line under the last row and keeps an empty list from
  // wrapping.
  for (size_t i = 0; i + 1 < heights.size(); ++i) {
    y += heights[i];
    c.draw_line({38, y}, {22 + width, y}, palette::kHairline, 1, &round_stroke());
  }
}

}  // namespace velka
