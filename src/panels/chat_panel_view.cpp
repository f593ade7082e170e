#include <algorithm>
#include <cmath>
#include <span>

#include "app/quick_chat.h"
#include "app/text_input.h"
#include "base/utf.h"
#include "chat/model_names.h"
#include "comp/picture.h"
#include "gfx/text.h"
#include "md/markdown_paint.h"
#include "md/markdown_stream.h"
#include "panels/chat_panel.h"
#include "panels/views.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

// Written as decimals a hair off the palette's 8-bit colours, and drawn so:
// these stay as they are rather than move a pixel.
constexpr Rgba kInputBox{0.109804f, 0.109804f, 0.117647f, 1.0f};
constexpr Rgba kLight{0.960784f, 0.960784f, 0.968627f, 1.0f};
constexpr Rgba kGrey{0.596078f, 0.596078f, 0.615686f, 1.0f};
constexpr Rgba kDim{0.388235f, 0.388235f, 0.4f, 1.0f};
constexpr Rgba kSelection{0.039216f, 0.517647f, 1.0f, 0.45f};
constexpr Rgba kErrorText{1.0f, 0.270588f, 0.227451f, 1.0f};

constexpr float kUnbounded = 100000;
constexpr size_t kSelectionRects = 16;
constexpr float kPaintMargin = 20;  // around the answer's clip, where blocks are still painted
constexpr float kFooterGap = 4;     // between the conversation's clip and the footer's text
constexpr float kFooterRow = 32;    // the footer's text, up from the panel's foot
constexpr float kMarkGap = 4;       // under the stopped mark

bool has_conversation(const App& app) { return !app.chat_history.empty() || app.chat_error.has_value(); }

float input_layout_width(Typesetter& ts, const App& app) {
  const float lw = ts.measure_text(chat_model_label(app), text_style(12));
  return 460 - lw - 14 - 30;
}

// a: the input text's height (19 without a layout, 0 when it cannot be
// measured).
float input_text_height(const std::optional<TextLayoutPtr>& layout) {
  if (!layout) return 19;
  auto m = (*layout)->metrics();
  return m ? m->height : 0;
}

float growth_of(float a) { return std::max(std::min(a, 152.0f) - 19, 0.0f); }

std::string history_text(const App& app) {
  const size_t n = app.chat_history.size();
  if (n == 0) return {};
  if (n == 1) return app.chat_history.back().question;
  return app.chat_history.back().question + "   ·  " + std::to_string(n - 1) + " earlier";
}

// The first `units` UTF-16 code units of the text, as UTF-8.
std::string utf8_prefix(const std::string& text, uint32_t units) {
  const std::u16string wide = utf8_to_utf16(text);
  return utf16_to_utf8(std::u16string_view(wide).substr(0, std::min<size_t>(units, wide.size())));
}

// Drops the last word (and the white space before it); empty when only one
// word is left.
std::string without_last_word(std::string_view text) {
  text = ucd::trim_white_space(text);
  size_t cut = text.size();
  while (cut > 0 && text[cut - 1] != ' ' && text[cut - 1] != '\t' && text[cut - 1] != '\n') --cut;
  return std::string(ucd::trim_white_space(text.substr(0, cut)));
}

std::optional<TextLayoutPtr> history_layout(Typesetter& ts, std::string_view text) {
  auto layout = ts.make_text_layout(text, text_style(12), TextAlign::Leading, kMarkdownColumnWidth, kUnbounded, true);
  if (!layout) return std::nullopt;
  return std::move(*layout);
}

}  // namespace

std::string chat_model_label(const App& app) { return format_model_display_name(app.config.chat_model).name; }

std::optional<TextLayoutPtr> layout_chat_placeholder(Typesetter& ts, const App& app) {
  const std::string_view text =
      app.input_text.text.empty() ? kChatPlaceholder : std::string_view(app.input_text.text);
  auto layout = ts.make_text_layout(text, text_style(13), TextAlign::Leading, input_layout_width(ts, app), kUnbounded,
                                    true);
  if (!layout) return std::nullopt;
  return std::move(*layout);
}

float chat_input_growth(Typesetter& ts, const App& app) {
  return growth_of(input_text_height(layout_chat_placeholder(ts, app)));
}

std::optional<ChatHistoryLine> chat_history_line(Typesetter& ts, const App& app) {
  const std::string text = history_text(app);
  auto layout = history_layout(ts, text);
  if (!layout) return std::nullopt;
  const std::vector<LineMetrics> lines = (*layout)->line_metrics();
  if (lines.size() >= 3) {
    // Two lines at most: the words that fit in them, then "…".
    const float max_height = lines[0].height + lines[1].height;
    std::string kept = utf8_prefix(text, lines[0].length + lines[1].length);
    for (size_t guard = 0; guard < 4096; ++guard) {
      kept = without_last_word(kept);
      auto cut = history_layout(ts, kept + "…");
      if (!cut) break;
      if (kept.empty() || (*cut)->line_metrics().size() <= 2) {
        layout = std::move(cut);
        break;
      }
    }
    (*layout)->set_max_height(max_height);
    auto m = (*layout)->metrics();
    return ChatHistoryLine{std::move(*layout), std::min(m ? m->height : 0.0f, max_height)};
  }
  auto m = (*layout)->metrics();
  return ChatHistoryLine{std::move(*layout), m ? m->height : 0.0f};
}

namespace {

bool has_answer_text(const App& app) { return !app.chat_history.empty() && !app.chat_history.back().answer.empty(); }

}  // namespace

std::optional<std::string> chat_answer_text(const App& app) {
  if (!has_conversation(app)) return std::nullopt;
  if (has_answer_text(app)) return app.chat_history.back().answer;
  if (app.chat_error) return *app.chat_error;
  if (app.chat_stopped) return std::string();  // the mark says it all
  if (app.chat_search_text) return "Searching the web for “" + *app.chat_search_text + "”…";
  if (app.chat_thinking) return std::string("Thinking…");
  return std::string("…");
}

std::optional<std::string> chat_error_under_answer(const App& app) {
  if (!app.chat_error || !has_answer_text(app)) return std::nullopt;
  return *app.chat_error;
}

std::optional<TextLayoutPtr> chat_stopped_line(Typesetter& ts, const App& app) {
  if (!app.chat_stopped || !has_conversation(app)) return std::nullopt;
  auto layout = ts.make_text_layout(kChatStoppedMark, text_style(12, FontFamily::SegoeUi, 0, true), TextAlign::Leading,
                                    kMarkdownColumnWidth, kUnbounded, true);
  if (!layout) return std::nullopt;
  return std::move(*layout);
}


namespace {

// The painters' cache the App holds from its start.
ChatAnswerCache& answer_cache(const App& app) { return app.panel_cache->chat_answer; }

Typesetter& answer_typesetter_to_measure(Typesetter& ts, const App& app) {
  if (dynamic_cast<Canvas*>(&ts)) return ts;
  ChatAnswerCache& cache = answer_cache(app);
  if (cache.measured_with != &ts || !cache.recorder) {
    cache.measured_with = &ts;
    cache.recorder = std::make_unique<PictureRecorder>(ts);
  }
  return *cache.recorder;
}

Typesetter& answer_typesetter_to_paint(Canvas& c, const App& app) {
  ChatAnswerCache& cache = answer_cache(app);
  if (cache.recorder && dynamic_cast<PictureRecorder*>(&c)) return *cache.recorder;
  return c;
}

// The text's blocks from its kept layout; without a text, none, and the
// layouts kept go (a new chat lets the last answer's go).
const std::vector<LaidOutBlock>& kept_blocks(MarkdownStreamLayout& kept, Typesetter& ts,
                                             const std::optional<std::string>& text, uint64_t message) {
  static const std::vector<LaidOutBlock> none;
  if (!text) {
    kept = MarkdownStreamLayout{};
    return none;
  }
  return kept.layout(ts, *text, message);
}

}  // namespace

const std::vector<LaidOutBlock>& layout_chat_answer(Typesetter& ts, const App& app) {
  // Another question, or an error in place of the answer, is another
  // message; an answer that broke off is the one that streamed.
  const uint64_t message = app.chat_turn * 2 + (app.chat_error && !has_answer_text(app) ? 1 : 0);
  return kept_blocks(answer_cache(app).answer, ts, chat_answer_text(app), message);
}

const std::vector<LaidOutBlock>& layout_chat_error_line(Typesetter& ts, const App& app) {
  return kept_blocks(answer_cache(app).error_line, ts, chat_error_under_answer(app), app.chat_turn);
}

namespace {

struct ChatParts {
  float e = 0;
  std::optional<ChatHistoryLine> history;
  float hist = 22;
  std::span<const LaidOutBlock> answer;  // the cache's, until the next layout
  std::span<const LaidOutBlock> error;   // under the answer, likewise
  std::optional<TextLayoutPtr> stopped;  // the mark under a stopped answer
  float ans = 0;                         // all of them together
  float tail = 0;                        // of that, the gap after the last of them
};

float layout_height_of(const std::optional<TextLayoutPtr>& layout) {
  if (!layout) return 0;
  auto m = (*layout)->metrics();
  return m ? m->height : 0;
}

// answer_ts lays out the answer, ts the rest.
ChatParts chat_parts(Typesetter& ts, Typesetter& answer_ts, const App& app, std::optional<TextLayoutPtr>& input) {
  ChatParts p;
  p.e = growth_of(input_text_height(input));
  if (!has_conversation(app)) return p;
  p.history = chat_history_line(ts, app);
  if (p.history) p.hist = p.history->height + 6;
  p.answer = layout_chat_answer(answer_ts, app);
  p.error = layout_chat_error_line(answer_ts, app);
  for (std::span<const LaidOutBlock> blocks : {p.answer, p.error}) {
    for (const LaidOutBlock& b : blocks) {
      p.ans += b.height + b.gap;
      p.tail = b.gap;
    }
  }
  p.stopped = chat_stopped_line(ts, app);
  if (p.stopped) {
    p.ans += layout_height_of(p.stopped) + kMarkGap;
    p.tail = kMarkGap;
  }
  return p;
}

// Where the oldest row in view begins when the conversation's top edge
// lies `from` units into it: the first row boundary at or below that (a
// line of the history line or of a paragraph, else a block's top), so that
// no row is cut in half under the input field. `from` itself when the row
// it falls in is too tall to leave out whole (a long code block).
constexpr float kTallestRowLeftOut = 48;

float first_whole_row(const ChatParts& p, float from) {
  constexpr float kSlack = 0.01f;  // a boundary that rounding put a hair above
  float y = 0;
  // The rows from `top`, `heights` apart, and the end at `bottom`: the
  // boundary when one lies in reach.
  auto in = [&](float top, const std::vector<LineMetrics>& lines, float bottom) -> std::optional<float> {
    if (bottom < from - kSlack) return std::nullopt;
    float at = top;
    for (const LineMetrics& line : lines) {
      if (at >= from - kSlack) break;
      at += line.height;
    }
    if (at < from - kSlack) at = bottom;
    return at - from <= kTallestRowLeftOut ? at : from;
  };
  auto lines_of = [](const TextLayoutPtr& layout) { return layout ? layout->line_metrics() : std::vector<LineMetrics>{}; };
  if (p.history) {
    std::vector<LineMetrics> lines = lines_of(p.history->layout);
    if (lines.size() > 2) lines.resize(2);
    if (auto at = in(0, lines, p.hist)) return *at;
  }
  y = p.hist;
  for (std::span<const LaidOutBlock> blocks : {p.answer, p.error}) {
    for (const LaidOutBlock& b : blocks) {
      const float bottom = y + b.height + b.gap;
      if (bottom >= from - kSlack) {
        const bool text = b.kind == LaidOutBlock::Kind::Text;
        if (auto at = in(y, text ? lines_of(b.layout) : std::vector<LineMetrics>{}, bottom)) return *at;
      }
      y = bottom;
    }
  }
  return from;
}

float height_of(const App& app, const ChatParts& p) {
  const float base = p.e + 44 + 20;
  if (!has_conversation(app)) return base;
  const float g = parse_model_command(app) ? 150.0f : 0.0f;
  const float limit = app.work_height - 6 - 14 - g;
  if (chat_panel_held(app)) return std::min(app.frame.chat_panel_height, limit);
  // The conversation, then the footer's row at the foot. A streaming answer
  // grows the panel in steps of 20, so that it is not resized at every
  // line; at rest the panel fits, and Copy and New chat have the room under
  // them that Stop has.
  const float fit = base + p.hist + p.ans + kFooterGap + kFooterRow;
  const float H = app.chat_streaming ? std::ceil(fit / 20) * 20 : std::ceil(fit);
  return std::min(H, limit);
}

}  // namespace

float chat_panel_height(Typesetter& ts, const App& app) {
  auto input = layout_chat_placeholder(ts, app);
  return height_of(app, chat_parts(ts, answer_typesetter_to_measure(ts, app), app, input));
}

Painted paint_chat_panel(Canvas& c, const App& app, float W, float H) {
  using K = PanelAction::Kind;
  std::vector<HitRegion> out;
  auto input = layout_chat_placeholder(c, app);
  ChatParts parts = chat_parts(c, answer_typesetter_to_paint(c, app), app, input);
  const float e = parts.e;
  const bool picking = parse_model_command(app).has_value();

  // The input box and the model label.
  c.fill_rounded_rect({10, 10, W - 20, e + 44}, 22, 22, kInputBox);
  draw_glyph(c, 0xE8BD, {32, 32}, 13, kGrey);
  const std::string label = chat_model_label(app);
  const TextStyle label_style = text_style(12);
  const float lw = c.measure_text(label, label_style);
  const Rgba label_colour = picking ? kGrey : kDim;
  draw_text_box(c, label, {W - 40 - lw, 10, lw + 1, 44}, label_style, label_colour, TextAlign::Trailing);
  draw_glyph(c, 0xE70D, {W - 40 + 11, 32.5f}, 8, label_colour);
  out.push_back({{W - 48 - lw, 10, lw + 34, 44}, PanelAction::of(K::PickModel)});

  // The input text, scrolled so the caret's line stays in view.
  const float vis = e + 21;
  const bool empty = app.input_text.text.empty();
  float cx = 0, cy = 0, lh = 0;
  float text_h = 0;
  if (input) {
    if (auto m = (*input)->metrics()) text_h = m->height;
    if (!empty) {
      if (auto r = (*input)->caret_rect(caret_to_utf16_index(app.input_text), false)) {
        cx = r->x;
        cy = r->y;
        lh = r->h;
      }
    }
  }
  if (!std::isfinite(cx) || !std::isfinite(cy)) cx = cy = 0;
  const float cb = cy + 19;
  const float s = std::min(std::max(cb - vis, 0.0f), std::max(text_h - vis, 0.0f));
  c.push_clip({48, 21.5f, (468 - lw) - 48, vis});
  if (input) {
    if (app.input_text.select_all && !empty) {
      std::vector<RectF> rects = (*input)->hit_test_range({0, (*input)->text_length()});
      if (rects.size() > kSelectionRects) rects.resize(kSelectionRects);
      for (const RectF& r : rects)
        c.fill_rounded_rect({r.x + 49, r.y + 21.5f - s, r.w + 2, r.h}, 3, 3, kSelection);
    }
    c.draw_text_layout({50, 21.5f - s}, **input, empty ? kDim : kLight);
  }
  c.pop_clip();
  const TextCaret caret{true, cx + 50, cy + 21.5f - s + 1, 1.5f, lh > 0 ? lh - 2 : 17.0f};

  if (!has_conversation(app)) return {std::move(out), caret};

  // The conversation, pinned to its newest line unless scrolled up. It
  // stops above the footer's row: scrolled up, the answer runs on below it.
  // It runs past its clip once its newest line would reach below the
  // footer's row: the gap a block leaves after it is no line, so a panel
  // held at a few lines keeps its first until the newest truly needs room.
  const float top = e + 44 + 20;
  const float over = std::max(parts.hist + parts.ans - parts.tail - (H - kFooterRow - kFooterGap - top), 0.0f);
  const float scroll = std::isfinite(app.chat_scroll) ? std::max(app.chat_scroll, 0.0f) : 0.0f;
  float shift = std::min(scroll, over) - over;
  // Pinned to its newest line, the oldest row in view starts whole at the
  // clip's top edge; the newest then ends less than a row above the foot.
  const bool whole_rows = over > 0 && shift == -over;
  if (whole_rows) shift = -first_whole_row(parts, over);
  // While the answer streams it moves up by whole pixels, so the window can
  // move the lines it already shows instead of drawing them again; at rest
  // it sits exactly where it belongs.
  // Rounded up where its top row starts at the clip's edge: that row loses
  // less than a pixel of the room above its letters, and the row before it
  // shows none of its own.
  if (app.chat_streaming && app.scale > 0)
    shift = (whole_rows ? std::floor(shift * app.scale + 1e-3f) : std::round(shift * app.scale)) / app.scale;
  const float footer_y =
      app.chat_streaming ? H - kFooterRow : std::min(top + shift + parts.hist + parts.ans + kFooterGap, H - kFooterRow);
  const float bottom = std::max(top, std::min(footer_y - kFooterGap, H - 6));
  c.push_clip({0, top, W, bottom - top});
  // The conversation is drawn in its own units, moved into place by the
  // transform alone: a scroll changes where it goes, not what it draws.
  const Matrix around = c.transform();
  c.set_transform(Matrix::translation(0, top + shift) * around);
  float y = 0;
  if (parts.history) c.draw_text_layout({26, y}, *parts.history->layout, kGrey);
  y += parts.hist;
  // An error alone stands in the answer's place in its colour; under an
  // answer that came in part, it is a line of its own.
  const bool error_alone = app.chat_error && parts.error.empty();
  for (auto [blocks, colour] : {std::pair{parts.answer, error_alone ? kErrorText : kLight}, {parts.error, kErrorText}}) {
    for (const LaidOutBlock& block : blocks) {
      // A long answer scrolls far past the clip: blocks well outside it draw
      // nothing anyone sees (and would offer no link), so they are skipped
      // and a refresh costs the blocks in view, not the whole answer.
      const float at = top + shift + y;
      const bool out_of_view = at + block.height < top - kPaintMargin || at > H + kPaintMargin;
      if (!out_of_view) {
        for (LinkHit& link : paint_markdown_block(c, block, y, colour)) {
          link.rect.y += top + shift;
          if (link.rect.y >= top - 4 && link.rect.y + link.rect.h <= bottom + 1)
            out.push_back({link.rect, PanelAction::with_text(K::OpenLink, std::move(link.url))});
        }
      }
      y += block.height + block.gap;
    }
  }
  if (parts.stopped) c.draw_text_layout({kMarkdownColumnLeft, y}, **parts.stopped, kGrey);
  c.set_transform(around);
  c.pop_clip();

  // The footer: Stop while answering, else Copy and New chat.
  const TextStyle footer = text_style(12);
  if (app.chat_streaming) {
    const float w = c.measure_text("Stop", footer);
    draw_text_box(c, "Stop", {W - 26 - w, footer_y, w + 1, 20}, footer, kGrey, TextAlign::Trailing);
    out.push_back({{W - 32 - w, H - 36, w + 12, 28}, PanelAction::of(K::StopAnswer)});
  } else {
    const float fy = footer_y;
    float x = 26;
    for (auto [text, kind] : {std::pair{std::string_view("Copy"), K::CopyAnswer}, {"New chat", K::NewChat}}) {
      const float w = c.measure_text(text, footer);
      draw_text_box(c, text, {x, fy, w + 1, 20}, footer, kGrey);
      out.push_back({{x - 6, fy - 4, w + 12, 28}, PanelAction::of(kind)});
      x += w + 18;
    }
  }
  return {std::move(out), caret};
}

}  // namespace velka
