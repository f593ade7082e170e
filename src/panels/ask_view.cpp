// An agent of the service waits for the user's answer: its question, who
// drives it, how long it stays open and the button to the asks page.
#include <algorithm>

#include "gfx/text.h"
#include "panels/claude_panel.h"
#include "panels/school_items.h"
#include "panels/school_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

}  // namespace

// The result points into app.asks, so it holds only until that vector changes. It is null when no
// ask is chosen and also when the chosen id has left the list.
const Ask* find_shown_ask(const App& app) {
  if (!app.shown_ask) return nullptr;
  const auto it = std::find_if(app.asks.begin(), app.asks.end(), [&](const Ask& a) { return a.id == *app.shown_ask; });
  return it == app.asks.end() ? nullptr : &*it;
}

std::vector<HitRegion> paint_ask_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  (void)H;
  const Ask* ask = find_shown_ask(app);
  if (!ask) return {};
  const bool wechat_out = wechat_logged_out_recently(app, ask->chat.id, now.unix_seconds);
  const TextStyle small = text_style(12);

  c.fill_rounded_rect({22, 22, 34, 34}, 10, 10, palette::kRed);
  draw_glyph(c, 0xE99A, {39, 39}, 17, palette::kPrimary);
  const TextStyle strong = text_style(12, FontFamily::SegoeUi, 2);
  const float w = c.measure_text("Waiting for you", strong);
  draw_text_box(c, "Waiting for you", {68, 21, w + 1, 16}, strong, palette::kRed);
  std::string source = " · Brimcott";
  // The count appears from two asks on: three give " · 3 asks", a single one adds nothing.
  if (app.asks.size() >= 2) source += " · " + std::to_string(app.asks.size()) + " asks";
  // The text starts at 68 + w and ends at W - 46, which keeps it clear of the cross centred at W -
  // 27.
  draw_text_box(c, source, {68 + w, 21, W - 22 - 24 - 68 - w, 16}, small, palette::kSecondary);
  draw_glyph(c, 0xE711, {W - 27, 29}, 10, palette::kSecondary);

  // Stands in when the question can't be laid out or measured. Otherwise the next row starts 4
  // below the question, whose top is at 40: a height of 36 gives 80.
  float y0 = 44;
  if (auto layout = c.make_text_layout(ask->line, text_style(13, FontFamily::SegoeUi, 1), TextAlign::Leading, 290, 60,
                                       true)) {
    c.draw_text_layout({68, 40}, **layout, palette::kPrimary);
    if (auto m = (*layout)->metrics()) y0 = m->height + 44;
  }
  draw_text_box(c, "Driven by " + (ask->agent.empty() ? std::string("an agent") : ask->agent), {68, y0, W - 90, 16},
                small, palette::kSecondary);
  float y = y0 + 16;
  if (auto prompt = session_prompt_quoted(*ask)) {
    draw_text_box(c, *prompt, {68, y + 1, W - 90, 19}, text_style(13), palette::kSecondary);
    y += 20;
  }
  if (wechat_out) {
    draw_glyph(c, 0xE8F2, {75, y + 12}, 11, palette::kWeChatGreen);
    draw_sentence(c, "WeChat on the Mac is logged out: log in to send", {88, y + 3, W - 110, 18}, small,
                  palette::kAmber);
    y += 22;
  }
  const float yc = y + 12;
  // The countdown takes milliseconds, unlike the logged-out check above, which takes seconds.
  const Countdown left = ask_countdown(ask->expires_at, now.unix_millis);
  draw_text_box(c, left.text, {68, yc, 120, 28}, small, left.red ? palette::kRed : palette::kSecondary);

  const TextStyle button = text_style(13, FontFamily::SegoeUi, 1);
  const float b = c.measure_text("Review", button) + 32;
  const float x = W - 22 - b;
  c.fill_rounded_rect({x, yc, b, 28}, 14, 14, palette::kRed);
  draw_text_box(c, "Review", {x, yc, b, 28}, button, palette::kPrimary, TextAlign::Centre);
  // The first region matches the painted button. The second is a 26 by 26 square around the cross,
  // larger than the glyph so that it is easier to hit.
  return {{{x, yc, b, 28}, PanelAction::of(K::OpenAsksPanel)}, {{W - 40, 16, 26, 26}, PanelAction::of(K::Dismiss)}};
}

}  // namespace velka
