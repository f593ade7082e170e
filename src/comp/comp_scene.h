#pragma once
// The composition state of one window as the frame path sees it: the
// compositor, the root of its tree and where its frames go. The island's
// scene (scene/island_scene.h) is one, with its animated pieces.

#include <memory>

#include "comp/compositor.h"
#include "comp/window_target.h"

namespace velka {

struct CompScene {
  std::unique_ptr<Compositor> compositor;  // first of the objects: it outlives what it made
  std::shared_ptr<WindowTarget> window_target;  // where frames go; none: nowhere (tests, snapshots)
  std::shared_ptr<ContainerVisual> root;
};

}  // namespace velka
