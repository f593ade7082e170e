// One feed entry opened in full: its chat lines grouped by chat on one card,
// the chats left out, and the day's other entries to open in turn.
#include "base/time.h"
#include "daytext/daytext.h"
#include "gfx/text.h"
#include "panels/panel_text.h"
#include "panels/school_items.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

}  // namespace

// An entry that counted neither messages nor chats gives its time range alone, which may be empty.
// If just one count is zero, both are still written.
std::string digest_counts_line(const Digest& e) {
  const std::string range = format_time_range(e);
  if (e.messages == 0 && e.conversations == 0) return range;
  const std::string counts =
      count_text(e.messages, "message", "messages") + " in " + count_text(e.conversations, "chat", "chats");
  // An entry without a readable time range starts with its counts, not a
  // separator.
  return range.empty() ? counts : range + " · " + counts;
}

// Returns no hit regions and draws nothing when the shown index lies past the feed's end or no
// layout comes back. The bounds check has to stay ahead of the indexing of app.digests below.
std::vector<HitRegion> paint_digest_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  if (app.shown_digest_index >= app.digests.size()) return {};
  std::optional<DigestViewLayout> layout = layout_digest_view(c, app, now);
  if (!layout) return {};
  const Digest& e = app.digests[app.shown_digest_index];
  const TextStyle small = text_style(12);
  std::vector<HitRegion> hits;

  c.fill_ellipse({37, 37}, 15, 15, palette::kDarkFill);
  draw_glyph(c, 0xE76B, {36, 37}, 13, palette::kPrimary);
  // The target is a 42 square centred on the same point as the 30-wide circle, so it reaches 6
  // beyond it on each side.
  hits.push_back({{16, 16, 42, 42}, PanelAction::bytes(K::OpenPanel, static_cast<uint8_t>(PanelKind::Home))});

  const std::string label = capitalise_category(e.category);
  const float cw = c.measure_text(label, small);
  draw_text_box(c, label, {62, 22, cw + 1, 30}, small, digest_category_colour(e.category));
  const std::string age = entry_age_text(e.at, now.unix_seconds);
  const float a = c.measure_text(age, small);
  draw_text_box(c, age, {W - 22 - a, 22, a + 1, 30}, small, palette::kSecondary, TextAlign::Trailing);
  // The source takes what the category and the age leave, ending 8 before the age. With W 400, cw
  // 50 and a 30 it starts at 112 and is 228 wide, so it ends at 340 and the age starts at 348.
  draw_text_box(c, source_after_category(e),
                {62 + cw, 22, (W - 22 - a) - 8 - 62 - cw, 30}, small, palette::kSecondary);

  c.draw_text_layout({22, 66}, *layout->title, palette::kPrimary);
  const auto tm = layout->title->metrics();
  // T carries everything below the title: the counts sit at T + 70, 4 under it, and the content
  // starts at T + 102. Without metrics T is 0 and both move up.
  const float T = tm ? tm->height : 0;
  draw_text_box(c, digest_counts_line(e), {22, T + 70, W - 44, 16}, small, palette::kSecondary);

  // Keeps the content out of the bottom 12. The clip needs its pop_clip, so no return may come
  // between the two.
  c.push_clip({0, 0, W, H - 12});
  float y = T + 102;
  if (!layout->groups.empty()) {
    // The card is painted before its text and needs all the heights first. The same heights then
    // advance y, which keeps each group inside its own part.
    std::vector<float> heights;
    for (const DigestChatGroup& g : layout->groups) heights.push_back(digest_group_height(g));
    paint_stacked_bar(c, y, W - 44, heights);
    for (size_t gi = 0; gi < layout->groups.size(); ++gi) {
      DigestChatGroup& g = layout->groups[gi];
      draw_text_box(c, g.title, {38, y + 12, W - 76, 20}, text_style(13, FontFamily::SegoeUi, 2), palette::kPrimary);
      float ry = y + 32;
      for (DigestChatLine& line : g.lines) {
        // The prefix gets its own colour in the layout itself, which must happen before the line
        // is drawn. The rest takes the colour given to the draw call.
        if (line.prefix_len != 0) line.layout->set_colour({0, line.prefix_len}, line.colour);
        c.draw_text_layout({38, ry}, *line.layout, line.important ? palette::kPrimary : palette::kSecondary);
        const auto m = line.layout->metrics();
        // A line without metrics advances by the gap of 4 alone.
        ry += (m ? m->height : 0) + 4;
      }
      y += heights[gi];
    }
  }
  if (layout->quiet_chats >= 1) {
    const std::string text = layout->quiet_chats == 1
                                 ? std::string("Also chatter in 1 chat")
                                 : "Also chatter in " + std::to_string(layout->quiet_chats) + " chats";
    draw_text_box(c, text, {38, y + 8, W - 60, 16}, small, palette::kDim);
    y += 24;
  }
  // The rows start 38 below y, under the heading, and are 40 high both in the card and in the
  // loop: from y 200 they stand at 238, 278 and so on.
  if (!layout->same_day.empty()) {
    draw_text_box(c, "Earlier today", {38, y + 16, W - 60, 16}, small, palette::kSecondary);
    float ry = y + 38;
    paint_stacked_bar(c, ry, W - 44, std::vector<float>(layout->same_day.size(), 40));
    for (uint64_t index : layout->same_day) {
      const Digest& other = app.digests[index];
      const std::string time = format_local_instant(other.at, "%H:%M");
      const float t = c.measure_text(time, small);
      draw_text_box(c, time, {W - 38 - t, ry, t + 1, 40}, small, palette::kSecondary, TextAlign::Trailing);
      // The summary ends 12 before the time: with W 400 and t 30 it runs from 38 to 320, and the
      // time starts at 332.
      draw_text_box(c, other.summary, {38, ry, W - 88 - t, 40}, text_style(13),
                    other.importance == "background" ? palette::kSecondary : palette::kPrimary);
      // The action carries the position in app.digests, not the place in this shorter list.
      hits.push_back({{22, ry, W - 44, 40}, PanelAction::at(K::OpenDigestEntry, index)});
      ry += 40;
    }
  }
  c.pop_clip();
  return hits;
}

}  // namespace velka
