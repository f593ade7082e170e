#pragma once
// Where the island sits, and its JSON forms in the settings file.

#include <cstdint>
#include <string_view>

#include "json/json.h"

namespace velka {

struct Dock {
  enum class Kind : uint8_t { Top, Bottom, Left, Right, Corner, Float };
  Kind kind = Kind::Top;
  float position = 0.5f;  // edges: the fraction along the edge
  uint8_t corner = 0;     // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  float x = 0, y = 0;     // float: fractions of the work area
  bool operator==(const Dock&) const = default;

  static Dock edge(Kind kind, float position) { return Dock{kind, position, 0, 0, 0}; }
  static Dock at_corner(uint8_t corner) { return Dock{Kind::Corner, 0.5f, corner, 0, 0}; }
  static Dock floating(float x, float y) { return Dock{Kind::Float, 0.5f, 0, x, y}; }
};

json::Value dock_to_json_value(const Dock& dock);
json::Result<Dock> deserialize_dock(json::Reader& reader);

}  // namespace velka
