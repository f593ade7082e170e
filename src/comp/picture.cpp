#include "comp/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/utf.h"
#include "comp/hash.h"

namespace velka {

// What a text layout was made of: an answer that grew at its end can then be
// told from one that changed.
struct TextDraft {
  std::string text;
  uint64_t format = 0;  // style, alignment, box and wrapping
  bool leading = true;
  std::vector<std::pair<uint64_t, uint32_t>> marks;  // later changes, each with where its range begins
};

namespace {

// A layout handed to the painter: the real one (from the presenting
// canvas's typesetter) is shared with the picture, and every change the
// painter makes is folded into the layout's hash.
class KeptLayout final : public TextLayout {
 public:
  KeptLayout(std::shared_ptr<TextLayout> inner, TextDraft draft)
      : inner_(std::move(inner)), draft_(std::make_shared<TextDraft>(std::move(draft))) {
    hash_ = Hasher{}.s(draft_->text).u(draft_->format).h;
  }
  const std::shared_ptr<TextLayout>& inner() const { return inner_; }
  uint64_t hash() const { return hash_; }
  // A copy: the picture keeps what the layout was when drawn.
  std::shared_ptr<const TextDraft> draft() const { return std::make_shared<TextDraft>(*draft_); }

  std::optional<TextMetrics> metrics() const override { return inner_->metrics(); }
  std::optional<TextOverhang> overhang() const override { return inner_->overhang(); }
  std::vector<LineMetrics> line_metrics() const override { return inner_->line_metrics(); }
  uint32_t text_length() const override { return inner_->text_length(); }
  std::vector<RectF> hit_test_range(TextRange r) const override { return inner_->hit_test_range(r); }
  HitTestPoint hit_test_point(Point p) const override { return inner_->hit_test_point(p); }
  std::optional<RectF> caret_rect(uint32_t position, bool trailing) const override {
    return inner_->caret_rect(position, trailing);
  }
  void set_max_width(float w) override {
    mix(1, w);
    inner_->set_max_width(w);
  }
  void set_max_height(float h) override {
    mix(2, h);
    inner_->set_max_height(h);
  }
  bool set_colour(TextRange r, const Rgba& c) override {
    note(Hasher{}.u(3).u(r.start).u(r.length).colour(c).h, r.start);
    return inner_->set_colour(r, c);
  }
  bool set_weight(TextRange r, int w) override { return mix(4, r, static_cast<float>(w)), inner_->set_weight(r, w); }
  bool set_italic(TextRange r, bool on) override { return mix(5, r, on ? 1.f : 0.f), inner_->set_italic(r, on); }
  bool set_family(TextRange r, FontFamily f) override {
    return mix(6, r, static_cast<float>(f)), inner_->set_family(r, f);
  }
  bool set_size(TextRange r, float s) override { return mix(7, r, s), inner_->set_size(r, s); }
  bool set_underline(TextRange r, bool on) override { return mix(8, r, on ? 1.f : 0.f), inner_->set_underline(r, on); }
  bool set_strikethrough(TextRange r, bool on) override {
    return mix(9, r, on ? 1.f : 0.f), inner_->set_strikethrough(r, on);
  }
  bool set_character_spacing(TextRange r, float leading, float trailing, float minimum) override {
    note(Hasher{}.u(10).u(r.start).u(r.length).f(leading).f(trailing).f(minimum).h, r.start);
    return inner_->set_character_spacing(r, leading, trailing, minimum);
  }
  bool set_blank(TextRange r, float width) override { return mix(11, r, width), inner_->set_blank(r, width); }

 private:
  void mix(uint64_t what, float v) { note(Hasher{}.u(what).f(v).h, 0); }
  void mix(uint64_t what, TextRange r, float v = 0) {
    note(Hasher{}.u(what).u(r.start).u(r.length).f(v).h, r.start);
  }
  void note(uint64_t change, uint32_t from) {
    hash_ = Hasher{hash_}.u(change).h;
    draft_->marks.push_back({change, from});
  }
  std::shared_ptr<TextLayout> inner_;
  std::shared_ptr<TextDraft> draft_;
  uint64_t hash_ = 0;
};

}  // namespace

struct Picture::Op {
  enum class Kind : uint8_t {
    Clear,
    Fill,
    Stroke,
    Line,
    Text,
    FillImage,
    DrawImage,
    PushClip,
    PopClip,
    PushLayer,
    PopLayer
  };
  Kind kind = Kind::Clear;
  Matrix transform;
  PrimitiveBlend blend = PrimitiveBlend::SourceOver;
  Geometry shape;
  Point p0, p1;
  Brush brush;
  float width = 0;
  std::optional<StrokeStyle> style;
  std::shared_ptr<TextLayout> layout;
  std::shared_ptr<const TextDraft> draft;  // Text: what the layout was made of
  uint64_t around = 0;                     // the hash of the clips and layers around it
  // The hash without the transform's vertical move and the clips' heights:
  // equal for an operation that only scrolled, or whose clip only grew.
  uint64_t stem = 0;
  uint64_t around_stem = 0;  // the stem of the clips and layers around it
  int32_t clip = -1;  // the index of the clip it lies in when that is the innermost clip or layer
  std::vector<uint8_t> pixels;
  uint32_t image_width = 0, image_height = 0;
  Matrix image_transform;
  RectF rect;
  float opacity = 1;
  LayerParams layer;
};

namespace {

// The farthest corner of an operation's bounds, in its transform's units,
// from a point.
float corner_reach(const RectF& r, const Matrix& m, Point c) {
  float far = 0;
  for (Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}}) {
    const Point q = m.apply(p);
    far = std::max(far, std::hypot(q.x - c.x, q.y - c.y));
  }
  return far;
}

}  // namespace

float Picture::reach(Point centre) const {
  if (reach_ < 0 || centre.x != reach_centre_.x || centre.y != reach_centre_.y) {
    reach_ = measure_reach(centre);
    reach_centre_ = centre;
  }
  return reach_;
}

namespace {

enum class Extent : uint8_t { Drawn, Nothing, Unknown };

// What an operation draws on, in its transform's units: a rectangle, nothing
// (a clip or layer's end), or what cannot be told (a cleared colour, a layer
// pushed, a text without metrics).
Extent op_extent(const Picture::Op& op, RectF& r) {
  using Kind = Picture::Op::Kind;
  switch (op.kind) {
    case Kind::Fill:
    case Kind::Stroke:
    case Kind::FillImage: r = geometry_bounds(op.shape).inflated(op.width / 2); return Extent::Drawn;
    case Kind::Line: {
      const float lx = std::min(op.p0.x, op.p1.x), ly = std::min(op.p0.y, op.p1.y);
      r = RectF{lx, ly, std::fabs(op.p1.x - op.p0.x), std::fabs(op.p1.y - op.p0.y)}.inflated(op.width / 2);
      return Extent::Drawn;
    }
    case Kind::Text: {
      auto m = op.layout ? op.layout->metrics() : std::nullopt;
      if (!m) return Extent::Unknown;
      r = {op.p0.x + std::min(m->left, 0.0f), op.p0.y + std::min(m->top, 0.0f),
           std::max(m->width_including_trailing_whitespace, m->layout_width), std::max(m->height, m->layout_height)};
      return Extent::Drawn;
    }
    case Kind::DrawImage: r = op.rect; return Extent::Drawn;
    case Kind::PushClip:
    case Kind::PopClip:
    case Kind::PopLayer: return Extent::Nothing;
    case Kind::Clear:
    case Kind::PushLayer: return Extent::Unknown;
  }
  return Extent::Unknown;
}

// The rectangle holding `r` once transformed.
RectF mapped(const RectF& r, const Matrix& m) {
  float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
  for (Point p : {Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.x, r.bottom()}, Point{r.right(), r.bottom()}}) {
    const Point q = m.apply(p);
    lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
  }
  return {lx, ly, hx - lx, hy - ly};
}

bool overlaps(const RectF& a, const RectF& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

RectF joined(const RectF& a, const RectF& b) {
  if (!(a.w > 0) || !(a.h > 0)) return b;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

}  // namespace

float Picture::measure_reach(Point centre) const {
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  float far = 0;
  for (const auto& op : ops_) {
    RectF r;
    const Extent e = op_extent(*op, r);
    if (e == Extent::Unknown) return kUnknown;
    if (e == Extent::Drawn) far = std::max(far, corner_reach(r, op->transform, centre));
  }
  return far;
}

namespace {

// Characters that can reorder a line (right-to-left scripts and the
// direction controls): text after them can move what came before.
bool reorders(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Where, in code units, the last word of `text` begins at or after `from`
// (its trailing white space when it ends in some): what follows the text
// can change that word (its shaping, where it wraps) but nothing before it.
// None when the line can be reordered.
std::optional<uint32_t> last_word(std::string_view text, uint32_t from) {
  uint32_t at = 0, word = from;
  bool in_space = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    const bool space = c == ' ' || c == '\t' || c == 0x3000 || c == 0x00A0;
    if (at >= from) {
      if (reorders(c)) return std::nullopt;
      if (space != in_space) word = at;
    }
    in_space = space;
    at += c > 0xFFFF ? 2 : 1;
  }
  // Ending in a word, `word` is where the word begins; in white space,
  // where the white space begins.
  return word;
}

// Where a text that grew at its end draws differently: its last line
// before from where the last word before began (or the whole line when that
// word moved), and the lines below it. Lines before the last wrap the same
// whatever follows them, so they stay as drawn. None when `now` is not
// `before` with more at its end.
struct GrownText {
  RectF line;   // the rest of the last line
  RectF below;  // the lines under it
};
std::optional<GrownText> grown_text(const Picture::Op& before, const Picture::Op& now, float shift = 0) {
  using Kind = Picture::Op::Kind;
  if (before.kind != Kind::Text || now.kind != Kind::Text || !before.draft || !now.draft || !before.layout ||
      !now.layout)
    return std::nullopt;
  const TextDraft &was = *before.draft, &is = *now.draft;
  const auto same = [shift](const Matrix& x, const Matrix& y) {
    return x.m11 == y.m11 && x.m12 == y.m12 && x.m21 == y.m21 && x.m22 == y.m22 && x.dx == y.dx &&
           y.dy - x.dy == shift;
  };
  if (!was.leading || was.format != is.format || !is.text.starts_with(was.text) || before.around_stem != now.around_stem ||
      !same(before.transform, now.transform) || before.p0.x != now.p0.x || before.p0.y != now.p0.y ||
      before.blend != now.blend || Hasher{}.brush(before.brush).h != Hasher{}.brush(now.brush).h || is.marks.size() < was.marks.size() ||
      !std::equal(was.marks.begin(), was.marks.end(), is.marks.begin()))
    return std::nullopt;
  // A text placed in its box by its height (one centred line) moves as it grows.
  const auto m0 = before.layout->metrics(), m1 = now.layout->metrics();
  if (!m0 || !m1 || m0->top != m1->top) return std::nullopt;
  const std::vector<LineMetrics> lines = before.layout->line_metrics();
  float above = 0;  // the lines before the last
  uint32_t last_line = 0;  // where the last line begins, in code units
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    above += lines[i].height;
    last_line += lines[i].length;
  }
  // A change the longer text made to its earlier lines (a link, a bold run
  // closed) redraws the whole text.
  uint32_t first_mark = std::numeric_limits<uint32_t>::max();
  for (size_t i = was.marks.size(); i < is.marks.size(); ++i) {
    if (is.marks[i].second < last_line) return std::nullopt;
    first_mark = std::min(first_mark, is.marks[i].second);
  }
  RectF r0, r1;
  if (op_extent(before, r0) != Extent::Drawn || op_extent(now, r1) != Extent::Drawn) return std::nullopt;
  const float top = r0.y + above;
  const float x0 = std::min(r0.x, r1.x), x1 = std::max(r0.right(), r1.right());
  // The lines end where the text does, whatever the height of its box.
  const float bottom = std::min(std::max(r0.bottom(), r1.bottom()),
                                std::max(before.p0.y + m0->top + m0->height, now.p0.y + m1->top + m1->height) + 1);
  if (!(bottom > top)) return GrownText{};
  // With no line more, the last line reaches down to where the text ends.
  const std::vector<LineMetrics> now_lines = now.layout->line_metrics();
  const float line_bottom =
      lines.empty() || now_lines.size() <= lines.size() ? bottom : std::min(top + lines.back().height, bottom);
  GrownText out{{x0, top, x1 - x0, line_bottom - top}, {x0, line_bottom, x1 - x0, bottom - line_bottom}};
  // What the last line kept before its last word is left as drawn, when
  // that word still begins where it began (it did not wrap), and so is the
  // line past where either text ends on it; each from a little off, since a
  // glyph's ink can reach past where it is placed.
  const std::optional<uint32_t> word = last_word(was.text, last_line);
  const uint32_t length = before.layout->text_length();
  if (!word || !last_word(std::string_view(is.text).substr(was.text.size()), 0) || *word >= length ||
      lines.empty())
    return out;
  const uint32_t from = std::min(*word, first_mark);
  const auto c0 = before.layout->caret_rect(from, false), c1 = now.layout->caret_rect(from, false);
  if (!c0 || !c1 || c0->x != c1->x || c0->y != c1->y) return out;
  // Where the line ends in the longer text: it holds at least what it held.
  if (now_lines.size() < lines.size()) return out;
  const LineMetrics& kept = now_lines[lines.size() - 1];
  // A taller glyph come onto the line (a fallback face's: CJK, an emoji)
  // lowers its baseline, and with it every glyph drawn before.
  if (kept.baseline != lines.back().baseline) return out;
  const uint32_t now_end = last_line + kept.length - kept.newline_length;
  if (now_end <= from) return out;
  const auto e0 = before.layout->caret_rect(length - 1, true), e1 = now.layout->caret_rect(now_end - 1, true);
  if (!e0 || !e1 || e0->y != c0->y || e1->y != c1->y) return out;
  const float reach = lines.back().height / 2;
  const float start = std::max(before.p0.x + c0->x - reach, x0);
  const float end = std::min(before.p0.x + std::max(e0->x, e1->x) + reach, x1);
  out.line = end > start ? RectF{start, top, end - start, line_bottom - top} : RectF{};
  return out;
}

}  // namespace

bool same_down(const Geometry& g, const Matrix& m, const RectF& area) {
  if ((g.kind != Geometry::Kind::Rect && g.kind != Geometry::Kind::RoundedRect) || !m.upright()) return false;
  const RectF r = mapped(g.rect, m);
  const float ry = g.kind == Geometry::Kind::RoundedRect ? std::min(g.ry * m.m22, r.h / 2) : 0;
  return area.y - 1 >= r.y + ry && area.bottom() + 1 <= r.bottom() - ry;
}

namespace {

using Op = Picture::Op;

// A rectangle moved down by `dy`.
RectF shifted(RectF r, float dy) {
  r.y += dy;
  return r;
}

// Whether a plain fill or rim looks the same from row to row over the rows
// of `area` (the picture's units), so moving pixels up or down inside the
// area changes none of its own.
bool op_same_down(const Op& op, const RectF& area) {
  if ((op.kind != Op::Kind::Fill && (op.kind != Op::Kind::Stroke || op.style)) ||
      op.brush.kind != Brush::Kind::Solid || op.blend != PrimitiveBlend::SourceOver)
    return false;
  return same_down(op.shape, op.transform, area);
}

// The rows two clips differ in when only their height changed (the band
// between their bottoms, a pixel either side for antialiasing); both whole
// otherwise.
void clip_change(const Op& was, const Op& now, std::vector<RectF>& out) {
  const RectF a = mapped(was.rect, was.transform), b = mapped(now.rect, now.transform);
  const bool upright = was.transform.m12 == 0 && was.transform.m21 == 0 && now.transform.m12 == 0 &&
                       now.transform.m21 == 0;
  if (upright && a.x == b.x && a.w == b.w && a.y == b.y) {
    const float y0 = std::min(a.bottom(), b.bottom()), y1 = std::max(a.bottom(), b.bottom());
    if (y1 > y0) out.push_back(RectF{a.x, y0, a.w, y1 - y0}.inflated(1));
    return;
  }
  out.push_back(a);
  out.push_back(b);
}

}  // namespace

std::optional<PictureChange> picture_change(const Picture& a, const Picture& b) {
  // The operations both draw, counted by hash.
  std::unordered_map<uint64_t, int> in_b;
  for (uint64_t h : b.op_hashes_) ++in_b[h];
  std::unordered_map<uint64_t, int> common;
  for (uint64_t h : a.op_hashes_)
    if (auto it = in_b.find(h); it != in_b.end() && it->second > common[h]) ++common[h];
  // The operations of `p` not in the other, and the common ones in order.
  auto sweep = [&](const Picture& p, std::vector<uint64_t>& order, std::vector<const Op*>& rest,
                   std::vector<const Op*>& kept) {
    auto left = common;
    for (size_t i = 0; i < p.ops_.size(); ++i) {
      const uint64_t h = p.op_hashes_[i];
      if (auto it = left.find(h); it != left.end() && it->second > 0) {
        --it->second;
        order.push_back(h);
        kept.push_back(p.ops_[i].get());
      } else {
        rest.push_back(p.ops_[i].get());
      }
    }
  };
  std::vector<uint64_t> order_a, order_b;
  std::vector<const Op*> only_a, only_b, kept_a, kept_b;
  sweep(a, order_a, only_a, kept_a);
  sweep(b, order_b, only_b, kept_b);
  if (order_a != order_b) return std::nullopt;

  // Operations that only moved up or down, or whose clip only changed its
  // height, paired in order.
  struct Pair {
    const Op* was;
    const Op* now;
    float shift;
  };
  std::vector<Pair> pairs;
  {
    std::unordered_multimap<uint64_t, size_t> by_stem;
    for (size_t i = 0; i < only_a.size(); ++i) by_stem.emplace(only_a[i]->stem, i);
    for (const Op*& now : only_b) {
      auto [lo, hi] = by_stem.equal_range(now->stem);
      for (auto it = lo; it != hi; ++it) {
        const Op*& was = only_a[it->second];
        if (!was) continue;
        pairs.push_back({was, now, now->transform.dy - was->transform.dy});
        was = now = nullptr;
        break;
      }
    }
  }
  // The lines of a scrolling clip all move by one whole distance; that
  // clip's area can then be moved as pixels.
  std::optional<PictureChange::Move> move;
  int32_t clip_a = -1, clip_b = -1;
  {
    bool one = true;
    float shift = 0;
    for (const Pair& p : pairs) {
      if (p.shift == 0) continue;
      if (move ? p.now->clip != clip_b || p.was->clip != clip_a || p.shift != shift : false) {
        one = false;
        break;
      }
      if (!move) {
        clip_a = p.was->clip, clip_b = p.now->clip, shift = p.shift;
        move = PictureChange::Move{};
      }
    }
    const bool clipped = clip_a >= 0 && clip_b >= 0 && static_cast<size_t>(clip_a) < a.ops_.size() &&
                         static_cast<size_t>(clip_b) < b.ops_.size() &&
                         a.ops_[static_cast<size_t>(clip_a)]->kind == Op::Kind::PushClip &&
                         b.ops_[static_cast<size_t>(clip_b)]->kind == Op::Kind::PushClip &&
                         a.ops_[static_cast<size_t>(clip_a)]->stem == b.ops_[static_cast<size_t>(clip_b)]->stem;
    if (move && (!one || !clipped)) move.reset();
    if (move) {
      const Op& ca = *a.ops_[static_cast<size_t>(clip_a)];
      const Op& cb = *b.ops_[static_cast<size_t>(clip_b)];
      move->area = intersect_rect(mapped(ca.rect, ca.transform), mapped(cb.rect, cb.transform));
      move->dy = shift;
      if (!(move->area.w > 0) || !(move->area.h > std::fabs(shift)) || cb.transform.m12 != 0 ||
          cb.transform.m21 != 0)
        move.reset();
    }
  }
  const float dy = move ? move->dy : 0;
  auto inside = [&](const Op& op) { return move && op.clip == clip_b; };

  PictureChange out;
  // Where an operation draws, in the picture's units, inside its clip (a
  // text box far taller than the lines it shows); false when that cannot
  // be told.
  auto clipped = [](const Picture& p, const Op& op, RectF r) {
    if (op.clip >= 0 && static_cast<size_t>(op.clip) < p.ops_.size()) {
      const Op& clip = *p.ops_[static_cast<size_t>(op.clip)];
      if (clip.kind == Op::Kind::PushClip) r = intersect_rect(r, mapped(clip.rect, clip.transform));
    }
    return r;
  };
  auto extent = [&](const Picture& p, const Op& op, std::optional<RectF>& r) {
    RectF e;
    const Extent k = op_extent(op, e);
    if (k == Extent::Unknown) return false;
    if (k != Extent::Drawn) return true;
    r = clipped(p, op, mapped(e, op.transform));
    if (!(r->w > 0) || !(r->h > 0)) r.reset();
    return true;
  };
  auto both = [&](const RectF& r) {
    out.parts.push_back(r);
    out.moved_parts.push_back(r);
  };
  for (Pair& p : pairs) {
    if (p.now->kind == Op::Kind::PushClip) {
      clip_change(*p.was, *p.now, out.parts);
      clip_change(*p.was, *p.now, out.moved_parts);
    }
    if (p.now->kind == Op::Kind::PushLayer) return std::nullopt;
    std::optional<RectF> r0, r1;
    if (!extent(a, *p.was, r0) || !extent(b, *p.now, r1)) return std::nullopt;
    if (p.shift != 0) {
      if (r0) out.parts.push_back(*r0);
      if (r1) out.parts.push_back(*r1);
    }
    // Not moved with the clip's pixels while they move: drawn again where
    // it was taken to and where it is.
    if (move && (p.shift != dy || !inside(*p.now))) {
      if (r0) out.moved_parts.push_back(shifted(*r0, dy)), out.moved_parts.push_back(*r0);
      if (r1) out.moved_parts.push_back(*r1);
    }
  }
  // A text that grew (a streamed answer's paragraph) damages its new lines,
  // also while its clip scrolls.
  for (const Op*& now : only_b) {
    if (!now) continue;
    for (const Op*& before : only_a) {
      if (!before) continue;
      if (auto grown = grown_text(*before, *now)) {
        for (const RectF& r : {grown->line, grown->below})
          if (r.w > 0 && r.h > 0) both(clipped(b, *now, mapped(r, now->transform)));
        before = now = nullptr;
        break;
      }
      if (move && inside(*now)) {
        if (auto grown = grown_text(*before, *now, dy)) {
          for (const RectF& r : {grown->line, grown->below})
            if (r.w > 0 && r.h > 0) out.moved_parts.push_back(clipped(b, *now, mapped(r, now->transform)));
          RectF e0, e1;
          (void)op_extent(*before, e0), (void)op_extent(*now, e1);
          out.parts.push_back(clipped(a, *before, mapped(e0, before->transform)));
          out.parts.push_back(clipped(b, *now, mapped(e1, now->transform)));
          before = now = nullptr;
          break;
        }
      }
    }
  }
  for (const auto* rest : {&only_a, &only_b}) {
    for (const Op* op : *rest) {
      if (!op) continue;
      std::optional<RectF> r;
      if (!extent(rest == &only_a ? a : b, *op, r)) return std::nullopt;
      if (!r) continue;
      out.parts.push_back(*r);
      out.moved_parts.push_back(*r);
      if (move && rest == &only_a) out.moved_parts.push_back(shifted(*r, dy));
    }
  }
  if (move) {
    // What stayed where it was but lies where pixels move is drawn again,
    // unless it looks the same from row to row there.
    for (const Op* op : kept_b) {
      std::optional<RectF> r;
      if (!extent(b, *op, r)) return std::nullopt;
      if (!r || !overlaps(*r, move->area) || op_same_down(*op, move->area)) continue;
      out.moved_parts.push_back(*r);
      out.moved_parts.push_back(shifted(*r, dy));
    }
    // The rows the move uncovers.
    const RectF& m = move->area;
    out.moved_parts.push_back(dy < 0 ? RectF{m.x, m.bottom() + dy, m.w, -dy} : RectF{m.x, m.y, m.w, dy});
    out.move = move;
  }
  return out;
}

std::optional<std::vector<RectF>> picture_difference_parts(const Picture& a, const Picture& b) {
  auto change = picture_change(a, b);
  if (!change) return std::nullopt;
  return std::move(change->parts);
}

std::optional<RectF> picture_difference(const Picture& a, const Picture& b) {
  auto parts = picture_difference_parts(a, b);
  if (!parts) return std::nullopt;
  RectF changed{};
  for (const RectF& r : *parts) changed = joined(changed, r);
  return changed;
}

void fill_shape(Canvas& c, const Geometry& g, const Brush& brush) {
  switch (g.kind) {
    case Geometry::Kind::Rect: c.fill_rect(g.rect, brush); break;
    case Geometry::Kind::RoundedRect: c.fill_rounded_rect(g.rect, g.rx, g.ry, brush); break;
    case Geometry::Kind::Ellipse: c.fill_ellipse({g.rect.x + g.rect.w / 2, g.rect.y + g.rect.h / 2}, g.rx, g.ry, brush); break;
    default: c.fill_geometry(g, brush); break;
  }
}

void stroke_shape(Canvas& c, const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  switch (g.kind) {
    case Geometry::Kind::Rect: c.draw_rect(g.rect, brush, width, style); break;
    case Geometry::Kind::RoundedRect: c.draw_rounded_rect(g.rect, g.rx, g.ry, brush, width, style); break;
    case Geometry::Kind::Ellipse:
      c.draw_ellipse({g.rect.x + g.rect.w / 2, g.rect.y + g.rect.h / 2}, g.rx, g.ry, brush, width, style);
      break;
    default: c.draw_geometry(g, brush, width, style); break;
  }
}

void Picture::replay(Canvas& c, const Matrix& base, const RectF* within) const {
  const Matrix saved = c.transform();
  const PrimitiveBlend saved_blend = c.primitive_blend();
  for (const auto& op : ops_) {
    if (within) {
      RectF r;
      // Antialiasing reaches a pixel past the bounds.
      if (op_extent(*op, r) == Extent::Drawn && !overlaps(mapped(r, op->transform * base).inflated(2), *within))
        continue;
    }
    c.set_transform(op->transform * base);
    c.set_primitive_blend(op->blend);
    const StrokeStyle* style = op->style ? &*op->style : nullptr;
    const Geometry& g = op->shape;
    switch (op->kind) {
      case Op::Kind::Clear: c.clear(op->brush.colour); break;
      case Op::Kind::Fill: fill_shape(c, g, op->brush); break;
      case Op::Kind::Stroke: stroke_shape(c, g, op->brush, op->width, style); break;
      case Op::Kind::Line: c.draw_line(op->p0, op->p1, op->brush, op->width, style); break;
      case Op::Kind::Text: c.draw_text_layout(op->p0, *op->layout, op->brush.colour); break;
      case Op::Kind::FillImage:
        c.fill_geometry_with_image(g, ImageRef{op->pixels, op->image_width, op->image_height}, op->image_transform);
        break;
      case Op::Kind::DrawImage:
        c.draw_image(ImageRef{op->pixels, op->image_width, op->image_height}, op->rect, op->opacity);
        break;
      case Op::Kind::PushClip: c.push_clip(op->rect); break;
      case Op::Kind::PopClip: c.pop_clip(); break;
      case Op::Kind::PushLayer: c.push_layer(op->layer); break;
      case Op::Kind::PopLayer: c.pop_layer(); break;
    }
  }
  c.set_primitive_blend(saved_blend);
  c.set_transform(saved);
}

namespace {

std::shared_ptr<Picture::Op> shape_op(Picture::Op::Kind kind, Geometry g, const Brush& brush, float width = 0,
                                      const StrokeStyle* style = nullptr) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = kind;
  op->shape = std::move(g);
  op->brush = brush;
  op->width = width;
  if (style) op->style = *style;
  return op;
}

}  // namespace

PictureRecorder::PictureRecorder(Typesetter& text) : text_(text), picture_(std::make_shared<Picture>()) {}

PictureRecorder::~PictureRecorder() = default;

std::shared_ptr<const Picture> PictureRecorder::finish() {
  // A painter that left clips or layers open gets them closed here, so a
  // replay never unbalances the presenting canvas.
  while (!open_.empty()) {
    if (open_.back()) pop_layer();
    else pop_clip();
  }
  std::shared_ptr<const Picture> done = std::move(picture_);
  picture_ = std::make_shared<Picture>();
  return done;
}

void PictureRecorder::add(std::shared_ptr<Picture::Op> op) {
  op->transform = transform_;
  op->blend = blend_;
  if (blend_ != PrimitiveBlend::SourceOver) picture_->blends_over_ = false;
  // The operation's own hash starts from those of the clips and layers
  // around it: a change of a clip changes what it holds.
  op->around = around_.empty() ? Hasher{}.h : around_.back();
  op->clip = open_.empty() || open_.back() ? -1 : clips_.back();
  auto hash = [&](uint64_t start, const Matrix& m, const RectF& rect) {
    Hasher h{start};
    h.u(static_cast<uint64_t>(op->kind)).matrix(m).u(static_cast<uint64_t>(op->blend));
    h.geometry(op->shape).point(op->p0).point(op->p1).brush(op->brush).f(op->width);
    if (op->style) h.stroke(*op->style);
    h.u(op->image_width).u(op->image_height).matrix(op->image_transform).rect(rect).f(op->opacity);
    if (!op->pixels.empty()) h.bytes(op->pixels.data(), op->pixels.size());
    h.rect(op->layer.content_bounds).f(op->layer.opacity);
    if (op->layer.mask) h.geometry(*op->layer.mask);
    return h.h;
  };
  const Hasher h{hash(op->around, op->transform, op->rect)};
  // A layer's stem keeps its whole transform: what it holds does not move as one.
  Matrix still = op->transform;
  if (op->kind != Picture::Op::Kind::PushLayer) still.dy = 0;
  RectF rect = op->rect;
  if (op->kind == Picture::Op::Kind::PushClip) rect.h = 0;
  op->around_stem = around_stems_.empty() ? Hasher{}.h : around_stems_.back();
  op->stem = hash(op->around_stem, still, rect);
  picture_->hash_ = Hasher{picture_->hash_}.u(h.h).h;
  picture_->op_hashes_.push_back(h.h);
  picture_->ops_.push_back(std::move(op));
}

Checked<TextLayoutPtr, TextError> PictureRecorder::make_text_layout(std::string_view text, TextStyle style,
                                                                          TextAlign align, float width, float height,
                                                                          bool wrap) {
  auto inner = text_.make_text_layout(text, style, align, width, height, wrap);
  if (!inner) return std::unexpected(inner.error());
  TextDraft draft;
  draft.text.assign(text);
  draft.format = Hasher{}.bytes(&style, sizeof style).u(static_cast<uint64_t>(align)).f(width).f(height).u(wrap).h;
  draft.leading = align == TextAlign::Leading;
  return std::make_unique<KeptLayout>(std::shared_ptr<TextLayout>(std::move(*inner)), std::move(draft));
}

void PictureRecorder::clear(const Rgba& colour) {
  // Clearing a surface replaces what was drawn on it; drawn again over the
  // window it must blend, not wipe what lies under the layer. So the ops so
  // far go, and a fill of the whole surface (the replay clips it) stands for
  // the colour.
  picture_->ops_.clear();
  picture_->op_hashes_.clear();
  std::fill(clips_.begin(), clips_.end(), -1);  // the clips' operations went with the rest
  picture_->hash_ = 0;
  if (!(colour.a > 0)) return;
  const Matrix saved = transform_;
  transform_ = Matrix::identity();
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rectangle({-1e6f, -1e6f, 2e6f, 2e6f}), Brush(colour)));
  transform_ = saved;
}


void PictureRecorder::fill_rect(const RectF& r, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rectangle(r), brush));
}
void PictureRecorder::fill_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::rounded_rect(r, rx, ry), brush));
}
void PictureRecorder::fill_ellipse(Point centre, float rx, float ry, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, Geometry::ellipse(centre, rx, ry), brush));
}
void PictureRecorder::fill_geometry(const Geometry& g, const Brush& brush) {
  add(shape_op(Picture::Op::Kind::Fill, g, brush));
}
void PictureRecorder::draw_line(Point a, Point b, const Brush& brush, float width, const StrokeStyle* style) {
  auto op = shape_op(Picture::Op::Kind::Line, Geometry{}, brush, width, style);
  op->p0 = a;
  op->p1 = b;
  add(std::move(op));
}
void PictureRecorder::draw_rect(const RectF& r, const Brush& brush, float width, const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::rectangle(r), brush, width, style));
}
void PictureRecorder::draw_rounded_rect(const RectF& r, float rx, float ry, const Brush& brush, float width,
                                        const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::rounded_rect(r, rx, ry), brush, width, style));
}
void PictureRecorder::draw_ellipse(Point centre, float rx, float ry, const Brush& brush, float width,
                                   const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, Geometry::ellipse(centre, rx, ry), brush, width, style));
}
void PictureRecorder::draw_geometry(const Geometry& g, const Brush& brush, float width, const StrokeStyle* style) {
  add(shape_op(Picture::Op::Kind::Stroke, g, brush, width, style));
}

void PictureRecorder::draw_text_layout(Point origin, const TextLayout& layout, const Rgba& colour) {
  const auto* kept = dynamic_cast<const KeptLayout*>(&layout);
  if (!kept) return;  // a layout this recorder did not make cannot be kept
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::Text;
  op->layout = kept->inner();
  op->layout->drawn_key = kept->hash();
  op->draft = kept->draft();
  op->p0 = origin;
  op->brush = Brush(colour);
  op->image_width = static_cast<uint32_t>(kept->hash());
  op->image_height = static_cast<uint32_t>(kept->hash() >> 32);
  add(std::move(op));
}

void PictureRecorder::fill_geometry_with_image(const Geometry& g, const ImageRef& image,
                                               const Matrix& image_transform) {
  auto op = shape_op(Picture::Op::Kind::FillImage, g, Brush{});
  op->pixels.assign(image.bgra.begin(), image.bgra.end());
  op->image_width = image.width;
  op->image_height = image.height;
  op->image_transform = image_transform;
  add(std::move(op));
}

void PictureRecorder::draw_image(const ImageRef& image, const RectF& dest, float opacity) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::DrawImage;
  op->pixels.assign(image.bgra.begin(), image.bgra.end());
  op->image_width = image.width;
  op->image_height = image.height;
  op->rect = dest;
  op->opacity = opacity;
  add(std::move(op));
}

void PictureRecorder::push_clip(const RectF& r) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PushClip;
  op->rect = r;
  add(std::move(op));
  open_.push_back(false);
  around_.push_back(picture_->op_hashes_.back());
  around_stems_.push_back(picture_->ops_.back()->stem);
  clips_.push_back(static_cast<int32_t>(picture_->ops_.size() - 1));
}

void PictureRecorder::pop_clip() {
  // A pop without its push would unbalance the presenting canvas.
  if (open_.empty() || open_.back()) return;
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PopClip;
  add(std::move(op));
  open_.pop_back();
  around_.pop_back();
  around_stems_.pop_back();
  clips_.pop_back();
}

void PictureRecorder::push_layer(const LayerParams& params) {
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PushLayer;
  op->layer = params;
  add(std::move(op));
  open_.push_back(true);
  around_.push_back(picture_->op_hashes_.back());
  around_stems_.push_back(picture_->ops_.back()->stem);
  clips_.push_back(-1);
}

void PictureRecorder::pop_layer() {
  if (open_.empty() || !open_.back()) return;
  auto op = std::make_shared<Picture::Op>();
  op->kind = Picture::Op::Kind::PopLayer;
  add(std::move(op));
  open_.pop_back();
  around_.pop_back();
  around_stems_.pop_back();
  clips_.pop_back();
}

}  // namespace velka
