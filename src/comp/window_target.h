#pragma once
// Where a scene's frames go: the window side implements it (a layered
// window presented with UpdateLayeredWindow, window_target_win.h); tests
// can give their own.

#include <cstdint>

#include "comp/comp_error.h"

namespace velka {

struct IslandScene;

class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  // Draws what changed since the last frame and shows it.
  virtual CompResult present(IslandScene& scene) = 0;
  // Whether what the last frames showed waits for one more frame once the
  // scene is still (pixels put together on the CPU, drawn exactly then).
  virtual bool settling() const { return false; }

  // What the presents did so far: pictures that reached the screen, of
  // them those put together from kept rasters instead of the device, and
  // the pixels of the areas drawn (either way) for them.
  struct Counts {
    uint64_t shown = 0;
    uint64_t from_rasters = 0;
    uint64_t drawn_pixels = 0;
  };
  Counts counts;
};

}  // namespace velka
