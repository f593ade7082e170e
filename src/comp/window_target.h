#pragma once
// Where a scene's frames go: the window side implements it (a layered
// window presented with UpdateLayeredWindow, window_target_win.h); tests
// can give their own.

#include <cstdint>
#include <memory>

#include "comp/comp_error.h"

namespace velka {

struct CompScene;
struct PixelBlock;
class Picture;

class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  // Draws what changed since the last frame and shows it.
  virtual CompResult present(CompScene& scene) = 0;
  // Whether what the last frames showed waits for one more frame once the
  // scene is still (pixels put together on the CPU, drawn exactly then).
  virtual bool settling() const { return false; }
  // Draws `picture` at `scale` pixels per unit into `out`, width x height
  // premultiplied pixels, with the device the frames go through; false when
  // there is none (the picture then stays a drawing).
  virtual bool paint_pixels(const std::shared_ptr<const Picture>& picture, float scale, uint32_t width,
                            uint32_t height, PixelBlock& out) {
    (void)picture, (void)scale, (void)width, (void)height, (void)out;
    return false;
  }

  // What the presents did so far: pictures that reached the screen, of
  // them those put together from kept rasters instead of the device, and
  // the pixels of the areas drawn (either way) for them; frames that went
  // through the device, and parts copied from the pixels it drew for the
  // same drawing before instead; passes through the device for kept
  // rasters, and rasters drawn without one.
  struct Counts {
    uint64_t shown = 0;
    uint64_t from_rasters = 0;
    uint64_t drawn_pixels = 0;
    uint64_t through_device = 0;
    uint64_t from_kept_parts = 0;
    uint64_t raster_passes = 0;
    uint64_t rasters_off_device = 0;
  };
  Counts counts;
};

}  // namespace velka
