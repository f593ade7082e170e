#pragma once
// Stand-ins for records that belong to modules the program does not have yet.
// Each block is replaced by an include of its owner's header once that module
// exists; the interface thread only moves these values around, so a block can
// go without touching the code that carries them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "digest/records.h"

#include "claude/bridge/bridge_event.h"
#include "claude/state/claude_state.h"
#include "claude/state/session_files.h"
#include "claude/usage/usage_summary.h"

namespace velka {

// ---- Claude Code integration ----
// The bridge event, the session-file record, the turn notice, the Claude
// state and the usage summary are the integration's own (claude/bridge,
// claude/state, claude/usage).
using usage::UsageSummary;

// ---- Media, lyrics and sound ----
struct MediaInfo {
  bool has_session = false;  // no session: the start value
  std::string title;
  std::string artist;
  std::string source_app;
  bool playing = false;
};
struct CoverImage {
  std::vector<uint8_t> pixels;  // premultiplied BGRA8, row after row
  uint32_t width = 0;
  uint32_t height = 0;
};
struct BandLevels {
  std::array<float, 12> bands{};  // 0..1, low bands first
};
struct LyricLine {
  double start_seconds = 0;
  std::string text;
};
struct LyricsResult {
  std::optional<std::string> track_key;
  std::optional<std::vector<LyricLine>> lines;
};

// ---- Panels I ----
struct PlanBlock {
  std::string id;
  std::string title = "Homework";
  uint32_t minutes = 0;
  std::optional<std::string> start;
  bool done = false;
};
struct TodayNote {
  std::string path;
};

// ---- School digest ----
// The records are the digest module's; the feeds below are the client's.
using digest::Alert;
using digest::Ask;
using digest::Digest;
using digest::Report;
struct Feed {
  std::vector<Ask> asks;
  std::vector<Ask> active;
  std::string panelUrl;
};
struct UrgentFeed {
  std::vector<Alert> alerts;
  std::vector<std::string> withdrawn;
};
struct MaterialsState {};

// ---- Mood playlists ----
struct MoodUpdate {};
struct Memory {};
struct MoodState {};  // Idle until mood playlists exist

// ---- Centre rules ----
struct CentreAssistantAnswer {
  std::string summary;
  std::string set_name;
};
struct CentreStatus {};  // none
struct CentreUndo {};

}  // namespace velka

