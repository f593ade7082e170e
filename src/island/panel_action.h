#pragma once
// Click targets of a panel paint and the action each one runs. Painters only
// build these; the island window hit-tests the list of the latest paint and
// runs the action (app/panel_actions.h). Header-only, so the App record can
// hold the list without linking the painters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "digest/records.h"
#include "gfx/geometry.h"

namespace velka {

struct PanelAction {
  // The order is the actions' number, 0 to 72.
  enum class Kind : uint8_t {
    FocusSessionTerminal,
    ShowMode,  // byte0: IslandMode
    SelectSubagent,  // text: subagent id
    ClearSubagent,
    OpenSessionView,
    CloseSessionView,
    PopOutSession,  // text: session key
    ShrinkWatch,
    CloseWatch,
    RaiseSessionTerminal,  // text: session id
    ToggleTodayTask,       // index: task
    FocusOnTask,           // index: task
    AddTodayTask,
    OpenTodayNote,
    FocusOnPlanBlock,  // index: block
    MarkBlockDone,     // index: block
    UndoBlockDone,
    OpenReport,
    OpenTeams,
    OpenAsksPanel,
    Dismiss,
    ShowAsk,         // text: ask id
    DismissUrgent,   // text: alert id
    OpenUrgentLink,  // text: alert id
    ShowUrgent,      // text: alert id
    HideWarning,     // text: warning key
    RequestQuiz,     // index: review item
    ToggleFold,      // text: group key
    OpenMaterials,
    AskForTest,
    OpenMood,
    TypeMood,
    ToggleRoutine,
    SurpriseMe,
    FetchFile,     // file
    SetSongCount,  // index: count
    SetEnergy,     // byte0: chosen flag, byte1: level
    NewSongs,
    PlaySong,  // index: song
    CopyPlaylist,
    ForNow,
    ToggleSongLiked,     // index: song
    SetPlaylistVerdict,  // byte0: liked
    SelectUsageDay,      // index: day key
    OpenPlanner,
    OpenDigestEntry,  // index: feed entry
    PasteClip,        // index: history item
    TogglePin,        // index: history item
    PreviousSong,
    PlayPause,
    NextSong,
    StopFocus,
    ExtendFocus,
    CopyAnswer,
    NewChat,
    StopAnswer,
    OpenLink,  // text: address
    PickModel,
    SetChatModel,  // text: model id
    OpenPanel,     // byte0: PanelKind, byte1: live-session index
    RuleRow,       // index: rule; byte0: 0 toggle, 1 edit, 2 option; byte1: option
    OtherwiseRow,  // byte0: set flag, byte1: value
    ApplyPreset,   // byte0: preset 0..4
    CloseSettingsItem,
    AskAssistant,
    UndoCentreEdit,
    LoadRuleSet,    // index: saved set
    DeleteRuleSet,  // index: saved set
    SaveRuleSet,
    OpenTuning,
    DragSetting,    // byte0: tuning item
    ToggleSetting,  // byte0: tuning item
    ResetSetting,   // byte0: tuning item
  };

  Kind kind = Kind::Dismiss;
  uint64_t index = 0;
  uint8_t byte0 = 0, byte1 = 0;
  std::string text;
  std::optional<digest::FileKey> file;

  static PanelAction of(Kind kind) {
    PanelAction a;
    a.kind = kind;
    return a;
  }
  static PanelAction at(Kind kind, uint64_t index) {
    PanelAction a = of(kind);
    a.index = index;
    return a;
  }
  static PanelAction bytes(Kind kind, uint8_t b0, uint8_t b1 = 0) {
    PanelAction a = of(kind);
    a.byte0 = b0;
    a.byte1 = b1;
    return a;
  }
  static PanelAction with_text(Kind kind, std::string text) {
    PanelAction a = of(kind);
    a.text = std::move(text);
    return a;
  }
  static PanelAction fetch(digest::FileKey key) {
    PanelAction a = of(Kind::FetchFile);
    a.file = std::move(key);
    return a;
  }
  static PanelAction rule_row(uint64_t rule, uint8_t sub_kind, uint8_t option = 0) {
    PanelAction a = bytes(Kind::RuleRow, sub_kind, option);
    a.index = rule;
    return a;
  }

  friend bool operator==(const PanelAction&, const PanelAction&) = default;
};

inline constexpr size_t kPanelActionCount = 73;
static_assert(static_cast<size_t>(PanelAction::Kind::ResetSetting) + 1 == kPanelActionCount);

// A rectangle in panel units (x <= px < x + w, y <= py < y + h) and what a
// click on it runs.
struct HitRegion {
  RectF rect;
  PanelAction action;
};

// The first region in list order that holds the point; painters append a
// small target before the larger one it sits on.
inline const HitRegion* hit_test(std::span<const HitRegion> regions, Point p) {
  for (const HitRegion& r : regions)
    if (r.rect.contains(p)) return &r;
  return nullptr;
}

// The action's name as the code spells it, for log lines and test output.
inline std::string_view panel_action_name(PanelAction::Kind kind) {
  static constexpr std::string_view kNames[kPanelActionCount] = {
      "FocusSessionTerminal", "ShowMode", "SelectSubagent", "ClearSubagent", "OpenSessionView", "CloseSessionView",
      "PopOutSession", "ShrinkWatch", "CloseWatch", "RaiseSessionTerminal", "ToggleTodayTask", "FocusOnTask",
      "AddTodayTask", "OpenTodayNote", "FocusOnPlanBlock", "MarkBlockDone", "UndoBlockDone", "OpenReport",
      "OpenTeams", "OpenAsksPanel", "Dismiss", "ShowAsk", "DismissUrgent", "OpenUrgentLink", "ShowUrgent",
      "HideWarning", "RequestQuiz", "ToggleFold", "OpenMaterials", "AskForTest", "OpenMood", "TypeMood",
      "ToggleRoutine", "SurpriseMe", "FetchFile", "SetSongCount", "SetEnergy", "NewSongs", "PlaySong",
      "CopyPlaylist", "ForNow", "ToggleSongLiked", "SetPlaylistVerdict", "SelectUsageDay", "OpenPlanner",
      "OpenDigestEntry", "PasteClip", "TogglePin", "PreviousSong", "PlayPause", "NextSong", "StopFocus",
      "ExtendFocus", "CopyAnswer", "NewChat", "StopAnswer", "OpenLink", "PickModel", "SetChatModel", "OpenPanel",
      "RuleRow", "OtherwiseRow", "ApplyPreset", "CloseSettingsItem", "AskAssistant", "UndoCentreEdit",
      "LoadRuleSet", "DeleteRuleSet", "SaveRuleSet", "OpenTuning", "DragSetting", "ToggleSetting", "ResetSetting",
  };
  const auto i = static_cast<size_t>(kind);
  return i < kPanelActionCount ? kNames[i] : std::string_view("?");
}

}  // namespace velka
