/*
 * Draws each icon kind as a few strokes and dots on a Canvas, from coordinates relative to the
 * icon's centre and size. draw_icon builds one IconContext and passes it to the helpers, which
 * scale points through at() and lengths by the size alone. Strokes are laid down twice, a wide
 * faint halo under the solid line, while dots are filled once. Nothing is kept between calls, and
 * later parts paint over earlier ones.
 */
#include "gfx/icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx/shapes.h"

namespace velka {

namespace {

constexpr float kHaloAlpha = 0.22f;
constexpr float kHaloWidth = 2.6f;

// With centre (50, 50) and size 10, the point (0.2, -0.85) lands at (52, 41.5); negative y is up.
Point at(const IconContext& ctx, Point p) { return {ctx.centre.x + p.x * ctx.size, ctx.centre.y + p.y * ctx.size}; }

void line(const IconContext& ctx, Point a, Point b) {
  const Point pts[] = {a, b};
  draw_icon_polyline(ctx, pts);
}

void dot(const IconContext& ctx, Point c, float r) {
  ctx.canvas.fill_ellipse(at(ctx, c), r * ctx.size, r * ctx.size, ctx.colour);
}

// start and end are in turns, not radians, and may pass 1 when the arc crosses the zero direction.
void arc(const IconContext& ctx, Point c, float r, float start, float end) {
  draw_arc(ctx.canvas, at(ctx, c), r * ctx.size, kHaloWidth * ctx.width, start, end,
           ctx.colour.times_alpha(kHaloAlpha));
  draw_arc(ctx.canvas, at(ctx, c), r * ctx.size, ctx.width, start, end, ctx.colour);
}

// The sheet with its top right corner folded.
constexpr Point kPage[] = {{0.2f, -0.85f}, {-0.6f, -0.85f}, {-0.6f, 0.85f}, {0.6f, 0.85f},
                           {0.6f, -0.45f}, {0.2f, -0.85f},  {0.2f, -0.45f}, {0.6f, -0.45f}};

}  // namespace

// The floor takes over below a size of about 6.5: size 5 would give 0.85 and gets 1.1, while size
// 20 gives 3.4.
float icon_stroke_width(float size) { return std::max(0.17f * size, 1.1f); }

IconContext icon_context(Canvas& canvas, Point centre, float size, const Rgba& colour) {
  return IconContext{canvas, colour, centre, size, icon_stroke_width(size)};
}

void draw_icon_polyline(const IconContext& ctx, std::span<const Point> points) {
  // A single point has no segment, so it draws nothing; use dot for that.
  if (points.size() < 2) return;
  const Rgba halo = ctx.colour.times_alpha(kHaloAlpha);
  // The halo of the whole polyline goes down before any solid segment; in one loop, a later
  // segment's halo would tint the line already drawn at the shared corner.
  for (size_t i = 1; i < points.size(); ++i)
    ctx.canvas.draw_line(at(ctx, points[i - 1]), at(ctx, points[i]), halo, kHaloWidth * ctx.width, &round_stroke());
  for (size_t i = 1; i < points.size(); ++i)
    ctx.canvas.draw_line(at(ctx, points[i - 1]), at(ctx, points[i]), ctx.colour, ctx.width, &round_stroke());
}

// corner0 must be the top left and corner1 the bottom right, since the size is their plain
// difference. At size 10, (-0.9, -0.72) to (0.9, 0.72) gives 18 by 14.4.
void draw_icon_rounded_rect(const IconContext& ctx, Point corner0, Point corner1, float radius) {
  const Point a = at(ctx, corner0), b = at(ctx, corner1);
  const RectF r{a.x, a.y, b.x - a.x, b.y - a.y};
  const float rr = radius * ctx.size;
  ctx.canvas.draw_rounded_rect(r, rr, rr, ctx.colour.times_alpha(kHaloAlpha), kHaloWidth * ctx.width);
  ctx.canvas.draw_rounded_rect(r, rr, rr, ctx.colour, ctx.width);
}

void draw_icon_circle(const IconContext& ctx, Point centre, float radius) {
  const Point c = at(ctx, centre);
  const float r = radius * ctx.size;
  ctx.canvas.draw_ellipse(c, r, r, ctx.colour.times_alpha(kHaloAlpha), kHaloWidth * ctx.width);
  ctx.canvas.draw_ellipse(c, r, r, ctx.colour, ctx.width);
}

void draw_icon(Canvas& canvas, IconKind kind, Point centre, float size, const Rgba& colour) {
  const IconContext ctx = icon_context(canvas, centre, size, colour);
  // There is no default case, so a kind added to the enum draws nothing until it gets a case here.
  switch (kind) {
    case IconKind::Think: draw_burst(canvas, centre, size, colour); break;
    case IconKind::Read:
      // One stroke covers sheet and fold: the sixth point closes the outline, and the last two run
      // down and across the folded corner.
      draw_icon_polyline(ctx, kPage);
      line(ctx, {-0.3f, 0.05f}, {0.3f, 0.05f});
      line(ctx, {-0.3f, 0.45f}, {0.3f, 0.45f});
      break;
    case IconKind::Edit: {
      // The fifth point closes the body; the last two go out to the tip and back.
      constexpr Point pencil[] = {{-0.3f, 0.6f}, {0.55f, -0.25f}, {0.25f, -0.55f}, {-0.6f, 0.3f},
                                  {-0.3f, 0.6f}, {-0.8f, 0.8f},   {-0.6f, 0.3f}};
      draw_icon_polyline(ctx, pencil);
      // Both ends lie on the pencil's long edges, where x + y is 0.3 and -0.3; move them along
      // with the body.
      line(ctx, {0.35f, -0.05f}, {0.05f, -0.35f});
      break;
    }
    case IconKind::Write:
      draw_icon_polyline(ctx, kPage);
      line(ctx, {-0.28f, 0.3f}, {0.28f, 0.3f});
      line(ctx, {0.0f, 0.02f}, {0.0f, 0.58f});
      break;
    case IconKind::Command: {
      draw_icon_rounded_rect(ctx, {-0.9f, -0.72f}, {0.9f, 0.72f}, 0.28f);
      constexpr Point prompt[] = {{-0.5f, -0.3f}, {-0.15f, 0.0f}, {-0.5f, 0.3f}};
      draw_icon_polyline(ctx, prompt);
      line(ctx, {0.05f, 0.32f}, {0.5f, 0.32f});
      break;
    }
    case IconKind::Build:
      draw_icon_circle(ctx, {0, 0}, 0.42f);
      for (int i = 0; i < 8; ++i) {
        // Dividing by 8 spaces the teeth evenly without repeating the first: i = 2 gives 0.25, a
        // quarter turn. They start at 0.58, clear of the ring at 0.42.
        const float turns = static_cast<float>(i) / 8.0f;
        line(ctx, point_on_circle({0, 0}, 0.58f, turns), point_on_circle({0, 0}, 0.86f, turns));
      }
      dot(ctx, {0, 0}, 0.12f);
      break;
    case IconKind::Test: {
      line(ctx, {-0.42f, -0.85f}, {0.42f, -0.85f});
      constexpr Point flask[] = {{-0.24f, -0.85f}, {-0.24f, -0.25f}, {-0.72f, 0.72f},
                                 {0.72f, 0.72f},   {0.24f, -0.25f},  {0.24f, -0.85f}};
      draw_icon_polyline(ctx, flask);
      // At y = 0.2 the slanted sides are at about x = -0.46 and 0.46, so the level touches both.
      line(ctx, {-0.46f, 0.2f}, {0.46f, 0.2f});
      break;
    }
    case IconKind::Git: {
      draw_icon_circle(ctx, {-0.45f, -0.62f}, 0.2f);
      draw_icon_circle(ctx, {-0.45f, 0.62f}, 0.2f);
      draw_icon_circle(ctx, {0.45f, -0.3f}, 0.2f);
      // The trunk joins the rims, not the centres: -0.62 + 0.2 = -0.42 and 0.62 - 0.2 = 0.42.
      line(ctx, {-0.45f, -0.42f}, {-0.45f, 0.42f});
      constexpr Point branch[] = {{0.45f, -0.1f}, {0.45f, 0.05f}, {-0.3f, 0.42f}};
      draw_icon_polyline(ctx, branch);
      break;
    }
    case IconKind::Search:
      draw_icon_circle(ctx, {-0.15f, -0.15f}, 0.48f);
      // The circle's rim crosses the diagonal at about 0.19, just before the handle starts.
      line(ctx, {0.2f, 0.2f}, {0.72f, 0.72f});
      break;
    case IconKind::Web:
      draw_icon_circle(ctx, {0, 0}, 0.82f);
      line(ctx, {-0.82f, 0}, {0.82f, 0});
      line(ctx, {0, -0.82f}, {0, 0.82f});
      // Two arcs of larger circles centred off to the sides: -0.95 + 1.25 puts the first one's
      // bulge at x = 0.3, and the second mirrors it at -0.3.
      arc(ctx, {-0.95f, 0}, 1.25f, 0.18f, 0.32f);
      arc(ctx, {0.95f, 0}, 1.25f, 0.68f, 0.82f);
      break;
    case IconKind::Browser:
      draw_icon_rounded_rect(ctx, {-0.9f, -0.72f}, {0.9f, 0.72f}, 0.22f);
      line(ctx, {-0.9f, -0.3f}, {0.9f, -0.3f});
      // The dots sit midway between the frame's top at -0.72 and the bar at -0.3.
      dot(ctx, {-0.62f, -0.51f}, 0.08f);
      dot(ctx, {-0.38f, -0.51f}, 0.08f);
      break;
    case IconKind::Agent:
      draw_icon_rounded_rect(ctx, {-0.68f, -0.38f}, {0.68f, 0.7f}, 0.28f);
      dot(ctx, {-0.28f, 0.14f}, 0.13f);
      dot(ctx, {0.28f, 0.14f}, 0.13f);
      line(ctx, {0, -0.38f}, {0, -0.7f});
      // The dot's lower edge, -0.8 + 0.11 = -0.69, just overlaps the end of the stem at -0.7.
      dot(ctx, {0, -0.8f}, 0.11f);
      break;
    case IconKind::Todo:
      for (float y : {-0.55f, 0.0f, 0.55f}) {
        const Point tick[] = {{-0.8f, y}, {-0.62f, y + 0.17f}, {-0.32f, y - 0.17f}};
        draw_icon_polyline(ctx, tick);
        line(ctx, {-0.08f, y}, {0.78f, y});
      }
      break;
    case IconKind::Ask: {
      // The end, 1.36, is past a full turn, so the arc runs over the top and stops close to the
      // hook's first point.
      arc(ctx, {0, -0.32f}, 0.38f, 0.75f, 1.36f);
      constexpr Point hook[] = {{0.3f, -0.1f}, {0.0f, 0.12f}, {0.0f, 0.32f}};
      draw_icon_polyline(ctx, hook);
      dot(ctx, {0, 0.68f}, 0.11f);
      break;
    }
    case IconKind::Plan:
      for (float y : {-0.55f, 0.0f, 0.55f}) {
        dot(ctx, {-0.62f, y}, 0.1f);
        line(ctx, {-0.3f, y}, {0.75f, y});
      }
      break;
    case IconKind::Compact: {
      line(ctx, {0.8f, -0.8f}, {0.15f, -0.15f});
      // The second arrow is this one with both signs flipped, so the two point at each other
      // across the centre.
      constexpr Point head1[] = {{0.15f, -0.55f}, {0.15f, -0.15f}, {0.55f, -0.15f}};
      draw_icon_polyline(ctx, head1);
      line(ctx, {-0.8f, 0.8f}, {-0.15f, 0.15f});
      constexpr Point head2[] = {{-0.15f, 0.55f}, {-0.15f, 0.15f}, {-0.55f, 0.15f}};
      draw_icon_polyline(ctx, head2);
      break;
    }
    case IconKind::Skill: {
      // Polylines do not close themselves; the first point is repeated to finish the outline.
      constexpr Point bolt[] = {{0.15f, -0.88f}, {-0.48f, 0.1f},   {0.04f, 0.1f},  {-0.15f, 0.88f},
                                {0.48f, -0.12f}, {-0.04f, -0.12f}, {0.15f, -0.88f}};
      draw_icon_polyline(ctx, bolt);
      break;
    }
    case IconKind::Message: {
      draw_icon_rounded_rect(ctx, {-0.85f, -0.68f}, {0.85f, 0.38f}, 0.3f);
      // Both ends rest on the bubble's bottom edge at y = 0.38.
      constexpr Point tail[] = {{-0.38f, 0.38f}, {-0.52f, 0.8f}, {0.0f, 0.38f}};
      draw_icon_polyline(ctx, tail);
      break;
    }
    case IconKind::Schedule: {
      draw_icon_circle(ctx, {0, 0}, 0.8f);
      // Both hands are one polyline that bends at the centre.
      constexpr Point hands[] = {{0.0f, -0.5f}, {0.0f, 0.0f}, {0.36f, 0.22f}};
      draw_icon_polyline(ctx, hands);
      break;
    }
    case IconKind::Tool: {
      // Tips at 0.88 alternate with inner corners at 0.2; the repeated first point closes the
      // star.
      constexpr Point star[] = {{0.0f, -0.88f}, {0.2f, -0.2f},  {0.88f, 0.0f},  {0.2f, 0.2f},  {0.0f, 0.88f},
                                {-0.2f, 0.2f},  {-0.88f, 0.0f}, {-0.2f, -0.2f}, {0.0f, -0.88f}};
      draw_icon_polyline(ctx, star);
      break;
    }
  }
}

}  // namespace velka
