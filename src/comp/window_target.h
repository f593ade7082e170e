#pragma once
// Where a scene's frames go: the window side implements it (a layered
// window presented with UpdateLayeredWindow, window_target_win.h); tests
// can give their own.

#include "comp/comp_error.h"

namespace velka {

struct IslandScene;

class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  // Draws what changed since the last frame and shows it.
  virtual CompResult present(IslandScene& scene) = 0;
};

}  // namespace velka
