// Asking the service for class files to study before a test, and what it
// found: the request field, then a hint, the search's progress, the review
// list or the error.
#include <algorithm>
#include <variant>

#include "gfx/text.h"
#include "app/app_reads.h"
#include "app/materials_app.h"
#include "panels/school_rows.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

using K = PanelAction::Kind;

constexpr std::string_view kPlaceholder = "Subject: what the test covers";

// The section counts as open while its id "materials" stands in `app.open_sections`; the answer
// goes to `build_review_rows`, so toggling that id is what folds or unfolds the review rows.
bool materials_open(const App& app) {
  return std::find(app.open_sections.begin(), app.open_sections.end(), "materials") != app.open_sections.end();
}

}  // namespace

// Gives nothing unless the job state is `Found`, so a caller can test the result instead of the
// state. The section is built anew on each call, from the found search and the width, and needs a
// `Typesetter` because rows depend on measured text; the painter below passes its canvas.
std::optional<DigestSection> materials_review_section(Typesetter& text, const App& app, float width,
                                                      const PanelNow& now) {
  const auto* found = std::get_if<MaterialsJob::Found>(&app.materials.state);
  if (!found) return std::nullopt;
  return build_review_rows(text, found->search, width, materials_open(app), now);
}

Painted paint_materials_view(Canvas& c, const App& app, float W, float H, const PanelNow& now) {
  draw_text_box(c, "Review", {26, 22, W - 44, 22}, text_style(15, FontFamily::SegoeUi, 2), palette::kPrimary);
  draw_text_box(c, "Brimcott looks through your class files for what to study", {26, 44, W - 44, 18},
                text_style(12), palette::kSecondary);

  const RectF field{16, 70, W - 32, 40};
  c.fill_rounded_rect(field, 20, 20, palette::kCardFill);
  const bool typing = app.input_mode == InputMode::TestRequest;
  if (typing) c.draw_rounded_rect(field, 20, 20, palette::kFocusOutline, 1);
  draw_glyph(c, 0xE70B, {36, 90}, 12, palette::kTeamsIndigo);
  const RectF text_box{54, 70, W - 84, 40};
  // Stays empty unless the field is being typed in, and goes back to the caller with the hits.
  TextCaret caret;
  // Typing wins over a kept request, and a kept request over the placeholder, so text from a
  // failed try stays readable until the field is opened again.
  if (typing)
    caret = paint_text_field(c, app, text_box, kPlaceholder);
  else if (const std::string_view kept = failed_material_text(app); !kept.empty())
    draw_text_box(c, kept, text_box, text_style(13), palette::kPrimary);  // for the next try
  else
    draw_text_box(c, kPlaceholder, text_box, text_style(13), palette::kDim);
  std::vector<HitRegion> hits{{field, PanelAction::of(K::AskForTest)}};

  // One state holds at a time, so at most one of the branches below paints under the field. The
  // last one tests the built section itself, and a state that yields none leaves the area blank.
  const auto& job = app.materials.state;
  if (std::holds_alternative<MaterialsJob::Idle>(job)) {
    draw_sentence(c,
                  "For example \u201cPrecalculus: chapter 3 logs and exponentials\u201d or \u201cBio: cell "
                  "structure\u201d.",
                  {26, 118, W - 44, 40}, text_style(12), palette::kSecondary);
  } else if (const auto* s = std::get_if<MaterialsJob::Searching>(&job)) {
    c.fill_ellipse({30, 128}, 4, 4, palette::kTeamsIndigo);
    draw_text_box(c,
                  "Reading " + s->subject + " class files\u2026 " + std::to_string(materials_search_seconds(app, now.mono)) +
                      " s",
                  {42, 118, W - 64, 20}, text_style(13), palette::kPrimary);
    draw_text_box(c, "This takes 30 to 90 seconds: Brimcott opens each folder in Teams.", {42, 138, W - 64, 18},
                  text_style(12), palette::kSecondary);
  } else if (const auto* n = std::get_if<MaterialsJob::Notice>(&job)) {
    draw_text_box(c, n->text, {26, 118, W - 44, 20}, text_style(13), palette::kAmber);
  } else if (auto section = materials_review_section(c, app, W, now)) {
    // The list may scroll by what does not fit between 118 and 22 above the bottom. With H 400 and
    // a section 300 high, 260 fit and the overflow is 40.
    const float overflow = std::max(0.0f, digest_section_height(*section) - (H - 118 - 22));
    std::vector<DigestSection> list;
    list.push_back(std::move(*section));
    c.push_clip({0, 116, W, H - 8 - 116});
    // The stored scroll is clamped here and not written back, as `app` is const: a scroll of 55
    // against an overflow of 40 starts the list at 78. The clip set above keeps the rows scrolled
    // past the top off the request field, and must be popped afterwards.
    paint_materials_list(c, list, W - 44, 118 - std::min(std::max(0.0f, app.materials_scroll), overflow), 118, H - 8,
                         hits);
    c.pop_clip();
  }
  return {std::move(hits), caret};
}

}  // namespace velka
