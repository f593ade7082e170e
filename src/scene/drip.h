#pragma once
// The drip: the model picker pours out of the panel's edge like a drop of
// liquid, a black neck stretching between the edge and the drop, then
// springs into its rounded rectangle while the neck snaps back; closing
// springs it back in. The motion is sampled into 49 key frames of the
// picker's card (shape slot 24) and of the neck's two paths.

#include <vector>

#include "base/checked.h"
#include "comp/geometry_source.h"
#include "scene/island_scene.h"

namespace velka {

inline constexpr uint32_t kDripSlot = 24;
inline constexpr int kDripFrames = 49;

// The neck: an hourglass bridge from the panel's edge to the drop. A flat
// one (all half-widths 0, every y at `top`) covers nothing.
struct DripShape {
  float cx = 0, top = 0, neck_bottom_y = 0;
  float top_half = 0, neck_bottom_half = 0, shoulder_half = 0, neck_top_half = 0;
  float shoulder_y = 0, neck_top_y = 0;
};

struct DripFrame {
  float x = 0, y = 0, w = 0, h = 0;  // the drop
  float progress = 0;                // k / 48
  float radius = 0;
  DripShape shape;
};

struct DripSpring {
  float period = 0;  // seconds, already times the motion scale
  float damping = 0;
};

// Everything a frame of the drip is computed from, in drip space (the drip
// always grows towards +y there).
struct DripCurve {
  RectF S, T;
  bool opening = true;
  float edge = 0;      // the panel's hanging edge
  float max_neck = 0;  // the widest half-width where the neck meets the panel
  float sx = 0, tx = 0;  // centre x of source and target
  RectF M;             // where the drop pauses
  float m = 1;         // the motion scale
  DripSpring A, B, C;
  float d0 = 0;     // the pour, opening only
  float total = 0;  // seconds
};

// The curve of a drip from S to T hanging from panel P (flip: the island
// hangs from the bottom of the screen and the drip grows upwards).
DripCurve drip_curve(const RectF& P, const RectF& S, const RectF& T, bool opening, bool flip, float motion_scale);

// Frame k (0 ... 48) at t = total x k / 48, appended to `frames`.
void sample_drip_curve(int k, const DripCurve& curve, std::vector<DripFrame>& frames);

// The 49 frames of a drip, the last exactly at the target (opening) or at
// a point in its centre (closing), rectangles back in panel space.
std::vector<DripFrame> drip_frames(const RectF& P, const RectF& S, const RectF& T, bool opening, bool flip,
                                   float motion_scale);

// The neck's body: one closed figure of 11 segments with lips reaching
// into the panel and the drop; and its outline: the four curved sides.
GeometrySource::Figure build_shape_path_11(const DripShape& s);
std::vector<GeometrySource::Figure> build_shape_path_4(const DripShape& s);

// The neck's visual above the pill, made on first use.
Checked<DripVisual, CompError> comp_drip_visual(IslandScene& scene);

// Pours the picker's card from S to T (T becomes the rectangle it really
// ends in, also slot 24's). In instant mode the card jumps to T (closing:
// to nothing) with radius 24.
CompResult comp_build_drip(IslandScene& scene, const RectF& P, const RectF& S, RectF& T, bool opening, bool flip);

}  // namespace velka
