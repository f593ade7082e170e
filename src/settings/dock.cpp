/*
 * Turns a Dock into its JSON form and back. That form is an object with one key naming the
 * variant: {"left": 0.25} for an edge, {"corner": "top-left"} for a corner, {"float": {"x": 0.1,
 * "y": 0.2}} for a free place. Both directions use the same name tables, so an array index doubles
 * as the enum or corner number. Reading moves one json::Reader forward and gives back the first
 * error it meets; fields the variant does not use come back as the Dock factories set them.
 */
#include "settings/dock.h"

#include <array>
#include <cmath>

#include "json/record_engine.h"

namespace velka {

namespace {

// In the order of Dock::Kind, as the index is cast to the enum when reading and the enum to the
// index when writing.
constexpr std::array<std::string_view, 6> kVariants = {"top", "bottom", "left", "right", "corner", "float"};
constexpr std::array<std::string_view, 4> kCorners = {"top-left", "top-right", "bottom-left", "bottom-right"};

json::Result<float> read_position(json::Reader& r) {
  auto position = r.read_f32();
  if (!position) return position;
  return json::finite_f32(*position);
}

// `at` is where the value began; the reader is already past the name, so error_here would point
// behind it.
json::Result<uint8_t> corner_from_name(json::Reader& r, size_t at, const std::string& name) {
  for (size_t i = 0; i < kCorners.size(); ++i)
    if (kCorners[i] == name) return static_cast<uint8_t>(i);
  return std::unexpected(r.error_at(
      at, "unknown variant `" + name + "`, expected one of `top-left`, `top-right`, `bottom-left`, `bottom-right`"));
}

json::Result<uint8_t> read_corner(json::Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  size_t at = r.offset();
  if (*kind == json::Kind::String) {
    auto name = r.read_string();
    if (!name) return std::unexpected(name.error());
    return corner_from_name(r, at, *name);
  }
  // The unit-variant form {"top-left": null}.
  if (*kind == json::Kind::Object) {
    if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return std::unexpected(r.error_here("invalid type: map, expected string or map"));
    auto corner = corner_from_name(r, at, **key);
    if (!corner) return corner;
    if (auto n = r.read_null(); !n) return std::unexpected(n.error());
    // A second key is refused, and the reader has to reach the end of this inner object before
    // deserialize_dock looks for the end of the outer one.
    auto end = r.next_key();
    if (!end) return std::unexpected(end.error());
    if (*end) return std::unexpected(r.error_here("invalid type: map, expected string or map"));
    return *corner;
  }
  return std::unexpected(r.error_here(std::string("invalid type: ") + json::kind_name(*kind) + ", expected a corner"));
}

// The float variant's place: both fractions required.
struct FloatPlace {
  float x = 0, y = 0;
};

}  // namespace

}  // namespace velka

namespace velka::json::engine {

// Specialised ahead of read_float, whose read_into call needs it; a specialisation declared after
// that first use would be ill-formed.
template <>
struct Table<FloatPlace> {
  static constexpr std::string_view name = "variant Dock::Float";
  static constexpr auto fields = std::tuple{required("x", &FloatPlace::x), required("y", &FloatPlace::y)};
};

}  // namespace velka::json::engine

namespace velka {

namespace {

json::Result<Dock> read_float(json::Reader& r) {
  FloatPlace place;
  if (auto read = json::engine::read_into(r, place); !read) return std::unexpected(read.error());
  return Dock::floating(place.x, place.y);
}

json::Value float_value(float f) {
  if (!std::isfinite(f)) return json::Value();
  return json::Value(static_cast<double>(f));
}

}  // namespace

json::Value dock_to_json_value(const Dock& dock) {
  json::Value v{json::Object{}};
  switch (dock.kind) {
    case Dock::Kind::Top:
    case Dock::Kind::Bottom:
    case Dock::Kind::Left:
    case Dock::Kind::Right: v.set(kVariants[static_cast<size_t>(dock.kind)], float_value(dock.position)); break;
    // A corner number above 3 would index past kCorners, so it is written as top-left.
    case Dock::Kind::Corner: v.set("corner", std::string(kCorners[dock.corner <= 3 ? dock.corner : 0])); break;
    case Dock::Kind::Float: {
      json::Value xy{json::Object{}};
      xy.set("x", float_value(dock.x));
      xy.set("y", float_value(dock.y));
      v.set("float", std::move(xy));
      break;
    }
  }
  return v;
}

json::Result<Dock> deserialize_dock(json::Reader& r) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != json::Kind::Object)
    return std::unexpected(
        r.error_here(std::string("invalid type: ") + json::kind_name(*kind) + ", expected enum Dock"));
  if (auto b = r.begin_object(); !b) return std::unexpected(b.error());
  size_t at = r.offset();
  auto key = r.next_key();
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(r.error_here("invalid type: empty map, expected enum Dock"));
  size_t variant = kVariants.size();
  for (size_t i = 0; i < kVariants.size(); ++i)
    if (kVariants[i] == **key) variant = i;
  if (variant == kVariants.size())
    return std::unexpected(r.error_at(
        at, "unknown variant `" + **key + "`, expected one of `top`, `bottom`, `left`, `right`, `corner`, `float`"));
  Dock dock;
  // Indexes 0 to 3 are the four edges and cast straight to Dock::Kind: "left" is found at 2, which
  // is Kind::Left.
  if (variant < 4) {
    auto p = read_position(r);
    if (!p) return std::unexpected(p.error());
    dock = Dock::edge(static_cast<Dock::Kind>(variant), *p);
  } else if (variant == 4) {
    auto c = read_corner(r);
    if (!c) return std::unexpected(c.error());
    dock = Dock::at_corner(*c);
  } else {
    auto f = read_float(r);
    if (!f) return std::unexpected(f.error());
    dock = *f;
  }
  // Exactly one key: {"top": 0.5, "left": 0.2} fails here, though its first member was read
  // without error.
  auto end = r.next_key();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(r.error_here("invalid type: map, expected enum Dock with one key"));
  return dock;
}

}  // namespace velka
