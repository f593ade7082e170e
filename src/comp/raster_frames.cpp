#include "comp/raster_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "comp/hash.h"
#include "comp/picture.h"
#include "comp/raster_cards.h"
#include "comp/raster_pixels.h"
#include "comp/raster_store.h"
#include "comp/raster_trim.h"
#include "comp/scene_frame.h"

namespace velka {

using namespace raster;

namespace {

uint64_t mask_content(const Geometry& clip) {
  Hasher h;
  h.u(0x3a5c).geometry(clip);
  return h.h;
}

}  // namespace

DisplayItem mask_item(const DisplayItem& group) {
  DisplayItem mask;
  mask.kind = DisplayItem::Kind::Fill;
  mask.transform = group.transform;
  mask.geometry = group.geometry;
  // A clip that moves by its geometry's offset keeps its mask.
  move_to_origin(mask.geometry, mask.transform);
  mask.brush = Brush(Rgba{1, 1, 1, 1});
  mask.local_bounds = geometry_bounds(mask.geometry);
  mask.bounds = group.bounds;
  mask.content = mask_content(mask.geometry);
  Hasher h;
  h.u(mask.content).matrix(mask.transform);
  mask.hash = h.h;
  return mask;
}

RasterFrames::Plan RasterFrames::plan(Compositor& clock, const DisplayList& list, const RectF& damage) const {
  Plan p;
  const std::optional<double> due = clock.frame_due();
  p.at_rest = !due && !(damage.w > 0 && damage.h > 0);
  const std::optional<double> next_motion_in = due ? std::optional<double>(*due - clock.now()) : std::nullopt;
  bool step_rest = false;
  RectF area = damage;
  if (p.at_rest) area = union_rect(area, composed_);
  else if (!sampled_.empty() || !waiting_.empty())
    for (const DisplayItem& item : list.items) {
      if (item.kind == DisplayItem::Kind::EndGroup || (item.kind == DisplayItem::Kind::BeginGroup && !item.clipped) ||
          item.held)
        continue;
      const uint64_t hash = item.kind == DisplayItem::Kind::BeginGroup ? mask_item(item).hash : item.hash;
      if (auto s = sampled_.find(hash); s != sampled_.end()) area = union_rect(area, s->second);
      // What waits is drawn exactly once the last frame moved nothing or
      // grew no card (what moves beside it, a dial turning for ever, does
      // not hold it back), or after it waited long enough for motion that
      // does not end.
      if (auto w = waiting_.find(hash); w != waiting_.end()) {
        const uint64_t waited = frame_ - w->second.since;
        if (w->second.in_part) step_rest |= Rules::rests_but_for_a_step(moved_, next_motion_in);
        if (w->second.in_part ? waited >= Rules::kWaitFrames : Rules::drawn_exactly(moved_, grew_, waited))
          area = union_rect(area, w->second.bounds);
      }
    }
  // What was sampled is drawn exactly, through the canvas, as at rest.
  if (step_rest) {
    p.at_rest = true;
    area = union_rect(area, composed_);
    for (const auto& [hash, w] : waiting_) area = union_rect(area, w.bounds);
    for (const auto& [hash, bounds] : sampled_) area = union_rect(area, bounds);
  }
  if (!(area.w > 0) || !(area.h > 0)) return p;
  const IRect r = whole(area);
  p.area = intersect_rect({static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1 - r.x0),
                           static_cast<float>(r.y1 - r.y0)},
                          {0, 0, list.width, list.height});
  return p;
}

// How one item of a frame is drawn, and what the frame notes of it.
struct RasterFrames::Choice {
  enum class Via {
    Outside,     // not in what the frame puts together
    Device,      // exactly, through the device: the frame goes to the canvas
    Blit,        // its kept pixels as they are, at the exact placement's shift
    Sample,      // sampled from a kept raster within its reach
    Card,        // stretched from a card raster of its family
    CardAtRest,  // a card at rest: each pixel a texel of a card raster at its own fractions
    Trim,        // its whole stroke's raster through the trim's mask
    Waits,       // sampled as it was last: deferred to the frame at rest
    Entering,    // a look new to the frame: chosen again once every item is
    Stopped,     // a large item at rest after it was sampled: the same
  };
  Via via = Via::Outside;
  uint64_t key = 0;  // the kept raster; 0: the nearest of its content, found once the new ones are in
  Placement exact;
  bool blit = false;     // exact: `key` lies at the exact placement's shift
  uint32_t alpha = 255;  // a fade sampled from a raster at full opacity
  std::optional<Card> card;                   // Card, CardAtRest: the card drawn
  CardPhase phase;                            // CardAtRest: where the raster's edges lie in their pixels
  float reach = Rules::kScaleReach;           // how far off its scale a kept raster may be
  const DisplayTrim* trim = nullptr;          // Trim (or Device for one): its trim
  uint64_t whole_stroke = 0;                  // a trimmed stroke's: its whole stroke's exact raster
  Placement piece;                            // the exact raster made at rest: whole, or
  Part part;                                  // the part the frame draws of a large one
  bool grows = false;                         // a card changing its size
  bool large_rest = false;                    // a large item at rest, made exact
};

// One item as a frame draws it: a clipped group's mask stands for it.
struct RasterFrames::Drawn {
  size_t i = 0;
  const DisplayItem& item;
  const DisplayItem& drawn;
  bool mask = false;
  float fade = 1;    // its own
  float around = 1;  // its groups'
  std::optional<Card> card;
};

namespace {

// The new rasters a frame asks for, within the budget.
struct Batch {
  std::vector<RasterJob> jobs;
  std::vector<uint64_t> keys, contents;
  std::vector<RasterFrames::Part> parts;
  std::vector<Point> corners;
  std::vector<float> margins;
  uint64_t pixels = 0;
  bool over = false;  // the frame asked for more than it may make

  // Asks for a raster of `of_item` placed by `p`, kept as showing `content`
  // at full opacity (0: none); false when it cannot be made this frame.
  bool add(const RasterFrames::Placement& p, const DisplayItem& of_item, uint64_t content,
           const RasterFrames::Part& of = {}, Point corner = {-1, -1}, float margin = 0) {
    const uint64_t n = uint64_t{p.width} * p.height;
    if (n == 0 || n > RasterFrames::kLargestRaster || !std::isfinite(p.to_raster.dx) || !std::isfinite(p.to_raster.dy))
      return false;
    if (std::find(keys.begin(), keys.end(), p.key) != keys.end()) return true;
    if (!RasterFrames::Rules::within_budget(jobs.size(), pixels, n)) {
      over = true;
      return false;
    }
    // Drawn in its own axes: the item's units straight to the raster's pixels.
    DisplayItem job = of_item;
    job.transform = p.to_raster;
    job.bounds = {0, 0, static_cast<float>(p.width), static_cast<float>(p.height)};
    jobs.push_back({std::move(job), p.width, p.height});
    keys.push_back(p.key);
    contents.push_back(content);
    parts.push_back(of);
    corners.push_back(corner);
    margins.push_back(margin);
    pixels += n;
    return true;
  }
};

// Draws items [begin, end) of `list` over `target` inside `clip`, each as
// its choice says, from the raster `find(i)` gives (null: not drawn).
template <class Find>
void compose(const DisplayList& list, std::span<const RasterFrames::Choice> choices,
             const std::unordered_map<size_t, DisplayItem>& masks, Find& find, size_t begin, size_t end,
             const Target& target, const IRect& clip) {
  for (size_t i = begin; i < end; ++i) {
    const DisplayItem& item = list.items[i];
    if (item.kind == DisplayItem::Kind::EndGroup) continue;
    const IRect r = meet(whole(item.bounds), clip);
    if (item.kind == DisplayItem::Kind::BeginGroup) {
      const size_t group_end = std::min<size_t>(item.group_end, end);
      if (r.empty()) {
        i = group_end;
        continue;
      }
      const auto gw = static_cast<size_t>(r.x1 - r.x0), gh = static_cast<size_t>(r.y1 - r.y0);
      std::vector<uint32_t> layer(gw * gh, 0);
      const Target inside{layer.data(), gw, r.x0, r.y0};
      compose(list, choices, masks, find, i + 1, group_end, inside, r);
      if (item.clipped) {
        // Each pixel keeps what the mask covers of it.
        std::vector<uint8_t> cover(gw * gh, 0);
        const auto* k = find(i);
        if (!k) {
          i = group_end;
          continue;
        }
        const RasterFrames::Choice& c = choices[i];
        auto covers = [&](int32_t x, int32_t y, uint32_t s) {
          cover[static_cast<size_t>(y - r.y0) * gw + static_cast<size_t>(x - r.x0)] = static_cast<uint8_t>(s >> 24);
        };
        if (c.card) sample_card(k->block, k->corners, k->margin, c.phase, *c.card, r, covers);
        else sample_over(k->block, k->spans, k->to_raster, c.blit, c.exact.shift_x, c.exact.shift_y,
                         masks.at(i).transform, r, covers);
        // Most of a panel's mask covers its pixels wholly or not at all.
        for (size_t n = 0; n < layer.size(); ++n)
          if (cover[n] != 255) layer[n] = cover[n] ? times(layer[n], cover[n]) : 0;
      }
      const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(item.opacity, 0.0f, 1.0f) * 255));
      for (int32_t y = r.y0; y < r.y1; ++y) {
        const uint32_t* from = layer.data() + static_cast<size_t>(y - r.y0) * gw;
        uint32_t* to = &target.at(r.x0, y);
        for (size_t x = 0; x < gw; ++x) {
          uint32_t s = from[x];
          if (!s) continue;
          if (alpha < 255) s = times(s, alpha);
          if (s) to[x] = over(to[x], s);
        }
      }
      i = group_end;
      continue;
    }
    if (r.empty()) continue;
    const auto* k = find(i);
    if (!k) continue;
    const RasterFrames::Choice& c = choices[i];
    if (c.card) {
      sample_card(k->block, k->corners, k->margin, c.phase, *c.card, r, [&](int32_t x, int32_t y, uint32_t s) {
        if (c.alpha < 255) s = times(s, c.alpha);
        if (s) target.at(x, y) = over(target.at(x, y), s);
      });
      continue;
    }
    const std::optional<TrimMask> trim =
        c.trim ? std::optional<TrimMask>(std::in_place, *c.trim, item.transform) : std::nullopt;
    const Matrix& drawn_as = c.trim ? c.trim->transform : item.transform;
    const uint32_t alpha = c.blit ? 255 : c.alpha;
    if (alpha > 0)
      sample_over(k->block, k->spans, k->to_raster, c.blit, c.exact.shift_x, c.exact.shift_y, drawn_as, r,
                  [&](int32_t x, int32_t y, uint32_t s) {
                    if (trim) {
                      const uint32_t kept = trim->at(x, y);
                      if (kept < 255) s = kept ? times(s, kept) : 0;
                    }
                    if (alpha < 255) s = times(s, alpha);
                    if (s) target.at(x, y) = over(target.at(x, y), s);
                  });
  }
}

}  // namespace

struct RasterFrames::Frame {
  explicit Frame(const DisplayList& l) : list(l), choices(l.items.size()) {}
  const DisplayList& list;
  IRect region, drawn_here;  // the frame's area; what it puts together of it
  std::vector<IRect> pieces;      // the changed parts it puts together
  std::vector<IRect> for_canvas;  // what it leaves to the canvas (`left`)
  std::vector<Choice> choices;    // by item
  std::unordered_map<size_t, DisplayItem> masks;  // of clipped groups, few
  std::unordered_map<uint64_t, RectF> sampled;    // the next sampled_
  std::unordered_map<uint64_t, Waiting> waiting;  // the next waiting_
  std::vector<Drawn> entering, stopped;           // chosen again once every item is
  Batch batch;
  bool drawable = false;
  bool moving = false;      // something in the area is sampled: it moves, turns, fades or grows
  bool grows = false;       // a card grows
  bool large_rest = false;  // a large item at rest is made exact
};

void RasterFrames::leave_to_canvas(Frame& f) const {
  // A large item with a new look, part of which is kept under that look
  // (carried over by `repainted`): its kept part is put together, and
  // what the frame draws of it outside that part goes to the canvas, which
  // draws a small repainted area for less than it would draw all of them.
  std::vector<IRect> kept_pieces = f.pieces;
  for (const DisplayItem& item : f.list.items) {
    if (item.kind == DisplayItem::Kind::BeginGroup || item.kind == DisplayItem::Kind::EndGroup) continue;
    if (had(last_, item.hash) || had(seen_, item.content)) continue;
    // One painted again frame after frame gets its exact pixels instead
    // (choose_entering), which the repaints after carry.
    if (std::find(repainted_again_.begin(), repainted_again_.end(), item.place) != repainted_again_.end()) continue;
    const Placement e =
        exact(look_of(item.content, std::clamp(item.fade, 0.0f, 1.0f)), item.transform, item.local_bounds, item.spread);
    if (uint64_t{e.width} * e.height <= kWholeRaster || kept_.contains(e.key)) continue;
    auto found = parts_.find(e.key);
    if (found == parts_.end()) continue;
    const IRect b = whole(item.bounds);
    // The kept part that holds the most of what the frame draws of it.
    IRect best{};
    int64_t most = 0;
    for (uint64_t key : found->second) {
      const Part& p = kept_.at(key).part;
      const IRect k{e.shift_x + p.x0, e.shift_y + p.y0, e.shift_x + p.x1, e.shift_y + p.y1};
      int64_t n = 0;
      for (const IRect& piece : kept_pieces) n += area_of(meet(meet(piece, b), k));
      if (n > most) {
        most = n;
        best = k;
      }
    }
    if (most == 0) continue;
    std::vector<IRect> next;
    for (const IRect& piece : kept_pieces) {
      if (meet(piece, b).empty()) {
        next.push_back(piece);
        continue;
      }
      if (const IRect in = meet(piece, best); !in.empty()) next.push_back(in);
      cut_out(piece, best, f.for_canvas);
    }
    kept_pieces = std::move(next);
  }
  if (kept_pieces.empty()) f.for_canvas.clear();  // the canvas draws it all, as before
  if (!f.for_canvas.empty()) {
    f.pieces = std::move(kept_pieces);
    f.drawn_here = {};
    for (const IRect& p : f.pieces) f.drawn_here = hull(f.drawn_here, p);
  }
}

RasterFrames::Choice RasterFrames::choose(Frame& f, const Drawn& d) {
  using Via = Choice::Via;
  const DisplayItem& drawn = d.drawn;
  const uint64_t content = drawn.content, hash = drawn.hash;
  Choice c;
  c.exact = exact(look_of(content, d.fade), drawn.transform, drawn.local_bounds, drawn.spread);
  auto blit = [&c](uint64_t key) {
    c.via = Via::Blit;
    c.key = key;
    c.blit = true;
    return c;
  };
  // Moved by whole pixels, or not at all: its exact pixels as they are.
  if (kept_.contains(c.exact.key)) return blit(c.exact.key);
  // A large item's exact pixels are kept in the parts frames draw.
  c.piece = c.exact;
  if (uint64_t{c.exact.width} * c.exact.height > kWholeRaster) {
    c.piece = part_of(c.exact, meet(whole(d.item.bounds), f.drawn_here), c.part);
    const bool all =
        c.part.x0 == 0 && c.part.y0 == 0 && c.piece.width == c.exact.width && c.piece.height == c.exact.height;
    const uint64_t held = all ? 0 : part_holding(c.part);
    // Once a frame needs more of it than its kept part holds (a region
    // that wanders), it is made whole, as a smaller one is.
    if (all || c.piece.width == 0 || c.piece.height == 0 || (!held && parts_.contains(c.exact.key))) {
      c.piece = c.exact;
      c.part = {};
    } else if (held) {
      const Part& p = kept_.at(held).part;
      c.exact.shift_x += p.x0;
      c.exact.shift_y += p.y0;
      return blit(held);
    }
  }
  // At rest, exactly as the canvas draws it; but a large item that has
  // just stopped may wait (choose_stopped), and a card that was stretched
  // from its corners the frame before is drawn from a small raster of them
  // where it stands.
  const bool resting = had(last_, hash) && !d.item.held;
  const bool large = uint64_t{c.piece.width} * c.piece.height > kWholeRaster;
  if (resting && large && (sampled_.contains(hash) || waiting_.contains(hash))) {
    c.via = Via::Stopped;
    return c;
  }
  if (resting && card_where_it_rests(f, d, had(cards_, hash), c)) return c;
  c.large_rest = resting && large;
  const bool full = d.fade == 1;
  if (resting && f.batch.add(c.piece, full ? unfaded(drawn) : drawn, full && !c.part.whole ? content : 0, c.part)) {
    c.exact.shift_x = c.piece.shift_x;
    c.exact.shift_y = c.piece.shift_y;
    return blit(c.piece.key);
  }
  c.alpha = static_cast<uint32_t>(std::lround(d.fade * 255));
  // A stroke drawn on (a chord growing from its start) is new geometry
  // every frame: its pixels come from one raster of the whole stroke,
  // cut to what the trim keeps. Exact while it stays where the frame
  // before had it, so the raster is the one its whole stroke blits at
  // rest; sampled while it moves.
  if (d.item.trim && !d.mask) {
    const DisplayTrim& t = *d.item.trim;
    const DisplayItem stroke = whole_stroke(drawn);
    c.via = Via::Trim;
    c.trim = &t;
    const Placement at = exact(look_of(t.content, d.fade), t.transform, t.local_bounds, t.spread);
    c.whole_stroke = at.key;
    if (kept_.contains(at.key) ||
        (had(trims_, at.key) && f.batch.add(at, full ? unfaded(stroke) : stroke, full ? t.content : 0))) {
      c.key = at.key;
      c.exact = at;
      c.blit = true;
      return c;
    }
    if (nearest(t.content, t.transform) || halve_toward(t.content, t.transform)) return c;
    const Placement own = ahead_of(t.content, t.transform, t.local_bounds, t.spread);
    if (f.batch.add(own, unfaded(stroke), t.content)) c.key = own.key;
    else c.via = Via::Device;
    return c;
  }
  bool near = nearest(content, drawn.transform) || halve_toward(content, drawn.transform);
  if (!near && Rules::faint(d.fade * d.around)) {
    c.reach = Rules::kFaintReach;
    near = nearest(content, drawn.transform, c.reach);
  }
  if (near) {
    c.via = Via::Sample;  // its raster is found once the new ones are in
    return c;
  }
  // A card that changes its size (a pill as it grows) is stretched from a
  // small one with its corners, made once its family was seen before.
  const std::optional<Card>& card = d.card;
  if (card && !resting && !had(seen_, content)) {
    c.grows = true;
    if (const auto* k = nearest_card(card->family, card->radii)) {
      c.via = Via::Card;
      c.key = k->first;
      c.card = card;
      return c;
    }
    if (had(seen_, card->family)) {
      const Point radii{snap(card->radii.x, 16), snap(card->radii.y, 16)};
      const CardJob job = card_job(drawn, *card, radii, {});
      if (f.batch.add(job.at, job.item, card->family, {}, radii, card->margin)) {
        c.via = Via::Card;
        c.key = job.at.key;
        c.card = card;
        return c;
      }
    }
  }
  if (!had(seen_, content)) {
    c.via = Via::Entering;
    return c;
  }
  // A new raster, a reach ahead of an item that grows past its size.
  const Placement own = ahead_of(content, drawn.transform, drawn.local_bounds, drawn.spread);
  if (!f.batch.add(own, unfaded(drawn), content)) {
    c.via = Via::Device;
    return c;
  }
  c.via = Via::Sample;
  c.key = own.key;
  return c;
}

bool RasterFrames::exact_piece(Frame& f, const DisplayItem& drawn, float fade, Choice& c) {
  const bool full = fade == 1;
  if (!f.batch.add(c.piece, full ? unfaded(drawn) : drawn, full && !c.part.whole ? drawn.content : 0, c.part))
    return false;
  c.via = Choice::Via::Blit;
  c.key = c.piece.key;
  c.exact.shift_x = c.piece.shift_x;
  c.exact.shift_y = c.piece.shift_y;
  c.blit = true;
  return true;
}

bool RasterFrames::card_where_it_rests(Frame& f, const Drawn& d, bool stretched_before, Choice& c) {
  // A pill whose spring was given a new size holds still for a frame or
  // two; a raster of all of it would be hundreds of thousands of pixels
  // the device draws for those frames alone. A card raster drawn with its
  // edges at the card's own fractions of a pixel gives every pixel of it
  // as a texel copied: the corners as they are, the lines between them
  // repeated.
  if (!d.card) return false;
  const Card& card = *d.card;
  const Point radii{snap(card.radii.x, 16), snap(card.radii.y, 16)};
  if (!Rules::rests_as_card(stretched_before, d.fade, {radii.x - card.radii.x, radii.y - card.radii.y})) return false;
  const CardPhase phase = phase_of(card);
  const CardJob job = card_job(d.drawn, card, radii, phase);
  // Of no content to sample for a card that moves: its edges are not where
  // those rasters' are.
  if (!kept_.contains(job.at.key)) {
    const auto pixels = [](const Placement& p) { return uint64_t{p.width} * p.height; };
    if (!Rules::corners_cheaper(pixels(job.at), pixels(c.piece))) return false;
    if (!f.batch.add(job.at, job.item, 0, {}, radii, card.margin)) return false;
  }
  c.via = Choice::Via::CardAtRest;
  c.key = job.at.key;
  c.card = d.card;
  c.phase = phase;
  return true;
}

RasterFrames::Choice RasterFrames::choose_entering(Frame& f, const Drawn& d) {
  // What comes into view while other things move (a chip's entrance beside
  // a growing panel) is drawn once, exactly, into a raster of its own.
  using Via = Choice::Via;
  Choice c = f.choices[d.i];
  const DisplayItem& item = d.item;
  const bool again = std::find(repainted_again_.begin(), repainted_again_.end(), item.place) != repainted_again_.end();
  if (!Rules::enters_by_raster(f.moving, again, d.mask)) {
    c.via = Via::Device;
    return c;
  }
  if (again) {
    // Its exact pixels (those the frame draws of a large one), which the
    // repaints after carry.
    if (!exact_piece(f, item, d.fade, c)) c.via = Via::Device;
    return c;
  }
  if (uint64_t{c.exact.width} * c.exact.height > kWholeRaster) {
    // A large layer zooming in where none was (a panel's content coming
    // in as the panel grows) is drawn into a raster in its own axes,
    // which the frames after sample as it zooms and fades: the canvas
    // would draw it here and the next frame make that raster all the
    // same. One painted again in its place (an answer's next words) or
    // shown at its own size is left to the canvas, which draws only what
    // changed of it, and what rests of it is kept in parts.
    const Matrix& m = item.transform;
    const bool zooms = std::fabs(m.m11 - 1) > 1e-3f || std::fabs(m.m22 - 1) > 1e-3f || std::fabs(m.m12) > 1e-3f ||
                       std::fabs(m.m21) > 1e-3f;
    const Placement own = own_axes(item.content, item.transform, item.local_bounds, item.spread);
    if (!zooms || had(places_, item.place) || !f.batch.add(own, unfaded(item), item.content)) {
      c.via = Via::Device;
      return c;
    }
    c.via = Via::Sample;
    c.key = own.key;
    return c;
  }
  const bool full = d.fade == 1;
  if (!f.batch.add(c.exact, full ? unfaded(item) : item, full ? item.content : 0)) {
    c.via = Via::Device;
    return c;
  }
  c.via = Via::Blit;
  c.key = c.exact.key;
  c.blit = true;
  return c;
}

RasterFrames::Choice RasterFrames::choose_stopped(Frame& f, const Drawn& d) {
  // A large layer that stops while a card still grows (a panel at its size
  // while the chips beside it slide out) would be made exact whole, in one
  // frame, for the area the growth damages: it keeps the pixels it was
  // last sampled with, as near as the eye can tell, and waits for the
  // frame at rest that draws everything exactly, or for the motion around
  // it to end. What a later frame draws over it meanwhile is sampled the
  // same way; once nothing grows, exactly.
  using Via = Choice::Via;
  Choice c = f.choices[d.i];
  const DisplayItem& drawn = d.drawn;
  const auto w = waiting_.find(drawn.hash);
  const bool now = !Rules::waits(f.grows, w != waiting_.end(), w != waiting_.end() ? frame_ - w->second.since : 0);
  // One made exact now that was stretched as a card is drawn from its
  // corners where that costs less; one that waits costs nothing this frame.
  if (now && (card_where_it_rests(f, d, had(cards_, drawn.hash), c) || exact_piece(f, drawn, d.fade, c))) return c;
  c.alpha = static_cast<uint32_t>(std::lround(d.fade * 255));
  if (const auto* kept_card = d.card ? nearest_card(d.card->family, d.card->radii) : nullptr) {
    c.via = Via::Card;
    c.key = kept_card->first;
    c.card = d.card;
  } else if (nearest(drawn.content, drawn.transform)) {
    c.via = Via::Sample;
    c.key = 0;
  } else {
    c.via = Via::Device;
    return c;
  }
  if (!now) c.via = Via::Waits;
  return c;
}

bool RasterFrames::make(Frame& f, const Rasterizer& rasterize) {
  Batch& b = f.batch;
  std::vector<PixelBlock> blocks;
  bool made = rasterize(b.jobs, blocks) && blocks.size() == b.jobs.size();
  for (size_t j = 0; made && j < b.jobs.size(); ++j)
    made = blocks[j].width == b.jobs[j].width && blocks[j].height == b.jobs[j].height &&
           blocks[j].pixels.size() == size_t{blocks[j].width} * blocks[j].height;
  for (size_t j = 0; made && j < b.jobs.size(); ++j) {
    keep(b.keys[j], std::move(blocks[j]), b.jobs[j].item.transform, b.contents[j], b.parts[j], b.corners[j],
         b.margins[j]);
    const DisplayItem& drawn = b.jobs[j].item;
    Kept& k = kept_.at(b.keys[j]);
    k.dear = drawn.kind == DisplayItem::Kind::Picture && drawn.picture && drawn.picture->size() >= kDearCalls &&
             k.content && k.block.pixels.size() <= kWholeRaster;
  }
  return made;
}

void RasterFrames::plan_choices(Frame& f) {
  using Via = Choice::Via;
  // The plan: each item's choice (a clipped group's: its mask's), and what
  // the next frame needs to know of it: its content, and whether it moved.
  // Every item's hashes are noted each frame: kept in vectors that keep
  // their room, not a node apiece.
  std::vector<uint64_t>& seen_now = seen_next_;
  std::vector<uint64_t>& last_now = last_next_;
  std::vector<uint64_t>& places_now = places_next_;
  std::vector<uint64_t>& trims_now = trims_next_;
  std::vector<uint64_t>& cards_now = cards_next_;
  for (auto* hashes : {&seen_now, &last_now, &places_now, &trims_now, &cards_now}) hashes->clear();
  // The opacity of the groups round each item: (last item, opacity so far).
  std::vector<std::pair<size_t, float>> groups;
  for (size_t i = 0; i < f.list.items.size(); ++i) {
    const DisplayItem& item = f.list.items[i];
    while (!groups.empty() && groups.back().first < i) groups.pop_back();
    const float around = groups.empty() ? 1.0f : groups.back().second;
    if (item.kind == DisplayItem::Kind::BeginGroup)
      groups.emplace_back(item.group_end, around * std::clamp(item.opacity, 0.0f, 1.0f));
    if (item.kind == DisplayItem::Kind::EndGroup) continue;
    if (item.kind == DisplayItem::Kind::BeginGroup && !item.clipped) continue;
    const bool mask = item.kind == DisplayItem::Kind::BeginGroup;
    Drawn d{i, item, mask ? (f.masks[i] = mask_item(item)) : item, mask,
            mask ? 1.0f : std::clamp(item.fade, 0.0f, 1.0f), around, std::nullopt};
    const uint64_t hash = d.drawn.hash;
    seen_now.push_back(d.drawn.content);
    if (!mask) places_now.push_back(item.place);
    last_now.push_back(hash);
    d.card = card_of(d.drawn);
    if (d.card) seen_now.push_back(d.card->family);
    if (!f.drawable || !meets_any(f.pieces, whole(item.bounds))) {
      if (had(cards_, hash)) cards_now.push_back(hash);
      if (auto s = sampled_.find(hash); s != sampled_.end()) f.sampled.insert(*s);
      if (auto w = waiting_.find(hash); w != waiting_.end()) f.waiting.insert(*w);
      continue;
    }
    const Choice& c = f.choices[i] = choose(f, d);
    if (c.trim) {
      seen_now.push_back(c.trim->content);
      trims_now.push_back(c.whole_stroke);
    }
    f.grows |= c.grows;
    f.large_rest |= c.large_rest;
    if (c.via == Via::Card || c.via == Via::CardAtRest) cards_now.push_back(hash);
    switch (c.via) {
      case Via::Device: f.drawable = false; break;
      case Via::Blit: still_waits(f, d); break;
      case Via::Card:
      case Via::Sample:
      case Via::Trim:
        f.sampled[hash] = item.bounds;
        f.moving = true;
        break;
      case Via::Entering: f.entering.push_back(d); break;
      case Via::Stopped: f.stopped.push_back(d); break;
      default: break;
    }
  }
  for (const std::vector<Drawn>* later : {&f.entering, &f.stopped})
    for (const Drawn& d : *later) {
      if (!f.drawable) break;
      const Choice c = f.choices[d.i].via == Via::Entering ? choose_entering(f, d) : choose_stopped(f, d);
      if (c.via == Via::Device) {
        f.drawable = false;
        break;
      }
      f.choices[d.i] = c;
      const uint64_t hash = d.drawn.hash;
      if (c.via == Via::CardAtRest) {
        cards_now.push_back(hash);
      } else if (c.via == Via::Waits) {
        const auto w = waiting_.find(hash);
        f.waiting[hash] = {d.item.bounds, w != waiting_.end() ? w->second.since : frame_};
        // A card that waits shows what it was stretched to: once nothing
        // grows, it rests as a card stretched the frame before does.
        if (c.card) cards_now.push_back(hash);
      } else if (c.via != Via::Blit) {
        f.sampled[hash] = d.item.bounds;
      } else {
        still_waits(f, d);
      }
    }
  if (Rules::to_canvas(f.grows, f.large_rest)) f.drawable = false;
  for (auto* hashes : {&seen_now, &last_now, &places_now, &trims_now, &cards_now}) {
    std::sort(hashes->begin(), hashes->end());
    hashes->erase(std::unique(hashes->begin(), hashes->end()), hashes->end());
  }
  seen_.swap(seen_now);
  last_.swap(last_now);
  places_.swap(places_now);
  trims_.swap(trims_now);
  cards_.swap(cards_now);
}

void RasterFrames::still_waits(Frame& f, const Drawn& d) const {
  // The growth it waited for is over, but this frame draws only round
  // something small (a caret, a chip): it is exact there, and elsewhere
  // still shows the pixels it was sampled with, sampled at another scale
  // (a panel's content zooming in) visibly soft. It waits on for the frame
  // at rest, or one at rest but for a step (Rules::rests_but_for_a_step);
  // one that waited its longest is drawn all over by the plan that finds so.
  const auto w = waiting_.find(d.drawn.hash);
  if (w == waiting_.end() || frame_ - w->second.since >= Rules::kWaitFrames) return;
  const IRect shown = meet(whole(d.item.bounds), whole({0, 0, f.list.width, f.list.height}));
  if (covered(shown, f.pieces, f.for_canvas)) return;
  Waiting& still = f.waiting[w->first] = w->second;
  still.in_part = true;
}

void RasterFrames::drawn_by_canvas(const Frame& f, bool at_rest) {
  // The canvas draws the area: what was sampled there is exact again.
  if (at_rest) {
    sampled_.clear();
    waiting_.clear();
    composed_ = {};
    // Nothing moves: the rasters wait for the next motion no longer.
    kept_.clear();
    by_content_.clear();
    parts_.clear();
    kept_pixels_ = 0;
    return;
  }
  auto drawn_over = [&](uint64_t hash, const RectF& bounds) {
    return !had(last_, hash) || inside(whole(bounds), f.region);
  };
  std::erase_if(sampled_, [&](const auto& s) { return drawn_over(s.first, s.second); });
  std::erase_if(waiting_, [&](const auto& w) { return drawn_over(w.first, w.second.bounds); });
  moved_ = true;
  grew_ = f.grows;
  if (composed_.w > 0 && inside(whole(composed_), f.region)) composed_ = {};
}

bool RasterFrames::draw(const DisplayList& list, const RectF& area, Point origin, uint32_t* pixels, size_t stride,
                        const Rasterizer& rasterize, bool at_rest, std::span<const RectF> parts,
                        std::vector<RectF>* left) {
  ++frame_;
  if (left) left->clear();
  if (!patches_.empty()) patch(rasterize);
  Frame f(list);
  f.region = whole(area);
  for (const RectF& part : parts)
    if (const IRect r = meet(whole(part), f.region); !r.empty()) f.pieces.push_back(r);
  if (f.pieces.empty()) f.pieces.push_back(f.region);
  f.drawn_here = f.region;
  if (left && !at_rest && pixels) leave_to_canvas(f);
  // Planned, the rasters the plan needs made, composed.
  f.drawable = !at_rest && !f.region.empty() && pixels != nullptr;
  plan_choices(f);
  // The rasters the plan needs, made even for a frame the canvas draws
  // when only the budget held it back, so that the next frame finds them.
  if (!f.batch.jobs.empty() && (f.drawable || f.batch.over) && !make(f, rasterize)) f.drawable = false;
  if (!f.drawable) {
    drawn_by_canvas(f, at_rest);
    return false;
  }
  sampled_ = std::move(f.sampled);
  waiting_ = std::move(f.waiting);
  moved_ = f.moving;
  grew_ = f.grows;
  composed_ = union_rect(composed_, rect_of(f.drawn_here));
  if (left)
    for (const IRect& p : f.for_canvas) left->push_back(rect_of(p));

  // Composed from the rasters the choices name.
  const Target top{pixels, stride, static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y)};
  for (const IRect& piece : f.pieces)
    for (int32_t y = piece.y0; y < piece.y1; ++y)
      std::memset(&top.at(piece.x0, y), 0, static_cast<size_t>(piece.x1 - piece.x0) * 4);
  auto find = [&](size_t i) -> const Kept* {
    const Choice& c = f.choices[i];
    const Kept* k = nullptr;
    if (c.key) {
      auto found = kept_.find(c.key);
      k = found == kept_.end() ? nullptr : &found->second;
    } else {
      const DisplayItem& item = list.items[i].kind == DisplayItem::Kind::BeginGroup ? f.masks[i] : list.items[i];
      k = c.trim ? nearest(c.trim->content, c.trim->transform, c.reach) : nearest(item.content, item.transform, c.reach);
    }
    if (k) const_cast<Kept*>(k)->used = frame_;
    return k;
  };
  for (const IRect& piece : f.pieces) compose(list, f.choices, f.masks, find, 0, list.items.size(), top, piece);
  let_go();
  return true;
}

void RasterFrames::clear() {
  patches_.clear();
  repainted_at_.clear();
  repainted_again_.clear();
  kept_.clear();
  by_content_.clear();
  parts_.clear();
  seen_.clear();
  last_.clear();
  places_.clear();
  trims_.clear();
  cards_.clear();
  sampled_.clear();
  waiting_.clear();
  moved_ = false;
  grew_ = false;
  composed_ = {};
  kept_pixels_ = 0;
}

}  // namespace velka
