/*
 * Recognises display items that can be drawn as cards and sets up the small raster that stands for
 * one. card_of reduces an item to window-pixel edges, radii and a family hash; card_job turns that
 * card, with radii and a phase its caller picks, into an item to rasterize, its placement and key.
 */
#include "comp/raster_cards.h"

#include <algorithm>
#include <cmath>

#include "comp/hash.h"

namespace velka::raster {

std::optional<Card> card_of(const DisplayItem& d) {
  if (d.kind != DisplayItem::Kind::Fill && d.kind != DisplayItem::Kind::Stroke) return std::nullopt;
  const Geometry& g = d.geometry;
  if (g.kind != Geometry::Kind::Rect && g.kind != Geometry::Kind::RoundedRect) return std::nullopt;
  if (d.brush.kind != Brush::Kind::Solid) return std::nullopt;
  const Matrix& m = d.transform;
  if (!m.upright()) return std::nullopt;
  const bool outline = d.kind == DisplayItem::Kind::Stroke;
  // An outline scaled unevenly, or dashed, is not the same along an edge.
  if (outline && (std::fabs(m.m11 - m.m22) > 1e-4f * m.m11 ||
                  (d.stroke_style && d.stroke_style->dash_style != DashStyle::Solid)))
    return std::nullopt;
  Card c;
  c.x0 = m.dx + m.m11 * g.rect.x;
  c.x1 = m.dx + m.m11 * g.rect.right();
  c.y0 = m.dy + m.m22 * g.rect.y;
  c.y1 = m.dy + m.m22 * g.rect.bottom();
  if (g.kind == Geometry::Kind::RoundedRect) {
    // Radii past half a side are drawn as half of it.
    c.radii = {std::clamp(g.rx, 0.0f, g.rect.w / 2) * m.m11, std::clamp(g.ry, 0.0f, g.rect.h / 2) * m.m22};
  }
  c.rim = outline ? d.stroke_width * m.m11 : 0;
  // One infinite or NaN term spoils the whole sum, so one test covers them all; empty or mirrored
  // cards fail the comparisons.
  if (!std::isfinite(c.x0 + c.x1 + c.y0 + c.y1 + c.radii.x + c.radii.y + c.rim) || !(c.x1 > c.x0) ||
      !(c.y1 > c.y0))
    return std::nullopt;
  // A rim of 3 gives ceil(2.5) + 1 = 4, a fill 2.
  c.margin = std::ceil(c.rim / 2 + 1) + 1;
  Hasher h;
  // Size, position and radii stay out, so a growing card keeps its family.
  h.u(0x9c4d).u(static_cast<uint64_t>(d.kind)).brush(unfaded(d).brush).f(c.rim);
  if (outline && d.stroke_style) h.stroke(*d.stroke_style);
  c.family = h.h;
  return c;
}

CardJob card_job(const DisplayItem& drawn, const Card& card, Point radii, std::optional<CardPhase> phase) {
  const CardRaster size = card_raster(radii);
  const CardPhase f = phase.value_or(CardPhase{});
  const float room = phase ? 1.0f : 0.0f;
  CardJob job;
  job.item = unfaded(drawn);
  // Radii of 6 give a 16 pixel card; fractions 0.25 and 0.5 put its edges at 0.25 and 16.5, hence
  // the extra pixel of room.
  job.item.geometry =
      Geometry::rounded_rect({f.x0, f.y0, size.width + f.x1 - f.x0, size.height + f.y1 - f.y0}, radii.x, radii.y);
  job.item.local_bounds = job.item.geometry.rect;
  job.item.stroke_width = card.rim;
  job.at.to_raster = Matrix::translation(card.margin, card.margin);
  job.at.width = static_cast<uint32_t>(size.width + 2 * card.margin + room);
  job.at.height = static_cast<uint32_t>(size.height + 2 * card.margin + room);
  Hasher key;
  // The raster's size also separates an all-zero phase from none.
  key.u(card.family).point(radii).u(job.at.width).u(job.at.height).f(f.x0).f(f.y0).f(f.x1).f(f.y1);
  job.at.key = key.h;
  return job;
}

}  // namespace velka::raster
