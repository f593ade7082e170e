#pragma once
// The painters the snapshot tool can render, by name.

#include <span>
#include <string_view>

#include "gfx/canvas.h"

namespace velka {

// Paints the whole width x height area (in units, one unit a pixel at scale
// 1); `state` names the state to show (each painter documents its own; ""
// is the default).
using SnapshotPaint = void (*)(Canvas& canvas, float width, float height, std::string_view state);

struct SnapshotPainter {
  std::string_view name;
  float width = 0, height = 0;  // the default size
  std::string_view states;      // what `state` may be, for --list
  SnapshotPaint paint = nullptr;
};

std::span<const SnapshotPainter> snapshot_painters();
const SnapshotPainter* find_snapshot_painter(std::string_view name);

}  // namespace velka
