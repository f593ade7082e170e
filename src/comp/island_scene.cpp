#include "comp/island_scene.h"

namespace velka {

IslandScene comp_init(float scale) {
  IslandScene scene;
  scene.scale = scale;
  return scene;
}

}  // namespace velka
