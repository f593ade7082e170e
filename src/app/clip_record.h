#pragma once
// The record of clipboard.json: an entry as an object of "kind", "text",
// "at" and "pinned", written in that order. "kind", "text" and "at" are
// required, a missing "pinned" is false, and a key given twice takes its
// later value. Images are never written, so an "Image" entry (which would
// come back without its picture) does not read.

#include <tuple>

#include "island/island_types.h"
#include "json/record_engine.h"

namespace velka {

// "Text", "Link" or "Code".
json::Result<ClipKind> read_clip_kind(json::Reader& reader);
void write_clip_kind(json::Writer& writer, ClipKind kind);

}  // namespace velka

namespace velka::json::engine {

template <>
struct Table<ClipItem> {
  static constexpr std::string_view name = "ClipItem";
  static constexpr json::RecordRules rules{.objects_only = true, .later_key_wins = true};
  static constexpr auto fields = std::tuple{
      required("kind", &ClipItem::kind, codec<read_clip_kind, write_clip_kind>),
      required("text", &ClipItem::text),
      required("at", &ClipItem::at),
      field("pinned", &ClipItem::pinned),
  };
};

}  // namespace velka::json::engine
