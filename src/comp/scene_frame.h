#pragma once
// Frames of a scene: the compositor's clock moves the animations, the tree
// becomes a display list, and only what changed since the last frame drawn
// is drawn again. The window side (scene_present_win.h) owns the bitmap
// and presents it; this part decides what goes into it and when.

#include <optional>
#include <span>
#include <vector>

#include "comp/display_list.h"
#include "comp/comp_scene.h"

namespace velka {

// Frames are drawn every 16 ms while something moves continuously.
inline constexpr uint32_t kFrameIntervalMs = 16;
// How far a slowly moving item may lag where an earlier frame drew it
// while other things move (the frame clock asks for frames at this step).
inline constexpr float kHoldStep = 0.5f;
// The frame clock's timer on a window that shows a scene (the island's and
// each watch window's).
inline constexpr unsigned kFrameTimer = 40;

class SceneFrames {
 public:
  // Ticks the scene to its clock's time, builds the frame for a window of
  // width x height pixels and returns the area to draw (the whole window
  // for the first frame or after invalidate; empty when nothing changed):
  // one rectangle around the parts that changed.
  RectF prepare(CompScene& scene, float width, float height);
  // The parts of the prepared frame that changed, apart where they lie
  // apart; together they are what prepare returned.
  const std::vector<RectF>& damage_parts() const { return parts_; }
  // A target that keeps its pixels from frame to frame and can move them
  // asks for moves: the prepared frame then draws only what the moves do
  // not bring (`moves()`, to be made before drawing).
  void allow_moves(bool on) { allow_moves_ = on; }
  const std::vector<PixelMove>& moves() const { return moves_; }
  // Parts to draw besides what changed: pixels the target has not shown
  // before (a surface that grew).
  void add_parts(const std::vector<RectF>& more) { parts_.insert(parts_.end(), more.begin(), more.end()); }
  // What drawing `area` of the prepared frame takes: the changed parts
  // inside it when it lies within what changed, else all of it.
  std::vector<RectF> parts_within(const RectF& area) const;
  // As parts_within, the changes joined only where they overlap: for a
  // frame put together from kept rasters.
  std::vector<RectF> apart_within(const RectF& area) const;
  // Draws those and keeps the prepared frame as the last frame drawn; the
  // canvas's pixel (0, 0) is the window's pixel `origin`.
  void draw(Canvas& canvas, const RectF& area, Point origin = {});
  // The same for parts chosen by the caller (what kept rasters could not
  // put together).
  void draw_parts(Canvas& canvas, std::span<const RectF> parts, Point origin = {});
  // Pictures of the prepared frame painted again where they were, with
  // where their pixels changed.
  const std::vector<Repaint>& repaints() const { return repaints_; }
  // Keeps the prepared frame as the last frame drawn, when it was drawn by
  // other means (put together from kept rasters).
  void drawn();
  // The next frame draws everything (the window's pixels were lost).
  void invalidate() { have_last_ = false; }
  const DisplayList& prepared() const { return next_; }

 private:
  DisplayList last_, next_;
  std::vector<RectF> parts_, apart_;
  HeldMoves held_;
  std::vector<PixelMove> moves_;
  std::vector<Repaint> repaints_;
  bool have_last_ = false;
  bool allow_moves_ = false;
};

// Makes a move in a buffer of 32-bit pixels (`stride` pixels a row, `rows`
// rows) whose pixel (0, 0) is the window's pixel `origin` (the window's
// own buffer, or a kept raster of a picture that scrolled), in the part of
// its area the buffer holds; returns the rows of that part it uncovers,
// whose pixels are to be drawn (window pixels).
RectF move_pixels(const PixelMove& move, uint32_t* pixels, size_t stride, size_t rows, Point origin);
// Makes each of the moves so.
void move_pixels(const std::vector<PixelMove>& moves, uint32_t* pixels, size_t stride, size_t rows, Point origin);

// The part of a window of width x height pixels that is presented: whole
// cells of kSurfaceCell pixels around what the frame draws, so that a
// surface keeps its size while a panel grows or slides a little. The
// current surface stays while it holds everything drawn and is at most
// twice the area it needs; a frame that draws nothing keeps a surface of
// one cell. Presenting only this part keeps each frame's buffers, read-back
// and window update the size of what is on screen, not of the work area.
inline constexpr float kSurfaceCell = 64;
RectF choose_surface(const RectF& current, const RectF& drawn, float width, float height);

// Milliseconds until the scene needs its next frame: none while nothing
// animates (the frame clock stops), at most kFrameIntervalMs while
// something moves, the wait until a delay or step ends otherwise. Asked
// after a frame (Compositor::frame_due: one look at the clock a frame).
std::optional<uint32_t> comp_next_frame_delay_ms(const CompScene& scene);

// Milliseconds until a change made now is drawn: at once, but never sooner
// than a frame interval after the last frame, so changes that arrive as
// fast as frames (a beat's levels) are drawn at the display rate, not
// twice as often.
uint32_t comp_change_delay_ms(const Compositor& c);

// A still scene whose window target is settling gets one more frame after
// this long, unless a change comes first.
inline constexpr uint32_t kSettleFrameMs = 100;

// The frame clock after a frame was drawn: `moving_before` tells whether
// anything animated when the frame began (Compositor::frame_expected). A frame during which the last
// animation ended showed a moment before that end, so one more frame (at
// once) draws the final values; a still scene whose target is settling
// gets one after kSettleFrameMs; otherwise as comp_next_frame_delay_ms.
std::optional<uint32_t> comp_after_frame_delay_ms(const CompScene& scene, bool moving_before);

}  // namespace velka
