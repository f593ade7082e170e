#pragma once
// How kept rasters are named: the look of an item at a fade, the key of a
// part of a large exact raster, and the part of such a raster that a
// frame's area widened to whole cells of the window asks for. The store
// itself (RasterFrames' kept rasters: keeping, finding the nearest of a
// content or a card's family, halving, renaming, growing and letting go)
// is raster_store.cpp.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "comp/raster_frames.h"
#include "comp/raster_pixels.h"

namespace velka::raster {

// What an item of `content` shows at `fade`: its content at full opacity,
// otherwise a look of its own.
uint64_t look_of(uint64_t content, float fade);

// Whether the sorted hashes hold `h`.
inline bool had(const std::vector<uint64_t>& sorted, uint64_t h) {
  return std::binary_search(sorted.begin(), sorted.end(), h);
}

// The key of a part of an exact raster.
uint64_t part_key(const RasterFrames::Part& part);

// The part of the exact placement `whole` inside `r` (window pixels),
// widened to whole cells of the window and kept inside the placement: its
// key names the whole raster and the part, its shift is the part's corner.
RasterFrames::Placement part_of(const RasterFrames::Placement& whole, const IRect& r, RasterFrames::Part& part);

}  // namespace velka::raster
