#pragma once
// The four global hotkeys from the settings: their text grammar
// ("Win+Alt+Right"), registration with retries while another program holds
// a combination, and what each does.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace velka {

// RegisterHotKey's modifier bits.
inline constexpr uint32_t kModAlt = 0x1, kModControl = 0x2, kModShift = 0x4, kModWin = 0x8;
inline constexpr uint32_t kModNoRepeat = 0x4000;

struct HotkeyCombo {
  uint32_t modifiers = kModNoRepeat;
  uint32_t key = 0;  // a virtual-key code
  friend bool operator==(const HotkeyCombo&, const HotkeyCombo&) = default;
};

// "Alt+C", "ctrl + shift + F5", "Win+Alt+Left": modifiers and one key
// (letters, digits, F1 to F24, the arrows, Space; the last key named
// counts). None for an empty piece, an unknown word or no key.
std::optional<HotkeyCombo> parse_hotkey(std::string_view text);

// Ids 1 to 4: quick chat, the clipboard, next song, previous song.
inline constexpr int kHotkeyCount = 4;
std::array<std::string, kHotkeyCount> hotkey_texts(const Config& config);

inline constexpr uint32_t kHotkeyRetryMs = 3000;
inline constexpr uint32_t kHotkeyAttempts = 20;

// What the process has registered: bit n for id n (never cleared), and the
// attempts left before a taken combination is given up.
struct HotkeyRegistry {
  std::atomic<uint32_t> registered{0};
  std::atomic<uint32_t> attempts_left{kHotkeyAttempts};
};
HotkeyRegistry& hotkey_registry();

// One registration attempt of the hotkeys not yet registered.
struct HotkeyRound {
  enum class Next : uint8_t { Done, Retry, GiveUp } next = Next::Done;
  std::string log_line;  // GiveUp: the line for the log
};
using HotkeyRegistrar = std::function<bool(int id, HotkeyCombo combo)>;
HotkeyRound register_hotkey_round(HotkeyRegistry& registry, const std::array<std::string, kHotkeyCount>& texts,
                                  const HotkeyRegistrar& try_register);

// WM_HOTKEY: ids outside 1..4 do nothing.
void on_hotkey(App& app, uint64_t id);

}  // namespace velka
