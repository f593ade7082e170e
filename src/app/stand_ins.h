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

#include <variant>

#include "centre/assistant.h"
#include "centre/rules.h"
#include "centre/sets.h"
#include "digest/materials.h"
#include "digest/records.h"
#include "mood/history.h"
#include "mood/playback.h"
#include "mood/records.h"
#include "gfx/rgba.h"
#include "views/plan_client.h"
#include "views/today_note.h"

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
// The plan's blocks are the Today module's (views/plan_client.h).

// ---- School digest ----
// The records and the polled feeds are the digest module's.
using digest::Alert;
using digest::Ask;
using digest::Digest;
using digest::Report;
using digest::Feed;
using digest::UrgentFeed;
// The class-materials job (idle at start) is the digest module's: a running
// search is not announced; idle and a notice take a new test request.
using digest::MaterialsJob;

// ---- Mood playlists ----
// The records, the history and the play state are the mood module's own
// (mood/records.h, mood/history.h, mood/playback.h).

// ---- Centre rules ----
// The rule model, the sets, the status line, the undo slot and the
// assistant's answer are the centre module's (centre/).

}  // namespace velka

