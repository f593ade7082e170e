/*
 * Paints the settings page of one rule of the ring's centre, or of the otherwise value when the
 * target names no rule in the list, and returns the regions that can be clicked. One snapshot
 * taken at the start feeds the winner, the preview, the status line and the option tiles, so they
 * all describe the same moment. The painter changes no setting: a click carries the rule's index
 * and the chosen option away in its action.
 */
#include <algorithm>

#include "app/centre_settings.h"
#include "app/centre_snapshot.h"
#include "gfx/text.h"
#include "panels/centre_painters.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kLight{0.961f, 0.961f, 0.969f, 1};
constexpr Rgba kGrey{0.596f, 0.596f, 0.616f, 1};
constexpr Rgba kGreen{0.188f, 0.820f, 0.345f, 1};
constexpr Rgba kOrange{1.0f, 0.624f, 0.039f, 1};

// Ends the status "Shows ..." and is indexed by the source's number, so the order must follow
// CentreSource: a source numbered 3 reads "Shows while a session runs".
constexpr std::string_view kConditions[kCentreSourceCount] = {
    "the window's use",      "answering or unread", "an important one unread", "while a session runs",
    "while a session works", "a turn just ended",   "homework coming up",      "while something plays"};

using A = PanelAction;
using AK = PanelAction::Kind;

// Evaluates a rule set without rules, so the given value alone decides; a value that is not the
// configured one can be previewed this way.
Shown otherwise_shown(uint8_t value, const CentreSnapshot& snapshot) {
  Rules only;
  only.otherwise = value;
  return evaluate_centre_rules(only, snapshot);
}

}  // namespace

std::vector<HitRegion> paint_centre_rule_editor(Canvas& c, const App& app, const SettingsTarget& target, float W, float) {
  std::vector<HitRegion> out;
  const Rules& rules = app.config.ring_centre;
  // An index past the end of the list opens the Otherwise page instead of reading outside the
  // rules.
  const bool is_rule = target.kind == SettingsTarget::Kind::Rule && target.rule_index < rules.rules.size();
  const uint64_t n = target.rule_index;
  const CentreSnapshot snapshot = build_centre_snapshot(app);
  const Shown winner = evaluate_centre_rules(rules, snapshot);
  const uint8_t winner_source = shown_source_byte(winner);

  draw_glyph(c, 0xE76B, {28, 34}, 13, kLight);
  out.push_back({{14, 16, 36, 36}, A::of(AK::CloseSettingsItem)});
  const Rule* rule = is_rule ? &rules.rules[n] : nullptr;
  draw_text_box(c, rule ? centre_source_label(rule->source) : std::string_view("Otherwise"), {48, 22, W - 134, 24},
                text_style(15, FontFamily::SegoeUi, 2), kLight);
  if (rule) {
    const RectF sw = paint_toggle_switch(c, W - 56, 34, rule->on);
    out.push_back({{sw.x - 6, sw.y - 6, sw.w + 12, sw.h + 12}, A::rule_row(n, 0)});
  }
  const std::string_view description =
      rule ? centre_source_prompt_text(rule->source) : std::string_view("What the centre shows when no rule applies.");
  if (auto layout = c.make_text_layout(description, text_style(13), TextAlign::Leading, W - 44, 40, true))
    c.draw_text_layout({22, 54}, **layout, kGrey);

  const Shown preview = rule ? preview_centre_rule(rule->source, rule->option, snapshot)
                             : otherwise_shown(rules.otherwise, snapshot);
  paint_centre_preview(c, app, preview, 58, 138, 32, build_dial_colour_stops(app));

  const TextStyle line_bold = text_style(13, FontFamily::SegoeUi, 2);
  // The index counts from 0 and the label from 1: index 0 of 3 rules reads "Priority 1 of 3".
  const std::string priority = rule ? "Priority " + std::to_string(n + 1) + " of " + std::to_string(rules.rules.size())
                                    : std::string("After every rule");
  draw_text_box(c, priority, {108, 118, W - 130, 20}, line_bold, kLight);

  // The order of the tests matters: an off rule says so before anything else, and "comes first" is
  // left for a rule that is on, lost, and would show something by itself.
  std::string status;
  Rgba status_colour = kGrey;
  if (!rule) {
    const bool rule_wins = winner_source != kOtherwiseSource;
    status = rule_wins ? "A rule applies now" : "Showing now";
    status_colour = rule_wins ? kGrey : kGreen;
  } else if (!rule->on) {
    status = "Off: never shown";
  } else if (winner_source == static_cast<uint8_t>(rule->source)) {
    status = "Showing now";
    status_colour = kGreen;
  } else if (evaluate_centre_rules(Rules{{Rule{true, rule->source, rule->option}}, 0}, snapshot).what.kind ==
             CentreContent::Kind::Empty) {
    // Evaluated alone, with 0 ("Empty") to fall back on, the rule showed nothing: its condition
    // does not hold now, so the line names it.
    status = "Shows " + std::string(kConditions[static_cast<size_t>(rule->source)]);
  } else {
    status = "Applies, but " +
             std::string(winner.source ? centre_source_label(*winner.source) : std::string_view("Another rule")) +
             " comes first";
    status_colour = kOrange;
  }
  draw_text_box(c, status, {108, 139, W - 130, 20}, text_style(13), status_colour);

  const bool when = rule && (rule->source == CentreSource::Limit || rule->source == CentreSource::Next);
  draw_text_box(c, when ? "Show it when" : "Show it as", {22, 184, 200, 18}, text_style(12), kGrey);

  static constexpr std::string_view kOtherwiseOptions[] = {"Empty", "Date"};
  const std::span<const std::string_view> options =
      rule ? centre_source_options(rule->source) : std::span<const std::string_view>(kOtherwiseOptions);
  const float k = static_cast<float>(options.size());
  // The tiles share the width with gaps of 10, up to 118 each. With W at 540, four options get
  // (496 - 30) / 4 = 116.5, while three would get 158.7 and stay at 118.
  const float w = std::min((W - 44 - 10 * (k - 1)) / k, 118.0f);
  // A stored option beyond the list matches no tile, and none is then marked.
  const uint8_t chosen = rule ? rule->option : rules.otherwise;
  for (size_t i = 0; i < options.size(); ++i) {
    const float x = 22 + static_cast<float>(i) * (w + 10);
    const bool selected = i == chosen;
    const RectF tile{x, 208, w, 96};
    c.fill_rounded_rect(tile, 16, 16, palette::kWhite.with_alpha(selected ? 0.12f : 0.05f));
    if (selected) c.draw_rounded_rect(tile, 16, 16, palette::kWhite.with_alpha(0.75f), 1.5f);
    c.draw_ellipse({x + w / 2, 246}, 20, 20, palette::kWhite.with_alpha(0.16f), 2.8f);
    const Shown tile_shown = rule ? preview_centre_rule(rule->source, static_cast<uint8_t>(i), snapshot)
                                  : otherwise_shown(static_cast<uint8_t>(i), snapshot);
    // 12.8 is 0.64 of the ring's radius of 20, the same proportion as in the large preview.
    paint_centre_content(c, app, tile_shown, x + w / 2, 246, 12.8f);
    draw_text_box(c, options[i], {x, 272, w, 24}, text_style(12), selected ? kLight : kGrey, TextAlign::Centre);
    out.push_back({tile, rule ? A::rule_row(n, 2, static_cast<uint8_t>(i))
                              : A::bytes(AK::OtherwiseRow, 1, static_cast<uint8_t>(i))});
  }
  return out;
}

}  // namespace velka
