/*
 * Turns the hotkey texts of the settings into key combinations, registers them in rounds and runs
 * the action of a pressed id. hotkey_texts gives the texts in id order, register_hotkey_round
 * parses and tries those not yet bound, and on_hotkey acts on the same ids. The registry is one
 * for the process, so each round carries on from what the earlier ones bound and how many attempts
 * they used.
 */
#include "app/hotkeys.h"

#include <vector>

#include "app/island_modes.h"
#include "app/mood_calls.h"
#include "app/refresh.h"
#include "app/text_input.h"
#include "media/media_thread.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr uint32_t kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr uint32_t kVkF1 = 0x70;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "f12": 12; none unless the rest is digits only (too many digits count as
// a number out of range).
std::optional<uint32_t> function_key_number(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  uint32_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    // The cap at each digit keeps a long number from wrapping round into 1 to 24: 9999 goes 9, 99,
    // 999, 1000.
    n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c - '0'), 1000);
  }
  return n;
}

}  // namespace

std::optional<HotkeyCombo> parse_hotkey(std::string_view text) {
  HotkeyCombo combo;
  bool key_found = false;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    const std::string_view raw = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    const std::string piece = ascii_lower(ucd::trim_white_space(raw));
    // Also catches "Alt+" and "Alt++C", as a plus with nothing after it leaves an empty piece.
    if (piece.empty()) return std::nullopt;
    if (piece == "alt") {
      combo.modifiers |= kModAlt;
    } else if (piece == "ctrl" || piece == "control") {
      combo.modifiers |= kModControl;
    } else if (piece == "shift") {
      combo.modifiers |= kModShift;
    } else if (piece == "win") {
      combo.modifiers |= kModWin;
    } else if (piece == "up" || piece == "down" || piece == "left" || piece == "right" || piece == "space") {
      combo.key = piece == "up"     ? kVkUp
                  : piece == "down" ? kVkDown
                  : piece == "left" ? kVkLeft
                  : piece == "right" ? kVkRight
                                     : kVkSpace;
      key_found = true;
    } else if (piece.size() == 1 && static_cast<unsigned char>(piece[0]) < 0x80) {
      const char c = piece[0];
      if (c >= 'a' && c <= 'z') {
        // The virtual-key codes of letters and digits are their ASCII codes, with letters as
        // capitals: "c" gives 0x43.
        combo.key = static_cast<uint32_t>(c - 'a' + 'A');
        key_found = true;
      } else if (c >= '0' && c <= '9') {
        combo.key = static_cast<uint32_t>(c);
        key_found = true;
      }  // any other single sign is ignored
    } else if (piece.size() >= 2 && piece[0] == 'f') {
      // A lone "f" was already taken as the letter above. "f12" gives 0x70 - 1 + 12 = 0x7B.
      const std::optional<uint32_t> n = function_key_number(std::string_view(piece).substr(1));
      if (n) combo.key = kVkF1 - 1 + *n;
      // A number out of range, such as "f25", also undoes a key named before it; the text then
      // needs another key after it to count.
      key_found = n && *n >= 1 && *n <= 24;
    } else {
      return std::nullopt;  // an unknown word drops the whole hotkey
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key_found) return std::nullopt;
  return combo;
}

std::array<std::string, kHotkeyCount> hotkey_texts(const Config& config) {
  // The order is the id order: the text of id n sits at n - 1, and on_hotkey's cases must match
  // it.
  return {config.hotkey_chat, config.hotkey_clipboard, config.hotkey_next, config.hotkey_prev};
}

HotkeyRegistry& hotkey_registry() {
  static HotkeyRegistry registry;
  return registry;
}

HotkeyRound register_hotkey_round(HotkeyRegistry& registry, const std::array<std::string, kHotkeyCount>& texts,
                                  const HotkeyRegistrar& try_register) {
  std::vector<std::string_view> failed;
  for (int id = 1; id <= kHotkeyCount; ++id) {
    const uint32_t bit = 1u << id;
    // An id bound once is not tried again, even when its text has changed since.
    if (registry.registered.load() & bit) continue;
    const std::string& text = texts[static_cast<size_t>(id - 1)];
    const std::optional<HotkeyCombo> combo = parse_hotkey(text);
    if (!combo) continue;  // not bound, not retried, not reported
    if (try_register(id, *combo))
      registry.registered.fetch_or(bit);
    else
      failed.push_back(text);
  }
  if (failed.empty()) return {};
  uint32_t left = registry.attempts_left.load();
  // Takes one attempt without going below zero, even with rounds on several threads. A failed
  // exchange reloads `left`, so after the loop it holds the count from before this round.
  while (left > 0 && !registry.attempts_left.compare_exchange_weak(left, left - 1)) {
  }
  // Only rounds with a failure use up attempts. From 20, the first 19 of them see 20 down to 2 and
  // ask for a retry; the 20th sees 1 and gives up, and a later one sees 0 and gives up too.
  if (left > 1) return {HotkeyRound::Next::Retry, {}};
  std::string line = "hotkeys taken by another app, not bound: ";
  for (size_t i = 0; i < failed.size(); ++i) {
    if (i) line += ", ";
    line += failed[i];
  }
  return {HotkeyRound::Next::GiveUp, std::move(line)};
}

void on_hotkey(App& app, uint64_t id) {
  switch (id) {
    case 1:
      return toggle_quick_chat(app);
    case 2:
      // With the clipboard shelf up and text input on, the same key closes the island instead of
      // opening the search.
      if (app.mode == IslandMode::ShelfClipboard && app.input_mode != InputMode::Off) return close_to_sliver(app);
      return open_clipboard_search(app);
    case 3:
      step_mood_playlist(app, true);
      break;
    case 4:
      step_mood_playlist(app, false);
      break;
    default:
      return;
  }
  // Reached by the song steps only; the other ids have returned by now.
  refresh_island(app);
}

}  // namespace velka
