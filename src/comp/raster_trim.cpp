/*
 * Turns a trimmed item into its untrimmed one by overwriting a copy with what the trim carries.
 */
#include "comp/raster_trim.h"

namespace velka::raster {

DisplayItem whole_stroke(const DisplayItem& item) {
  // Needs an item whose trim is set.
  const DisplayTrim& t = *item.trim;
  DisplayItem whole = item;
  whole.geometry = t.geometry;
  whole.transform = t.transform;
  whole.local_bounds = t.local_bounds;
  whole.spread = t.spread;
  whole.content = t.content;
  whole.trim = nullptr;
  return whole;
}

}  // namespace velka::raster
