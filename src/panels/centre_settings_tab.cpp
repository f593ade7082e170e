/*
 * Paints the tab for the ring's centre from top to bottom: the tuning card, what shows now, the
 * preset chips, the request field, the rules by priority and the Otherwise row. Each part adds its
 * own click regions to one shared list, and the field also supplies the caret. The chips may wrap,
 * so everything below them is placed from their layout's height. The height query adds up the same
 * distances without painting, so a change to the spacing has to be made in both.
 */
#include <algorithm>
#include <cmath>

#include "app/centre_settings.h"
#include "app/centre_snapshot.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "panels/centre_painters.h"
#include "panels/panel_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

constexpr TextStyle kChipStyle = text_style(13, FontFamily::SegoeUi, 1);

using A = PanelAction;
using AK = PanelAction::Kind;

// The negated test also turns a volume that is not a number into "Off", along with zero and
// negative ones. A volume of 0.35 is formatted as 35 in steps of 1.
std::string percent_or_off(bool on, float volume) {
  if (!on || !(volume > 0)) return "Off";
  return format_step_value(volume * 100, 1) + "%";
}

void paint_tuning_card(Canvas& c, const App& app, float W, std::vector<HitRegion>& out) {
  const Config& cfg = app.config;
  c.fill_rounded_rect({14, 58, W - 28, 44}, 14, 14, palette::kWhite.with_alpha(0.06f));
  c.fill_ellipse({38, 80}, 14, 14, palette::kSettingsOrange.with_alpha(0.22f));
  draw_glyph(c, 0xE767, {38, 80}, 12, palette::kSettingsOrange);
  draw_text_box(c, "Sound, motion & more", {62, 62, W - 108, 18}, text_style(13, FontFamily::SegoeUi, 2),
                palette::kPrimary);
  // The dial is passed as switched on because only its volume decides here; the cards have a
  // switch as well.
  const std::string summary = "Cards " + percent_or_off(cfg.card_sounds, cfg.card_volume) + " \u00b7 Dial " +
                              percent_or_off(true, cfg.dial_volume) + " \u00b7 Animation " +
                              format_step_value(cfg.motion_scale, 0.01f) + "\u00d7 \u00b7 Hover " + std::to_string(cfg.hover_ms) +
                              " ms";
  draw_text_box(c, summary, {62, 80, W - 108, 16}, text_style(12), palette::kSecondary);
  draw_glyph(c, 0xE76C, {W - 28, 80}, 11, palette::kSecondary);
  out.push_back({{14, 58, W - 28, 44}, A::of(AK::OpenTuning)});
}

// Takes the option from the first rule with this source and returns an empty text when there is
// none. An option past the end reads as the last label: option 5 of three becomes index 2. The
// source must have at least one option.
std::string first_option_label(const Rules& rules, CentreSource source) {
  for (const Rule& r : rules.rules)
    if (r.source == source) {
      const auto options = centre_source_options(source);
      return std::string(options[std::min<size_t>(r.option, options.size() - 1)]);
    }
  return {};
}

void paint_preview(Canvas& c, const App& app, const Shown& shown, float W) {
  const std::vector<Rgba> stops = build_dial_colour_stops(app);
  paint_centre_preview(c, app, shown, 46, 136, 21, stops);
  draw_text_box(c, "Showing now", {82, 117, W - 104, 18}, text_style(12), palette::kSecondary);
  // Without a source the otherwise value decided, so an empty content means a dark centre and
  // anything else is taken for the date.
  std::string label;
  if (!shown.source)
    label = shown.what.kind == CentreContent::Kind::Empty ? "Nothing: the centre stays dark"
                                                          : "No rule applies: today's date";
  else
    label = std::string(centre_source_label(*shown.source)) + " \u00b7 " +
            first_option_label(app.config.ring_centre, *shown.source);
  draw_text_box(c, label, {82, 135, W - 104, 20}, text_style(13, FontFamily::SegoeUi, 2), palette::kPrimary);
}

void paint_chips(Canvas& c, const App& app, const CentreChipLayout& layout, std::vector<HitRegion>& out) {
  const size_t preset = match_centre_preset(app.config.ring_centre);
  const Rgba selected_text = palette::kBlack.with_alpha(0.9f);
  for (const CentreChip& chip : layout.chips) {
    // The chips are laid out from their own origin and moved into the tab here: a chip at y 34,
    // one row down, is drawn at y 200. The field's position in paint_centre_settings_tab counts
    // from the same 166.
    const RectF box{chip.x + 20, chip.y + 166, chip.w, chip.h};
    const std::string label = centre_chip_label(app, chip);
    switch (chip.kind) {
      case 0: {
        const bool on = preset == chip.preset;
        paint_tab_indicator(c, box, on);
        draw_text_box(c, label, box, kChipStyle, on ? selected_text : palette::kPrimary, TextAlign::Centre);
        out.push_back({box, A::bytes(AK::ApplyPreset, chip.preset)});
        break;
      }
      case 1: {
        // A saved set lights up by comparing its rules with the live ones, not by remembering
        // which was loaded, so it goes dark as soon as a rule differs. Two sets with equal rules
        // are both lit.
        const bool on = chip.set < app.config.ring_sets.size() &&
                        app.config.ring_sets[chip.set].rules == app.config.ring_centre;
        paint_tab_indicator(c, box, on);
        // The label is centred in a box 16 narrower, which leaves room for the cross at the right.
        draw_text_box(c, label, {box.x, box.y, box.w - 16, box.h}, kChipStyle, on ? selected_text : palette::kPrimary,
                      TextAlign::Centre);
        draw_text_box(c, "\u00d7", {box.x + box.w - 24, box.y - 1, 18, box.h}, kChipStyle,
                      on ? palette::kBlack.with_alpha(0.5f) : palette::kSecondary, TextAlign::Centre);
        // The cross lies inside the chip's own box, so its region goes in first: a search that
        // stops at the first region under the pointer then finds the deletion before the loading.
        out.push_back({{box.x + box.w - 24, box.y, 22, box.h}, A::at(AK::DeleteRuleSet, chip.set)});
        out.push_back({box, A::at(AK::LoadRuleSet, chip.set)});
        break;
      }
      case 2:
        // "Custom" only reports that the live rules match nothing stored, so it gets no region.
        c.fill_rounded_rect(box, 14, 14, palette::kWhite.with_alpha(0.92f));
        draw_text_box(c, label, box, kChipStyle, selected_text, TextAlign::Centre);
        break;
      default: {
        // A stroke 1 wide is centred on its outline, so moving the outline in by half a unit keeps
        // it inside the box: 80 by 28 becomes 79 by 27. The lower bound keeps a tiny box from
        // turning negative.
        const RectF inset{box.x + 0.5f, box.y + 0.5f, std::max(box.w - 1, 0.0f), std::max(box.h - 1, 0.0f)};
        c.draw_rounded_rect(inset, 14, 14, palette::kWhite.with_alpha(0.35f), 1);
        draw_text_box(c, label, box, kChipStyle, palette::kPrimary, TextAlign::Centre);
        out.push_back({box, A::of(AK::SaveRuleSet)});
        break;
      }
    }
  }
}

// One field serves two kinds of typing, a request and the name of a set, and otherwise shows how
// the last request went. The caret is set only while typing.
void paint_assistant_field(Canvas& c, const App& app, float W, float yf, Painted& painted) {
  std::vector<HitRegion>& out = painted.hits;
  const bool typing = app.input_mode == InputMode::CentreRequest || app.input_mode == InputMode::SetName;
  const RectF field{16, yf, W - 32, 40};
  c.fill_rounded_rect(field, 20, 20, palette::kCardFill);
  if (typing) c.draw_rounded_rect(field, 20, 20, palette::kFocusOutline, 1);
  if (app.input_mode == InputMode::SetName)
    draw_glyph(c, 0xE710, {36, yf + 20}, 11, palette::kPrimary);
  else
    draw_burst(c, {36, yf + 20}, 7, palette::kAccent);
  const RectF text{54, yf, W - 84, 40};
  const TextStyle style = text_style(13);
  if (app.input_mode == InputMode::SetName) {
    painted.caret = paint_text_field(c, app, text, "Name this set, then press Enter");
  } else if (app.input_mode == InputMode::CentreRequest) {
    painted.caret = paint_text_field(c, app, text, "Describe it: \u201cmusic first, hide Teams\u201d");
  } else {
    const CentreStatus& status = app.centre_status;
    switch (status.kind) {
      case CentreStatus::Kind::Done:
        if (app.centre_undo) {
          // The text ends at W - 94, which leaves 6 before the Undo button at W - 88.
          draw_text_box(c, status.text, {54, yf, W - 148, 40}, style, palette::kPrimary);
          const RectF undo{W - 88, yf + 6, 62, 28};
          c.fill_rounded_rect(undo, 14, 14, palette::kWhite.with_alpha(0.12f));
          draw_text_box(c, "Undo", undo, kChipStyle, palette::kPrimary, TextAlign::Centre);
          // Added before the region of the whole field, which covers it, for the same reason as
          // the cross on a saved set.
          out.push_back({undo, A::of(AK::UndoCentreEdit)});
        } else {
          draw_text_box(c, status.text, text, style, palette::kPrimary);
        }
        break;
      case CentreStatus::Kind::Asking:
        draw_text_box(c, "Setting it up: \u201c" + status.text + "\u201d\u2026", text, style, palette::kSecondary);
        break;
      case CentreStatus::Kind::Failed: draw_text_box(c, status.text, text, style, palette::kAmber); break;
      case CentreStatus::Kind::None:
        draw_text_box(c, "Describe it: \u201cmusic first, hide Teams\u201d", text, style, palette::kDim);
        break;
    }
  }
  out.push_back({field, A::of(AK::AskAssistant)});
}

// Paints the rules in their slots, or, during a drag, the order they would have if the row were
// dropped now. The configured rules are not touched here; only the slots in the picture move.
void paint_rule_list(Canvas& c, const App& app, float W, float y0, uint8_t shown_source, std::vector<HitRegion>& out) {
  const size_t n = app.config.ring_centre.rules.size();
  const float R = W - 14;  // the rows span the width less 44, from x 14
  // A press alone is not yet a drag: until the row has moved, the list is painted as usual with
  // its regions. The index is checked because the clamp below needs at least one row.
  const bool dragging = app.drag && app.drag->row_press && app.drag->row_moved && app.drag->row < n;
  if (!dragging) {
    for (size_t i = 0; i < n; ++i)
      paint_centre_rule_row(c, app, i, y0 + kRuleRowPitch * static_cast<float>(i), R, shown_source, false, &out);
    return;
  }
  const uint64_t m = app.drag->row;
  const float dy = app.drag->row_dy;
  const uint64_t t = rule_drag_target(m, dy, n);
  for (uint64_t r = 0; r < n; ++r) {
    if (r == m) continue;
    // Rows between the old place and the target move one slot to close the gap. Dragging row 1 to
    // 3 puts rows 2 and 3 in slots 1 and 2; dragging row 3 to 1 puts rows 1 and 2 in slots 2 and
    // 3.
    uint64_t slot = r;
    if (m < r && r <= t) slot = r - 1;
    if (t <= r && r < m) slot = r + 1;
    paint_centre_rule_row(c, app, r, y0 + kRuleRowPitch * static_cast<float>(slot), R, shown_source, false, nullptr);
  }
  // The lifted row follows the pointer but stays between the first and the last slot. It is
  // painted last so that it lies over the others.
  const float top = std::clamp(y0 + kRuleRowPitch * static_cast<float>(m) + dy, y0,
                               y0 + kRuleRowPitch * static_cast<float>(n - 1));
  paint_centre_rule_row(c, app, m, top, R, shown_source, true, nullptr);
}

void paint_otherwise_row(Canvas& c, const App& app, float W, float y1, bool showing, std::vector<HitRegion>& out) {
  if (showing) c.fill_rounded_rect({14, y1 + 1, W - 28, 32}, 10, 10, palette::kWhite.with_alpha(0.06f));
  c.draw_ellipse({94, y1 + 17}, 12, 12, palette::kWhite.with_alpha(0.16f), 1.68f);
  // A rule set without rules shows what the otherwise value gives, even while a rule holds the
  // centre.
  Rules fallback;
  fallback.otherwise = app.config.ring_centre.otherwise;
  paint_centre_content(c, app, evaluate_centre_rules(fallback, build_centre_snapshot(app)), 94, y1 + 17, 7.68f);
  const TextStyle bold = text_style(13, FontFamily::SegoeUi, 2);
  // The name's measured width places the value 8 after it, at 126 + tw against the name's 118.
  const float tw = c.measure_text("Otherwise", bold);
  draw_text_box(c, "Otherwise", {118, y1, tw + 1, 34}, bold, palette::kPrimary);
  draw_text_box(c, app.config.ring_centre.otherwise == 1 ? "Date" : "Empty", {126 + tw, y1, 200, 34}, text_style(13),
                palette::kSecondary);
  draw_glyph(c, 0xE76C, {W - 28, y1 + 17}, 11, palette::kSecondary);
  // The 0 marks a click on the row itself; the option tiles of the rule editor send 1 and the
  // value with the same action.
  out.push_back({{14, y1, W - 28, 34}, A::bytes(AK::OtherwiseRow, 0)});
}

}  // namespace

// Counts the rules and the Otherwise row, hence n + 1. The 182 is the 166 above the chips plus the
// 74 from the field to the list, less the 58 where the tuning card begins, so the height is
// measured from the card's top.
float centre_settings_tab_height(Typesetter& text, const App& app) {
  const float n = static_cast<float>(app.config.ring_centre.rules.size());
  return (n + 1) * kRuleRowPitch + 182 + layout_centre_preset_chips(text, app).height;
}

Painted paint_centre_settings_tab(Canvas& c, const App& app, const RectF& body) {
  // The tab draws in the panel's own units: the body box starts at x 22.
  const float W = body.x * 2 + body.w;
  Painted painted;
  std::vector<HitRegion>& out = painted.hits;
  paint_tuning_card(c, app, W, out);
  // Evaluated once for the preview, the marked rule and the Otherwise row's highlight, so the
  // three agree on what is showing.
  const Shown shown = evaluate_centre_rules(app.config.ring_centre, build_centre_snapshot(app));
  paint_preview(c, app, shown, W);
  const CentreChipLayout chips = layout_centre_preset_chips(c, app);
  paint_chips(c, app, chips, out);
  const float yf = 166 + chips.height;
  paint_assistant_field(c, app, W, yf, painted);
  if (app.input_mode == InputMode::CentreRequest && app.centre_status.kind == CentreStatus::Kind::Failed) {
    // The failed request is back in its field for another Enter: why it
    // failed stands under it, over the list's heading, until it is sent.
    draw_sentence(c, app.centre_status.text, {22, yf + 48, W - 44, 20}, text_style(12), palette::kAmber);
  } else {
    draw_text_box(c, "Priority", {22, yf + 48, 100, 20}, text_style(12), palette::kSecondary);
    draw_text_box(c, "Drag to reorder \u00b7 click to set up", {22, yf + 48, W - 44, 20}, text_style(12),
                  palette::kSecondary, TextAlign::Trailing);
  }
  const float y0 = yf + 74;
  const uint8_t source = shown_source_byte(shown);
  paint_rule_list(c, app, W, y0, source, out);
  // The Otherwise row stays below the last slot during a drag too, since the number of rules does
  // not change.
  const float y1 = y0 + kRuleRowPitch * static_cast<float>(app.config.ring_centre.rules.size());
  paint_otherwise_row(c, app, W, y1, source == kOtherwiseSource, out);
  return painted;
}

}  // namespace velka
