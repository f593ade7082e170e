// The section list painter: titled cards of assignment, person and file
// rows, with each class file's fetch state read from the fetch table.
#include <algorithm>

#include "base/utf.h"
#include "digest/fetch.h"
#include "gfx/brush.h"
#include "gfx/text.h"
#include "panels/panel_text.h"
#include "panels/school_rows.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using digest::MaterialFetchState;
using K = PanelAction::Kind;

constexpr char32_t kPersonGlyph = 0xE716;

const TextStyle kSmall = text_style(12);

void paint_assignment(Canvas& c, const AssignmentRow& r, float u, float W) {
  // The text column runs from 80 to W - 118, 8 short of the right-hand column, which starts at W -
  // 110 and ends at W + 6. The card itself spans 22 to W + 22.
  const float D = W - 198;
  c.fill_rounded_rect({38, u + 12, 30, 30}, 9, 9, r.colour.with_alpha(0.2f));
  draw_text_box(c, r.badge, {38, u + 12, 30, 30}, text_style(11, FontFamily::SegoeUi, 2), r.colour, TextAlign::Centre);
  draw_text_box(c, r.title, {80, u + 9, D, 20}, text_style(13, FontFamily::SegoeUi, 2), palette::kPrimary);
  const float w = std::min(c.measure_text(r.detail, kSmall), D);
  draw_text_box(c, r.detail, {80, u + 29, w + 1, 16}, kSmall, r.colour);
  // The extra gets what the detail leaves and is dropped when that is 40 or less: at D 158 a
  // detail of 120 leaves 38, so it is not drawn.
  if (!r.extra.empty() && D - w > 40)
    draw_text_box(c, "· " + r.extra, {80 + w + 5, u + 29, D - w - 5, 16}, kSmall, palette::kSecondary);
  draw_text_box(c, r.right_text, {W - 110, u + 10, 116, 18}, kSmall, r.right_colour, TextAlign::Trailing);
  draw_text_box(c, r.right_text_2, {W - 110, u + 29, 116, 16}, kSmall, palette::kDim, TextAlign::Trailing);
}

// A person whose name yields no initials gets a glyph instead, so the circle is not left empty.
void paint_avatar(Canvas& c, const DigestAvatarRow& r, float u, float W) {
  c.fill_ellipse({53, u + 25}, 15, 15, r.avatar_colour.with_alpha(0.22f));
  if (!r.initials.empty())
    draw_text_box(c, r.initials, {38, u + 10, 30, 30}, text_style(11, FontFamily::SegoeUi, 2), r.avatar_colour,
                  TextAlign::Centre);
  else
    draw_glyph(c, kPersonGlyph, {53, u + 25}, 12, r.avatar_colour);
  draw_text_box(c, r.name, {80, u + 10, W - 74, 16}, kSmall, r.name_colour);
  // Wrapped beforehand by layout_avatar_row, which also set the row's height from it. Moving the
  // 28 here means changing the 39 there.
  if (r.title_layout) c.draw_text_layout({80, u + 28}, *r.title_layout, palette::kPrimary);
}

// The view does not own its characters; state_label fills it from string literals, which outlive
// any label.
struct StateLabel {
  std::string_view text;
  Rgba colour;
};

// Without a state the priority chooses the words, and anything but 1 or 2 reads "Background". Once
// there is a state it takes over, and one that is neither fetching nor failed reads "In
// Downloads".
StateLabel state_label(const std::optional<MaterialFetchState>& s, uint8_t priority) {
  if (!s) {
    if (priority == 1) return {"Must read", palette::kGreen};
    if (priority == 2) return {"Practice", palette::kSecondary};
    return {"Background", palette::kDim};
  }
  if (std::holds_alternative<MaterialFetchState::Fetching>(s->state)) return {"Fetching…", palette::kTeamsIndigo};
  if (std::holds_alternative<MaterialFetchState::Failed>(s->state)) return {"Try again", palette::kAmber};
  return {"In Downloads", palette::kGreen};
}

// The fetch state is read twice: the first reading chooses the texts, the second decides whether
// the row is dimmed or takes a click. V1 and V2 bound the band in which a row is clickable.
void paint_file(Canvas& c, const DigestFileRow& r, float u, float W, float V1, float V2,
                std::vector<HitRegion>& hits) {
  const float h = r.height;
  c.fill_rounded_rect({38, u + 10, 30, 30}, 8, 8, r.badge_colour.with_alpha(0.2f));
  draw_text_box(c, r.badge, {38, u + 10, 30, 30}, text_style(9.5f, FontFamily::SegoeUi, 2), r.badge_colour,
                TextAlign::Centre);
  draw_text_box(c, r.title, {80, u + 9, W - 174, 20}, text_style(13, FontFamily::SegoeUi, 2),
                r.priority < 3 ? palette::kPrimary : palette::kSecondary);
  draw_text_box(c, r.subline, {80, u + 29, W - 74, 16}, kSmall, palette::kDim);
  std::optional<MaterialFetchState> s;
  if (r.file_key) s = digest::material_fetch_state(*r.file_key);
  // Points into s, so s must stay unchanged until the failure text has been used.
  const auto* failed = s ? std::get_if<MaterialFetchState::Failed>(&s->state) : nullptr;
  if (!failed) {
    if (r.why_layout) c.draw_text_layout({80, u + 46}, *r.why_layout, palette::kSecondary);
  } else {
    const std::string text = material_failure_text(failed->text);
    // The text starts 46 down and keeps 6 free at the bottom, with room for at least 16. A row 89
    // high gives a limit of 37, and the clip then ends at u + 83, so a long reason cannot run into
    // the next row.
    const float limit = std::max(h - 52, 16.0f);
    if (auto layout = c.make_text_layout(text, kSmall, TextAlign::Leading, W - 78, limit, true)) {
      c.push_clip({80, u + 44, 22 + W - 80, limit + 2});
      c.draw_text_layout({80, u + 46}, **layout, palette::kAmber);
      c.pop_clip();
    }
  }
  const StateLabel label = state_label(s, r.priority);
  draw_text_box(c, label.text, {W - 86, u + 10, 92, 18}, kSmall, label.colour, TextAlign::Trailing);
  draw_text_box(c, r.date_text, {W - 86, u + 29, 92, 16}, kSmall, palette::kDim, TextAlign::Trailing);

  // Without a key there is nothing to fetch, so the row gets no hit region.
  if (!r.file_key) return;
  // Looked up again: the fetch may have moved on while the row was drawn.
  const auto now = digest::material_fetch_state(*r.file_key);
  // While the fetch runs the row is dimmed and offers no click that would start it again.
  if (now && std::holds_alternative<MaterialFetchState::Fetching>(now->state)) {
    c.fill_rect({22, u, W, h}, Rgba{0, 0, 0, 0.25f});
    return;
  }
  // A row partly scrolled out of the band is painted but takes no click. Failed and finished files
  // keep their region, so they can be fetched again.
  if (V1 <= u && u + h <= V2) hits.push_back({{22, u, W, h}, PanelAction::fetch(*r.file_key)});
}

}  // namespace

// Returns the y after the last section and its gap of 14. The steps taken here (26 for the title,
// the note plus 8, the rows, 22 for a footer, 14 after) are the ones digest_section_height adds
// up; change both together, or the scroll range drifts from what is painted.
double paint_materials_list(Canvas& c, const std::vector<DigestSection>& sections, float W, float y0, float V1,
                            float V2, std::vector<HitRegion>& hits) {
  double y = y0;
  for (const DigestSection& s : sections) {
    float top = static_cast<float>(y);
    c.fill_ellipse({29, top + 10}, 3, 3, s.colour);
    draw_text_box(c, s.title, {38, top, W - 110, 20}, text_style(13, FontFamily::SegoeUi, 1), palette::kSecondary);
    if (s.right_text) draw_text_box(c, *s.right_text, {22, top, W - 4, 20}, kSmall, s.colour, TextAlign::Trailing);
    top += 26;
    if (s.note) {
      c.draw_text_layout({38, top - 4}, *s.note, palette::kPrimary);
      top += s.note_height + 8;
    }
    // The card lies under its rows, so their heights are summed before any of them is painted. A
    // section without rows gets no card.
    float H = 0;
    for (const DigestRow& row : s.rows) H += digest_row_height(row);
    if (H > 0) c.fill_rounded_rect({22, top, W, H}, 22, 22, Rgba{1, 1, 1, 0.06f});
    float u = top;
    for (size_t i = 0; i < s.rows.size(); ++i) {
      if (i > 0) c.draw_line({80, u}, {W + 6, u}, palette::kHairline, 1, &round_stroke());
      // The last branch takes whatever type is left, here DigestFileRow; a new row type needs a
      // branch of its own, and a case in digest_row_height.
      std::visit(
          [&](const auto& row) {
            using T = std::decay_t<decltype(row)>;
            if constexpr (std::is_same_v<T, AssignmentRow>)
              paint_assignment(c, row, u, W);
            else if constexpr (std::is_same_v<T, DigestAvatarRow>)
              paint_avatar(c, row, u, W);
            else
              paint_file(c, row, u, W, V1, V2, hits);
          },
          s.rows[i]);
      u += digest_row_height(s.rows[i]);
    }
    float bottom = u;
    // The footer takes its 22 whether or not it is a link. A link is clickable only when it lies
    // wholly within the band, and its action carries the section's id, which is what
    // view_group_section looks for among the open sections.
    if (s.footer) {
      const float w = c.measure_text(*s.footer, kSmall);
      draw_text_box(c, *s.footer, {38, bottom + 4, w + 1, 16}, kSmall,
                    s.footer_link ? palette::kTeamsIndigo : palette::kDim);
      if (s.footer_link && V1 <= bottom && bottom + 22 <= V2)
        hits.push_back({{30, bottom, w + 24, 22}, PanelAction::with_text(K::ToggleFold, s.id)});
      bottom += 22;
    }
    y = bottom + 14;
  }
  return y;
}

}  // namespace velka
