#pragma once
// The built-in presets, the user's saved sets with their names, the status
// line of the settings tab and its one-step undo.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "centre/rules.h"

namespace velka {

inline constexpr size_t kCentrePresetCount = 5;
// "Balanced", "Coding", "Deep focus", "Music", "Quiet".
std::string_view centre_preset_name(size_t preset);
// A fresh copy of the preset's rules (0 is the default list).
Rules centre_preset_rules(size_t preset);
// The first preset the rules equal exactly, or 5 ("Custom").
size_t match_centre_preset(const Rules& rules);

inline constexpr size_t kCentreSetNameLimit = 22;  // characters
// White space runs folded to one space, the first 22 characters, trimmed;
// "My set" when nothing is left.
std::string normalise_centre_set_name(std::string_view text);
// The name a set is stored under: normalised, and " (mine)" after a preset's
// name (compared ignoring ASCII case).
std::string centre_stored_set_name(std::string_view text);
// Same bytes but for ASCII case.
bool same_centre_set_name(std::string_view a, std::string_view b);

// Replaces the set of the same stored name in place, or appends; returns its
// index.
size_t store_centre_saved_set(std::vector<SavedSet>& sets, std::string_view name, const Rules& rules);
// The first set whose name equals the normalised text, ignoring ASCII case.
std::optional<SavedSet> find_centre_saved_set(const std::vector<SavedSet>& sets, std::string_view name);
// The index of the first saved set with exactly these rules.
std::optional<size_t> saved_set_with_rules(const std::vector<SavedSet>& sets, const Rules& rules);

struct CentreStatus {
  enum class Kind : uint8_t { None, Asking, Done, Failed } kind = Kind::None;
  std::string text;  // the request (asking), the message (done) or the error (failed)
  friend bool operator==(const CentreStatus&, const CentreStatus&) = default;
};

// What the one-step undo puts back: a deleted set, or the rules from before
// the assistant changed them with the set its change replaced (none: the
// change added the set at `index`).
struct CentreUndo {
  enum class Kind : uint8_t { DeletedSet, ModelChange } kind = Kind::ModelChange;
  SavedSet deleted;  // DeletedSet
  Rules previous;    // ModelChange
  std::optional<SavedSet> replaced;
  uint64_t index = 0;
  friend bool operator==(const CentreUndo&, const CentreUndo&) = default;
};

}  // namespace velka
