#pragma once
// The field tables of the mood records that are read from or written as JSON
// (the model's answer, the catalogue reply and the history file), served by
// the same table-driven reader and writer as the digest records: object or
// array form, unknown keys skipped, absent keys empty, a key given twice or of
// another type an error.

#include "json/record_engine.h"
#include "mood/catalogue.h"
#include "mood/history.h"
#include "mood/records.h"

namespace velka {

// The kind the engine does not know: a fate by its name (or {"Name":null}).
json::Result<void> read_into(json::Reader& reader, SongFate& out);
void write_value(json::Writer& writer, SongFate fate);

struct HistoryFile {
  std::vector<Record> lists;
};

}  // namespace velka

namespace velka::json::engine {

// clang-format off
// A moment of the week is whole or refused: all three keys are required.
template <>
struct Table<When> {
  static constexpr std::string_view name = "When";
  static constexpr auto fields = std::tuple{
      required("day", &When::day),
      required("hour", &When::hour),
      required("minute", &When::minute),
  };
};

template <>
struct Table<ReplyTrack> {
  static constexpr std::string_view name = "ReplyTrack";
  static constexpr auto fields = std::tuple{
      field("title", &ReplyTrack::title),
      field("artist", &ReplyTrack::artist),
      field("reason", &ReplyTrack::reason),
  };
};

template <>
struct Table<Reply> {
  static constexpr std::string_view name = "Reply";
  static constexpr auto fields = std::tuple{
      field("title", &Reply::title),
      field("vibe", &Reply::vibe),
      field("card", &Reply::card),
      field("design", &Reply::design),
      field("palette", &Reply::palette),
      field("tracks", &Reply::tracks),
  };
};

template <>
struct Table<SmartSong> {
  static constexpr std::string_view name = "SmartSong";
  static constexpr auto fields = std::tuple{
      field("name", &SmartSong::name),
      field("id", &SmartSong::id),
      field("singer", &SmartSong::singer),
  };
};

template <>
struct Table<SmartSongs> {
  static constexpr std::string_view name = "SmartSongs";
  static constexpr auto fields = std::tuple{field("itemlist", &SmartSongs::itemlist)};
};

template <>
struct Table<SmartData> {
  static constexpr std::string_view name = "SmartData";
  static constexpr auto fields = std::tuple{field("song", &SmartData::song)};
};

template <>
struct Table<Smartbox> {
  static constexpr std::string_view name = "Smartbox";
  static constexpr auto fields = std::tuple{field("data", &Smartbox::data)};
};

template <>
struct Table<Heard> {
  static constexpr std::string_view name = "Heard";
  static constexpr auto fields = std::tuple{
      field("title", &Heard::title),
      field("artist", &Heard::artist),
      field("id", &Heard::id),
      field("secs", &Heard::secs),
      field("length", &Heard::length),
      field("fate", &Heard::fate),
      field("liked", &Heard::liked),
  };
};

template <>
struct Table<Record> {
  static constexpr std::string_view name = "Record";
  static constexpr auto fields = std::tuple{
      field("id", &Record::id),
      field("when", &Record::when),
      field("asked", &Record::asked),
      field("brief", &Record::brief),
      field("title", &Record::title),
      field("vibe", &Record::vibe),
      field("songs", &Record::songs),
      field("verdict", &Record::verdict),
  };
};

template <>
struct Table<HistoryFile> {
  static constexpr std::string_view name = "Memory";
  static constexpr auto fields = std::tuple{field("lists", &HistoryFile::lists)};
};
// clang-format on

}  // namespace velka::json::engine
