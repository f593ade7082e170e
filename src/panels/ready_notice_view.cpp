/*
 * Builds the two-line notices for a finished chat answer, report or materials search and paints
 * them in one shared layout. Each builder turns the App's state into a ReadyNoticeParts, and
 * paint_ready_notice picks the builder by the view's kind and passes the parts on. The wording and
 * colours are thus settled before any drawing starts.
 */
#include "panels/ready_notice.h"

#include "gfx/text.h"
#include "md/markdown.h"
#include "panels/panel_text.h"
#include "panels/views.h"
#include "panels/widgets.h"

namespace velka {

namespace {

std::string first_line(std::string_view text) {
  // Text with no line break is taken whole, since find then returns npos.
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

}  // namespace

std::string chat_answer_preview(std::string_view answer) {
  using Kind = MarkdownBlock::Kind;
  // Blocks are tried in order, and the first paragraph, heading, quote or list item ends the
  // search even if its text is empty.
  for (const MarkdownBlock& block : parse_markdown_blocks(answer)) {
    switch (block.kind) {
      case Kind::Paragraph:
      case Kind::Heading:
      case Kind::Quote:
      case Kind::ListItem: {
        std::string text;
        for (const MarkdownRun& run : block.runs) text += run.text;
        return collapse_white_space(text);
      }
      case Kind::Code:
      case Kind::Math: {
        const std::string& body = block.kind == Kind::Code ? block.text : block.source;
        // Goes on to the next block of the answer, not out of the switch.
        if (body.empty()) continue;  // no line to show
        return collapse_white_space(first_line(body));
      }
      case Kind::Rule:
      case Kind::Table:
        continue;
    }
  }
  return {};
}

ReadyNoticeParts chat_ready_notice(const App& app) {
  ReadyNoticeParts n{palette::kChatBlue, 0xE8BD, "Answer ready", palette::kChatBlue, " · Quick chat", {}, false};
  if (app.chat_error) {
    // A failure after an earlier answer is what the user must see.
    n.title = "Couldn't answer";
    n.title_colour = palette::kRed;
    n.detail = *app.chat_error;
  } else if (!app.chat_history.empty()) {
    // With neither an error nor any history the detail stays empty.
    n.detail = chat_answer_preview(app.chat_history.back().answer);
  }
  return n;
}

ReadyNoticeParts report_ready_notice(const App& app) {
  return {palette::kTeamsIndigo, 0xE70B, "Report", palette::kTeamsIndigo, " · Brimcott",
          app.report ? app.report->headline : std::string(), false};
}

ReadyNoticeParts materials_ready_notice(const App& app) {
  // These defaults stand for a job that is neither found nor a notice: the bare title and no
  // detail.
  ReadyNoticeParts n{palette::kTeamsIndigo, 0xE70B, "Review", palette::kTeamsIndigo, {}, {}, true};
  if (const auto* found = std::get_if<MaterialsJob::Found>(&app.materials.state)) {
    const digest::Search& s = found->search;
    n.title = "Review · " + s.request.subject;
    // The smallest of 3, the search's own count and the materials there are. With no count set, 5
    // materials give 3 and 2 give 2; the wording for 0 and 1 is chosen below.
    const uint64_t shown = std::min<uint64_t>({3, s.shown.value_or(3), s.materials.size()});
    n.detail = shown == 0   ? std::string("Nothing found to review")
               : shown == 1 ? std::string("1 file to read")
                            : std::to_string(shown) + " files to read first";
  } else if (const auto* notice = std::get_if<MaterialsJob::Notice>(&app.materials.state)) {
    n.title_colour = palette::kAmber;
    n.detail = notice->text;
  }
  return n;
}

void paint_ready_notice_parts(Canvas& c, float W, const ReadyNoticeParts& n) {
  c.fill_ellipse({28, 28}, 14, 14, n.accent);
  draw_glyph(c, n.glyph, {28, 28.5f}, 13, palette::kPrimary);
  const TextStyle small = text_style(12);
  // The title's measured width also places the suffix, which starts right where the title ends. A
  // title given the whole line is meant to come without a suffix, as the materials notice does.
  const float w = c.measure_text(n.title, small);
  draw_text_box(c, n.title, n.wide_title ? RectF{52, 9.5f, W - 74, 16} : RectF{52, 9.5f, w + 1, 16}, small,
                n.title_colour);
  if (!n.suffix.empty()) draw_text_box(c, n.suffix, {52 + w, 9.5f, W - 74 - w, 16}, small, palette::kSecondary);
  draw_text_box(c, n.detail, {52, 27.5f, W - 74, 19}, text_style(13), palette::kPrimary);
}

std::vector<HitRegion> paint_ready_notice(Canvas& c, const App& app, IslandView::Kind which, float W, float H) {
  (void)H;
  switch (which) {
    case IslandView::Kind::ChatReady: paint_ready_notice_parts(c, W, chat_ready_notice(app)); break;
    case IslandView::Kind::ReportReady: paint_ready_notice_parts(c, W, report_ready_notice(app)); break;
    // Takes MaterialsReady, the only other kind paint_view sends here.
    default: paint_ready_notice_parts(c, W, materials_ready_notice(app)); break;
  }
  // The notice has no targets of its own.
  return {};
}

}  // namespace velka
