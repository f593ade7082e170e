#pragma once
// The small value types of the island that the App record holds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/geometry.h"  // RectF: one rectangle type for the model and the painters
#include "island/panel_action.h"

namespace velka {

using Instant = std::chrono::steady_clock::time_point;
// Window and monitor handles as the portable code carries them.
using WindowHandle = void*;
using MonitorHandle = void*;

// What the island shows; one byte (17 is never stored).
enum class IslandMode : uint8_t {
  ShelfClaude = 0,
  ShelfToday = 1,
  ShelfClipboard = 2,
  ShelfSettings = 3,
  Sliver = 4,
  Home = 5,
  Alert = 6,
  Ask = 7,
  Urgent = 8,
  Digest = 9,
  ChatReady = 10,
  ReportReady = 11,
  Report = 12,
  Materials = 13,
  MaterialsReady = 14,
  Mood = 15,
  Expanded = 16,
  Chat = 18,
};

constexpr IslandMode shelf_mode(uint8_t tab) { return static_cast<IslandMode>(tab & 3); }

enum class InputMode : uint8_t {
  QuickChat = 0,
  TodayTask = 1,
  ClipboardSearch = 2,
  CentreRequest = 3,
  SetName = 4,
  TestRequest = 5,
  MoodText = 6,
  Off = 7,
};

enum class PanelKind : uint8_t { Home, Claude, Focus, Media, Usage, Today, Clipboard, Chat, Mood, Settings, Session, None = 11 };

// A panel kind as two bytes: the kind and, for Session, the live-session index.
struct PanelItem {
  PanelKind kind = PanelKind::None;
  uint8_t index = 0;
  friend bool operator==(const PanelItem&, const PanelItem&) = default;
};

struct SettingsTarget {
  enum class Kind : uint8_t { Rule, Otherwise, Tuning } kind = Kind::Rule;
  uint32_t rule_index = 0;
  friend bool operator==(const SettingsTarget&, const SettingsTarget&) = default;
};

enum class ShelfTab : uint8_t { Claude = 0, Today = 1, Clipboard = 2, Settings = 3 };

// What the panel painter draws; the frame remembers the last one to see a
// view change, so two views are equal only with the same tab or target.
struct IslandView {
  enum class Kind : uint8_t {
    Sliver,
    Home,
    Alert,
    Ask,
    Urgent,
    Digest,
    ChatReady,
    ReportReady,
    Report,
    Materials,
    MaterialsReady,
    Mood,
    ClaudeExpanded,
    MediaExpanded,
    FocusExpanded,
    Shelf,
    SettingsItem,
    Chat,
  } kind = Kind::Sliver;
  ShelfTab tab = ShelfTab::Claude;  // Shelf only
  SettingsTarget target;            // SettingsItem only
  friend bool operator==(const IslandView&, const IslandView&) = default;
};

// What a status dot of the collapsed island stands for; 8 also answers "no
// dot" in a hit test.
enum class DotKind : uint8_t { Urgent = 0, Ask = 1, Session = 2, Done = 3, Focus = 4, Digest = 5, Chat = 6, Media = 7, Idle = 8 };

// A rectangle that is either shown (or known) or not.
struct FlaggedRect {
  uint32_t shown = 0;
  RectF rect;
};

struct HotRect {
  RectF rect;
  float radius = 0;
};

// A name the pointer shows resting on a rectangle (a session's chip, whose
// disc holds only its initial).
struct HoverTip {
  RectF rect;
  std::string text;
  friend bool operator==(const HoverTip&, const HoverTip&) = default;
};

struct DialGeometry {
  uint64_t count = 0;
  float cx = 0, cy = 0, radius = 0, step = 0, start = 0;
  uint8_t top = 2;  // 2: no dial
};

struct LastFrame {
  uint8_t view = 0;  // IslandView order
  uint8_t payload = 0;
  RectF rect;
  IslandView shown;  // the whole view, tab and target included
};

struct InputLine {
  std::string text;
  uint64_t caret = 0;
  bool select_all = false;
};

struct PendingSurrogate {
  bool present = false;
  char16_t unit = 0;
};

// How a clipboard entry is shown; texts are classified when captured.
enum class ClipKind : uint8_t { Text = 0, Link = 1, Code = 2, Image = 3 };

struct ClipItem {
  ClipKind kind = ClipKind::Text;
  std::string text;  // an image's label: "Image {w} × {h}"
  uint64_t at = 0;   // Unix seconds of the capture or the last paste
  bool pinned = false;
  // An image's device-independent bitmap as the clipboard gave it; kept in
  // memory for this session only.
  std::vector<uint8_t> image;
};

struct ClipboardHistory {
  std::vector<ClipItem> items;
  std::string path;
  uint64_t limit = 0;
  uint32_t own_sequence = 0;
};

struct FocusTimer {
  std::string label;
  Instant start{};
  std::chrono::milliseconds length{0};
};

}  // namespace velka
