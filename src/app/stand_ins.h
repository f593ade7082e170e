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
#include "media/media_info.h"
#include "sound/band_levels.h"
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
// The now-playing records are the media module's (media/media_info.h),
// the beat levels the sound module's (sound/band_levels.h).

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

