#pragma once
// Frames put together from kept rasters, as a system compositor does with
// its textures: each drawn item (a shape, a painted surface, a clip's mask)
// is drawn once into pixels of its own, and later frames that turn, move,
// scale or fade it are made from those pixels on the CPU. A ring that turns for ever then costs a few thousand
// samples a frame and no call into the graphics device, whose round trip
// (drawing, then reading the pixels back for the layered window) is the
// dearest part of a frame where the device is emulated.
//
// While an item only turns, moves, scales a little or fades, its raster is
// sampled (a little soft between pixels); once it comes to rest it is drawn
// exactly again, and once the whole scene rests the canvas draws whatever
// was put together here, so a still screen is never soft. A frame is put
// together this way only when everything it draws in the changed area kept
// its content since the frame before, or is a card (a rectangle or rounded
// rectangle in one colour) that only changed its size, drawn from a small
// raster with its corners, or is a stroke drawn on by its trim, shown from
// a raster of its whole stroke cut to what the trim keeps: any other item
// that changes its shape every frame, or is too large to keep, sends the
// frame through the canvas.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "comp/display_list.h"
#include "comp/raster_pixels.h"

namespace velka {

// An item to draw into a block of width x height pixels, with its transform
// already mapping it there (pixel (0, 0) is the block's top-left).
struct RasterJob {
  DisplayItem item;
  uint32_t width = 0, height = 0;
};

// Draws every job into a block of its size, in the jobs' order; false when
// it could not (the frame is then drawn through the canvas).
using Rasterizer = std::function<bool(const std::vector<RasterJob>& jobs, std::vector<PixelBlock>& blocks)>;

class RasterFrames {
 public:
  // Items larger than this many pixels are not kept (a panel's layer is).
  static constexpr uint64_t kLargestRaster = 1024 * 768;
  // An item at rest whose exact raster would be larger than this is kept
  // only in the part the frame draws, widened to cells of kPartCell pixels
  // of the window, so that a cover drifting over a panel's stacked layers
  // makes rasters of the cover's area, not of every layer whole. A frame
  // that needs more of it than its kept part holds makes it whole.
  static constexpr uint64_t kWholeRaster = 256 * 256;
  static constexpr int32_t kPartCell = 64;
  // Kept pixels beyond this are let go, the longest unused first.
  static constexpr uint64_t kKeptPixels = 4 * 1024 * 1024;
  // Rasters no frame used for this many frames are let go.
  static constexpr uint64_t kUnusedFrames = 240;
  // Rasters of a drawing of at least this many calls are dear (the device
  // pays per call where it is emulated): up to kDearPixels of them are
  // kept past kUnusedFrames.
  static constexpr size_t kDearCalls = 16;
  static constexpr uint64_t kDearPixels = 256 * 1024;

  // The rules each item's choice follows (RasterFrames::choose), one row
  // for each case a frame must not stall on; the comp README names the
  // benchmark row each was measured on, and raster_frames_test a test of
  // each row.
  struct Rules {
    // Reach: a kept raster is sampled for an item drawn at most this much
    // larger or smaller than it was drawn; past that a new one is made, or
    // a larger one is halved (box-filtered, on the CPU) until it is within.
    static constexpr float kScaleReach = 1.5f;
    // Faint reach: past reach of every raster kept of it, an item fading
    // below kFaint (its groups' opacity included: the corner's ring fading
    // in from well over twice its size as the dial collapses) is sampled
    // from one as far as kFaintReach off its scale rather than stall the
    // frame for a drawing the next few frames no longer want.
    static constexpr float kFaint = 0.6f;
    static constexpr float kFaintReach = 2.5f;
    static constexpr bool faint(float opacity) { return opacity < kFaint; }
    // Card: a card (a rectangle or rounded rectangle in one colour) that
    // changes its size is stretched from a kept raster of its family whose
    // corners are at most kCornerReach larger or smaller, or within
    // kCornerSlack pixels (small corners springing from nothing would want
    // a raster every frame); the rim's width goes with them.
    static constexpr float kCornerReach = 1.2f;
    static constexpr float kCornerSlack = 0.75f;
    // How far kept corners are from the card's, as a scale (just over 1
    // within the slack, the nearer the lower).
    static float corner_reach(float kept, float now);
    // Card at rest: a card stretched from a card raster in the frame before
    // that now holds still (a spring given a new size starts where the pill
    // stands) is drawn from a small raster of its corners drawn with its
    // edges at the card's own fractions of a pixel, each pixel a texel
    // copied, not from an exact raster of all of it. Only at full opacity
    // (the texels are copied as they are), and only when its corners lie
    // within kCardRestSlack pixels of the sixteenths of a pixel that raster
    // is drawn at, so that it gives the card's own pixels; and only when
    // that raster, if it must be made, is smaller than the exact pixels
    // the frame would make instead (a disc is all corners, and of a large
    // panel a frame may draw only a band: either costs less drawn exactly).
    // A large one that would wait for a growth beside it (deferred) waits,
    // and rests as one stretched the frame before once nothing grows.
    static constexpr float kCardRestSlack = 1.0f / 512;
    static constexpr bool corners_cheaper(uint64_t corner_pixels, uint64_t exact_pixels) {
      return corner_pixels < exact_pixels;
    }
    static constexpr bool rests_as_card(bool stretched_before, float fade, Point corners_off) {
      auto within = [](float off) { return !((off < 0 ? -off : off) > kCardRestSlack); };
      return stretched_before && fade == 1 && within(corners_off.x) && within(corners_off.y);
    }
    // Ahead: a new raster of an item grown past its own size and past every
    // raster kept of it (a ring bursting out of its disc, a chord's whole
    // stroke zooming with the dial) is drawn kAhead larger, while that
    // stays within kWholeRaster, so that one raster serves the rest of the
    // growth and the way back down.
    static constexpr float kAhead = 1.4f;
    static constexpr bool draws_ahead(bool kept_before, float least_stretch, uint64_t pixels) {
      return kept_before && least_stretch >= 1 &&
             static_cast<float>(pixels) * kAhead * kAhead <= static_cast<float>(kWholeRaster);
    }
    // Budget: at most this many new rasters, and pixels of them, are made
    // for one frame; an item past it is sampled where a kept raster is near,
    // else the frame goes to the canvas, and what it asked for within the
    // budget is made all the same, so that the next frame finds it.
    static constexpr size_t kNewPerFrame = 48;
    static constexpr uint64_t kNewPixelsPerFrame = 2 * 1024 * 1024;
    static constexpr bool within_budget(size_t rasters, uint64_t pixels, uint64_t more) {
      return rasters < kNewPerFrame && pixels + more <= kNewPixelsPerFrame;
    }
    // Deferred: a large item that comes to rest while a card still grows
    // keeps the pixels it was last sampled with, for at most kWaitFrames
    // frames; the frame at rest, or one after a frame that moved nothing or
    // grew no card (what moves beside it, a dial turning for ever, does not
    // hold it back), draws it exactly.
    static constexpr uint64_t kWaitFrames = 60;
    static constexpr bool waits(bool card_grows, bool waited_before, uint64_t waited) {
      return card_grows && !(waited_before && waited >= kWaitFrames);
    }
    static constexpr bool drawn_exactly(bool last_moved, bool last_grew, uint64_t waited) {
      return !last_moved || !last_grew || waited >= kWaitFrames;
    }
    // One that a frame after the growth made exact only where that frame
    // drew (round a caret) shows its sampled pixels elsewhere until the
    // frame at rest draws them through the canvas; a scene kept from rest
    // by nothing but a step at least kStepAhead seconds away (a caret's
    // blink), after a frame that moved nothing, is at rest for that, and
    // one that waits its longest is drawn exactly in the frame after.
    static constexpr double kStepAhead = 0.1;
    static constexpr bool rests_but_for_a_step(bool last_moved, std::optional<double> next_motion_in) {
      return !last_moved && next_motion_in && *next_motion_in >= kStepAhead;
    }
    // Never deferred: the frame at rest goes to the canvas whole; a look
    // new to the frame gets an exact raster of its own only while others
    // move, or when it is a picture painted again in its place in
    // kRepaintedAgain frames running, the frame clock still for at most
    // kRepaintGap seconds since the one before (an answer streaming into a
    // panel that keeps its size: later repaints carry those pixels and
    // paint only what changed; not a countdown's second). The time frames
    // take to be drawn and shown does not count: a busy machine's frames
    // may each take longer than the gap, and a countdown's pause is its
    // own timer's, which no machine's speed shortens. And it is no clip's
    // mask (the canvas draws
    // it otherwise: what changed its look once may change it again, and a
    // look changed once, a click's, costs the canvas less than a raster);
    // a large layer made exact at rest while a card grows sends the frame
    // to the canvas, and frames after the growth keep only the part they
    // draw.
    static constexpr uint32_t kRepaintedAgain = 3;
    static constexpr double kRepaintGap = 0.25;
    static constexpr bool enters_by_raster(bool others_move, bool repainted_again, bool mask) {
      return (others_move || repainted_again) && !mask;
    }
    static constexpr bool to_canvas(bool card_grows, bool large_made_at_rest) {
      return card_grows && large_made_at_rest;
    }
  };

  // What the frame the compositor just ticked to must draw: `damage` and,
  // where an item now at rest was last sampled from a raster, its bounds,
  // so that it is drawn exactly; once the whole scene is at rest (nothing
  // animates and nothing changed), also everything put together from
  // rasters since the canvas last drew it. Whether anything still moves is
  // the frame clock's answer after the tick (Compositor::frame_due), which
  // reuses the tick's walk of the tree and serves the frame clock after the
  // frame as well: the plan walks nothing.
  struct Plan {
    RectF area;
    bool at_rest = false;
  };
  Plan plan(Compositor& clock, const DisplayList& list, const RectF& damage) const;
  // Whether pixels put together from rasters wait for a frame at rest.
  bool settling() const { return composed_.w > 0 || !waiting_.empty(); }

  // Draws `area` (window pixels, whole) of the list into `pixels`, whose
  // (0, 0) shows the window's pixel `origin` and whose rows are `stride`
  // pixels apart, from kept rasters and a few new ones. False, with nothing
  // drawn, when the frame is to be drawn through the canvas instead: always
  // `at_rest`, so that a still screen shows exactly what the canvas draws.
  // Either way the frame's items are remembered, so that the next frame
  // can be put together from what kept its content. `parts`, when given,
  // are the rectangles inside `area` that changed (comets on opposite
  // sides of a dial): only they are put together, and the pixels between
  // them are kept.
  //
  // With `left`, a frame where a large item's look changed (a panel
  // repainted for a click) but its kept pixels, carried over by
  // `repainted`, hold part of what it draws there is put together there,
  // and the rest of the changed parts is left in `left` for the canvas to
  // draw (true is returned; `left` is empty when nothing is left).
  bool draw(const DisplayList& list, const RectF& area, Point origin, uint32_t* pixels, size_t stride,
            const Rasterizer& rasterize, bool at_rest = false, std::span<const RectF> parts = {},
            std::vector<RectF>* left = nullptr);

  // Pictures painted again where they were (SceneFrames::repaints): the
  // exact rasters kept of what each drew before are kept as rasters of
  // what it draws now, so a panel repainted for a heart keeps its pixels
  // round a drifting cover. Where what changed lies in such a raster, the
  // next draw paints that much of it again first. A repaint whose clip
  // scrolled moves the kept pixels inside it as the window's move, and
  // paints the rows the move uncovers.
  // `now` is the frame's tick on the frame clock (the compositor's).
  void repainted(const DisplayList& list, std::span<const Repaint> repaints, double now);
  // The frame went to the screen at `now` on the same clock: the frame
  // clock stands still from then until the next frame's tick. A frame not
  // told of is taken to be shown at its tick.
  void shown(double now) { shown_at_ = now; }

  // Lets every kept raster go (the device that drew them was lost).
  void clear();

  size_t kept() const { return kept_.size(); }
  uint64_t kept_pixels() const { return kept_pixels_; }
  // Items the last frame put together drew by sampling a raster (not its
  // exact pixels), and those at rest still showing the pixels they were
  // last sampled with.
  size_t sampled() const { return sampled_.size() + waiting_.size(); }

  // Each row's runs of drawn pixels in a kept raster.
  using Runs = PixelRuns;

  // How one item of a frame is drawn: the choice RasterFrames::choose makes
  // under the Rules (raster_frames.cpp).
  struct Choice;

  // How one item lies over a raster of its own. Public for the tests.
  struct Placement {
    uint64_t key = 0;
    Matrix to_raster;  // the item's units to raster pixels
    uint32_t width = 0, height = 0;
    int32_t shift_x = 0, shift_y = 0;  // exact: the raster's pixel (0, 0) in the window
  };
  // The raster of the item exactly as it is drawn now: its whole
  // transform but for a shift by whole pixels, its fade folded in. Copied
  // pixel for pixel while the item keeps its look and moves by whole pixels.
  static Placement place(const DisplayItem& item);
  static Placement exact(uint64_t look, const Matrix& transform, const RectF& local_bounds, float spread);
  // A raster in the item's own axes (its turn taken out) at full opacity,
  // sampled for every turn, move, small change of scale and fade.
  static Placement own_axes(uint64_t content, const Matrix& transform, const RectF& local_bounds, float spread);

  // Of an exact raster too large to make whole for the part a frame
  // draws: which raster it is part of, and where in it (pixels from that
  // raster's top-left, right and bottom exclusive).
  struct Part {
    uint64_t whole = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

 private:
  // The per-frame choice and the frame put together (raster_frames.cpp).
  // One frame's plan, and one item of it as the frame draws it.
  struct Frame;
  struct Drawn;
  // Splits off for the canvas what a repainted large item draws outside
  // its kept part (`left`).
  void leave_to_canvas(Frame& f) const;
  // Each item's choice; a look new to the frame and a large item come to
  // rest after it was sampled are chosen again once every item is.
  Choice choose(Frame& f, const Drawn& d);
  Choice choose_entering(Frame& f, const Drawn& d);
  Choice choose_stopped(Frame& f, const Drawn& d);
  // Asks for the exact pixels of `c.piece` (its part of a large item), to
  // be blitted; false when the frame's budget is spent.
  static bool exact_piece(Frame& f, const DisplayItem& drawn, float fade, Choice& c);
  // Draws a card at rest that was stretched the frame before from a card
  // raster with its edges where the card's lie in their pixels, asked for
  // when none is kept (Rules::rests_as_card); false when the rule does not
  // hold or the frame's budget is spent.
  bool card_where_it_rests(Frame& f, const Drawn& d, bool stretched_before, Choice& c);
  // Every item's choice, and what the next frame needs to know of each.
  void plan_choices(Frame& f);
  // Makes the new rasters the plan asked for; false when they could not be.
  bool make(Frame& f, const Rasterizer& rasterize);
  // Keeps a large item that waited, drawn exactly now, waiting when the
  // frame draws only part of it (Rules::rests_but_for_a_step).
  void still_waits(Frame& f, const Drawn& d) const;
  // Forgets what the canvas draws over, for a frame it draws.
  void drawn_by_canvas(const Frame& f, bool at_rest);

  // The raster store (raster_store.cpp): the rasters kept between frames,
  // by key, and the indexes that find them by content and by the exact
  // raster they are part of.
  struct Kept {
    PixelBlock block;
    Runs spans;
    Matrix to_raster;
    uint64_t content = 0;  // what it shows at full opacity; 0 when a fade is folded in
    uint64_t used = 0;     // the frame that last used it
    Part part;             // whole == 0: all of its placement
    // A rounded card of any size (content: its kind, brush and rim): its
    // corner radii in pixels and the margin around it, whole pixels.
    Point corners{-1, -1};
    float margin = 0;
    bool dear = false;  // of a drawing the device is slow to draw again
  };
  void keep(uint64_t key, PixelBlock block, const Matrix& to_raster, uint64_t content, const Part& part,
            Point corners = {-1, -1}, float margin = 0);
  // The kept card raster of `family` whose corners are nearest to `radii`.
  const std::pair<const uint64_t, Kept>* nearest_card(uint64_t family, Point radii) const;
  // A kept part of the exact raster `whole` holding the given part, or 0.
  uint64_t part_holding(const Part& wanted) const;
  void drop(std::unordered_map<uint64_t, Kept>::iterator it);
  // Lets the raster go from the kept ones, handing it over.
  Kept take(std::unordered_map<uint64_t, Kept>::iterator it);
  // Keeps the raster `from` as `to`, a part of the exact raster `whole`
  // (0: none), showing `content` at full opacity when it did so before.
  void rename(uint64_t from, uint64_t to, uint64_t content, uint64_t whole);
  // The same, its pixels in the top-left corner of a raster grown to
  // width x height (the rest transparent until it is painted); false when
  // it cannot be.
  bool grow(uint64_t from, uint64_t to, int32_t width, int32_t height, uint64_t content, uint64_t whole);
  // Lets go of the rasters no frame used for kUnusedFrames (but those of
  // what the frame still shows, and dear ones within kDearPixels), then,
  // past kKeptPixels, the longest unused, dear ones last.
  void let_go();
  // Halved copies of the smallest kept raster of `content` drawn larger
  // than reach under `transform`, down to one within it; false when none.
  bool halve_toward(uint64_t content, const Matrix& transform);
  // The own-axes raster to make of `content` under `transform`: grown past
  // its own size and past every raster kept of it drawn Rules::kAhead
  // larger.
  Placement ahead_of(uint64_t content, const Matrix& transform, const RectF& local_bounds, float spread) const;
  // The kept raster of `content` that samples best under `transform`.
  const Kept* nearest(uint64_t content, const Matrix& transform, float reach = Rules::kScaleReach) const;

  std::unordered_map<uint64_t, Kept> kept_;
  std::unordered_map<uint64_t, std::vector<uint64_t>> by_content_;  // full-opacity rasters of each content
  std::unordered_map<uint64_t, std::vector<uint64_t>> parts_;       // kept parts of each exact raster
  std::vector<uint64_t> seen_;  // contents of the last frame's items, sorted
  std::vector<uint64_t> last_;  // hashes of the last frame's items, sorted
  std::vector<uint64_t> seen_next_, last_next_, places_next_;  // the frame's own, filled as it goes
  std::vector<uint64_t> places_;  // where the last frame's items were (DisplayItem::place), sorted
  // Exact placements of the whole strokes the last frame's trimmed ones
  // were cut from, sorted, and the frame's own.
  std::vector<uint64_t> trims_, trims_next_;
  // Items the last frame drew from card rasters (a pill as it grows, or
  // held still on its way), sorted, and the frame's own.
  std::vector<uint64_t> cards_, cards_next_;
  std::unordered_map<uint64_t, RectF> sampled_;  // items drawn by sampling, by hash: their bounds
  struct Waiting {
    RectF bounds;
    uint64_t since = 0;  // the frame it stopped in
    bool in_part = false;  // made exact in part since the growth ended
  };
  std::unordered_map<uint64_t, Waiting> waiting_;  // at rest, sampled, not yet drawn exactly
  bool moved_ = false;  // the last frame sampled something that moves
  bool grew_ = false;   // the last frame stretched a card that grows
  // Carrying a repaint over (raster_repaint.cpp).
  // Areas of kept rasters a repaint changed (raster pixels, in `at`), and
  // the item that paints them.
  struct Patch {
    uint64_t key = 0;
    Part at;
    DisplayItem item;
  };
  std::vector<Patch> patches_;
  // When each picture's place was last painted again (the frame, and
  // `still_` then) and how many times running (the frame clock still for
  // at most Rules::kRepaintGap between them) it was, and the places
  // painted again now in Rules::kRepaintedAgain frames running.
  struct Repainted {
    uint64_t frame = 0;
    double still = 0;
    uint32_t running = 0;
  };
  std::unordered_map<uint64_t, Repainted> repainted_at_;
  std::vector<uint64_t> repainted_again_;
  // Seconds the frame clock stood still between frames, all told, and when
  // the last frame was shown.
  double still_ = 0;
  std::optional<double> shown_at_;
  // The steps of `repainted`: counts the repaints of the frame ticked at
  // `now` (repainted_again_), then keeps the rasters of each under its new
  // drawing, with what it changed in them to be painted (patches_).
  void count_repaints(const DisplayList& list, std::span<const Repaint> repaints, double now);
  void carry_over(const Repaint& r, const DisplayItem& now);
  // Paints the patches into their rasters; those it cannot paint are let go.
  void patch(const Rasterizer& rasterize);
  RectF composed_;
  uint64_t frame_ = 0;
  uint64_t kept_pixels_ = 0;
};

// A clip's mask as an item: the clip geometry filled in opaque white under
// the group's transform.
DisplayItem mask_item(const DisplayItem& group);

}  // namespace velka
