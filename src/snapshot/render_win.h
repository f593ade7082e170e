#pragma once
// Renders a named painter through the Direct2D canvas into a PNG file.

#include <expected>
#include <string>
#include <string_view>

#include "base/checked.h"

namespace velka {

struct SnapshotRequest {
  std::string name;
  float width = 0, height = 0;  // 0: the painter's default
  std::string state;
  float scale = 1;
  std::string out_path;  // UTF-8; "" gives "<name>.png"
};

// The path written, or what failed.
Checked<std::string, std::string> render_snapshot(const SnapshotRequest& request);

}  // namespace velka
