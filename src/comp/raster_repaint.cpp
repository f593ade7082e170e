// Carrying a repaint over: a picture painted again in its place keeps the
// rasters kept of it as rasters of its new drawing, with what changed
// painted into them again by the next draw (RasterFrames::repainted and
// the members it calls).

#include <algorithm>
#include <cstring>

#include "comp/raster_frames.h"
#include "comp/raster_pixels.h"
#include "comp/raster_store.h"
#include "comp/scene_frame.h"

namespace velka {

using namespace raster;

void RasterFrames::count_repaints(const DisplayList& list, std::span<const Repaint> repaints, double now) {
  if (shown_at_) still_ += std::max(now - *shown_at_, 0.0);
  shown_at_ = now;
  repainted_again_.clear();
  // The frame these repaints are drawn in is the next one.
  const uint64_t next_frame = frame_ + 1;
  for (const Repaint& r : repaints) {
    if (r.item >= list.items.size()) continue;
    const uint64_t place = list.items[r.item].place;
    Repainted& at = repainted_at_[place];
    if (at.frame != next_frame) {
      at.running = at.running && still_ - at.still <= Rules::kRepaintGap ? at.running + 1 : 1;
      at.frame = next_frame;
      at.still = still_;
    }
    if (at.running >= Rules::kRepaintedAgain) repainted_again_.push_back(place);
  }
}

namespace {

// Where a repaint changed a raster of it lying at `to_at` (window pixels):
// one area round all of it; or, where its clip scrolled, apart (the rows
// the scroll uncovers at the clip's foot, the clip's cut edges and the new
// words, not all the rows between them), those that overlap (a new line
// over the rows uncovered) as one.
std::vector<IRect> changed_areas(const Repaint& r, const IRect& to_at) {
  std::vector<IRect> areas;
  if (!r.move) {
    IRect changed{};
    for (const RectF& c : r.changed) changed = hull(changed, meet(whole(c), to_at));
    if (!changed.empty()) areas.push_back(changed);
    return areas;
  }
  for (const RectF& c : r.changed) {
    IRect a = meet(whole(c), to_at);
    if (a.empty()) continue;
    for (bool joined = true; joined;) {
      joined = false;
      for (auto it = areas.begin(); it != areas.end(); ++it)
        if (!meet(*it, a).empty()) {
          a = hull(a, *it);
          areas.erase(it);
          joined = true;
          break;
        }
    }
    areas.push_back(a);
  }
  return areas;
}

// Of a raster grown from `at` to `to_at` (window pixels), the rows and
// columns beyond the old edges, and a few inside them, where the old
// surface's clip cut what it drew.
void beyond_old_edges(const IRect& at, const IRect& to_at, std::vector<IRect>& areas) {
  if (to_at.x1 <= at.x1 && to_at.y1 <= at.y1) return;
  constexpr int32_t kEdge = 3;
  const IRect held{at.x0, at.y0, to_at.x1 > at.x1 ? at.x1 - kEdge : at.x1, to_at.y1 > at.y1 ? at.y1 - kEdge : at.y1};
  cut_out(to_at, held, areas);
}

// What a repaint leaves to paint in a raster of it that lay at `at` and is
// carried to `to_at` (window pixels), `kept` its pixels: where the drawing
// changed, the rows a scroll of its clip uncovers once the pixels inside
// the clip have moved as the window's do (moved here), and what lies
// beyond the old edges.
std::vector<IRect> repaint_areas(const Repaint& r, PixelBlock& kept, const IRect& at, const IRect& to_at) {
  std::vector<IRect> areas = changed_areas(r, to_at);
  if (r.move) {
    const Point origin{static_cast<float>(to_at.x0), static_cast<float>(to_at.y0)};
    if (const IRect uncovered = whole(move_pixels(*r.move, kept.pixels.data(), kept.width, kept.height, origin));
        !uncovered.empty())
      areas.push_back(uncovered);
  }
  beyond_old_edges(at, to_at, areas);
  return areas;
}

IRect placed_rect(const RasterFrames::Placement& p) {
  return {p.shift_x, p.shift_y, p.shift_x + static_cast<int32_t>(p.width), p.shift_y + static_cast<int32_t>(p.height)};
}

}  // namespace

void RasterFrames::repainted(const DisplayList& list, std::span<const Repaint> repaints, double now) {
  count_repaints(list, repaints, now);
  for (const Repaint& r : repaints)
    if (r.item < list.items.size()) carry_over(r, list.items[r.item]);
}

void RasterFrames::carry_over(const Repaint& r, const DisplayItem& now) {
  const RectF was_bounds = now.kind == DisplayItem::Kind::Picture ? r.was_surface : now.local_bounds;
  const Placement was = exact(look_of(r.was_content, r.was_fade), now.transform, was_bounds, now.spread);
  const Placement is = place(now);
  if (was.key == is.key) return;
  const IRect was_all = placed_rect(was), is_all = placed_rect(is);
  // A surface that grew keeps its pixels where it was: only from the same
  // corner, drawn with the same offset.
  const bool grew = was.width != is.width || was.height != is.height;
  if (grew && (was.shift_x != is.shift_x || was.shift_y != is.shift_y || is.width < was.width ||
               is.height < was.height))
    return;
  // Keeps raster `from`, lying at `at` (window pixels), as `to`, lying at
  // `to_at` (the same, or grown from it at the surface's grown edges),
  // with what changed inside it and what it newly covers to be painted.
  auto carry = [&](uint64_t from, uint64_t to, const IRect& at, const IRect& to_at, uint64_t content,
                   uint64_t whole_key) {
    if (!kept_.contains(from) || kept_.contains(to)) return;
    if (to_at.x1 == at.x1 && to_at.y1 == at.y1) rename(from, to, content, whole_key);
    else if (!grow(from, to, to_at.x1 - to_at.x0, to_at.y1 - to_at.y0, content, whole_key))
      return;
    for (const IRect& a : repaint_areas(r, kept_.at(to).block, at, to_at))
      if (!a.empty())
        patches_.push_back({to, {0, a.x0 - to_at.x0, a.y0 - to_at.y0, a.x1 - to_at.x0, a.y1 - to_at.y0}, now});
  };
  carry(was.key, is.key, was_all, is_all, now.content, 0);
  auto parts = parts_.find(was.key);
  if (parts == parts_.end()) return;
  const std::vector<uint64_t> keys = parts->second;  // renaming changes the list
  for (uint64_t key : keys) {
    Part p = kept_.at(key).part;
    const IRect at{was_all.x0 + p.x0, was_all.y0 + p.y0, was_all.x0 + p.x1, was_all.y0 + p.y1};
    // A part that reached an edge the surface grew past grows with it.
    if (p.x1 == static_cast<int32_t>(was.width)) p.x1 = static_cast<int32_t>(is.width);
    if (p.y1 == static_cast<int32_t>(was.height)) p.y1 = static_cast<int32_t>(is.height);
    const IRect to_at{was_all.x0 + p.x0, was_all.y0 + p.y0, was_all.x0 + p.x1, was_all.y0 + p.y1};
    p.whole = is.key;
    carry(key, part_key(p), at, to_at, 0, is.key);
  }
}

void RasterFrames::patch(const Rasterizer& rasterize) {
  std::vector<RasterJob> jobs;
  std::vector<const Patch*> of;
  for (const Patch& p : patches_) {
    auto k = kept_.find(p.key);
    if (k == kept_.end()) continue;
    // The raster's own transform, moved so the patch's corner is (0, 0).
    DisplayItem job = p.item;
    job.transform = k->second.to_raster;
    job.transform.dx -= static_cast<float>(p.at.x0);
    job.transform.dy -= static_cast<float>(p.at.y0);
    const auto w = static_cast<uint32_t>(p.at.x1 - p.at.x0), h = static_cast<uint32_t>(p.at.y1 - p.at.y0);
    job.bounds = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    jobs.push_back({std::move(job), w, h});
    of.push_back(&p);
  }
  std::vector<PixelBlock> blocks;
  const bool made = jobs.empty() || (rasterize(jobs, blocks) && blocks.size() == jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    auto k = kept_.find(of[j]->key);
    if (k == kept_.end()) continue;
    PixelBlock& into = k->second.block;
    const Part& at = of[j]->at;
    if (!made || blocks[j].width != jobs[j].width || blocks[j].height != jobs[j].height ||
        blocks[j].pixels.size() != size_t{jobs[j].width} * jobs[j].height || at.x1 > static_cast<int32_t>(into.width) ||
        at.y1 > static_cast<int32_t>(into.height) || at.x0 < 0 || at.y0 < 0) {
      drop(k);
      continue;
    }
    for (uint32_t y = 0; y < jobs[j].height; ++y)
      std::memcpy(into.pixels.data() + size_t{static_cast<uint32_t>(at.y0) + y} * into.width + static_cast<uint32_t>(at.x0),
                  blocks[j].pixels.data() + size_t{y} * jobs[j].width, size_t{jobs[j].width} * 4);
    k->second.spans = spans_of(into);
  }
  patches_.clear();
}

}  // namespace velka
