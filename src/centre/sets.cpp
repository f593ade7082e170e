/*
 * Supplies the built-in presets and keeps the user's saved sets by name. Names pass through
 * normalise_centre_set_name before they are stored or looked up, and are compared without regard
 * to ASCII case. Storing also steers clear of preset names, so a saved set cannot take the place
 * of a preset. The caller owns the list of sets, and rules are compared exactly as they are given.
 */
#include "centre/sets.h"

#include <algorithm>
#include <array>

#include "base/utf.h"
#include "ucd/ucd.h"

namespace velka {

namespace {

constexpr std::array<std::string_view, kCentrePresetCount> kPresetNames = {"Balanced", "Coding", "Deep focus",
                                                                            "Music", "Quiet"};

using S = CentreSource;
Rule on(S s, uint8_t option = 0) { return Rule{true, s, option}; }
Rule off(S s) { return Rule{false, s, 0}; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view centre_preset_name(size_t preset) { return kPresetNames[preset % kCentrePresetCount]; }

// Each preset names all eight sources once with options in range, so normalising leaves it
// unchanged. match_centre_preset relies on that.
Rules centre_preset_rules(size_t preset) {
  switch (preset) {
    case 1:
      return {{on(S::Limit, 1), on(S::Claude), on(S::Done), on(S::Answer), on(S::Teams), on(S::Focus), on(S::Next),
               on(S::Music, 1)},
              0};
    case 2:
      return {{on(S::Focus), on(S::Next, 1), on(S::Limit), off(S::Teams), off(S::Answer), off(S::Claude),
               off(S::Done), off(S::Music)},
              0};
    case 3:
      return {{on(S::Music), on(S::Limit), on(S::Answer), on(S::Teams), on(S::Focus), on(S::Claude), on(S::Done),
               on(S::Next)},
              0};
    case 4:
      return {{on(S::Limit), on(S::Teams), off(S::Answer), off(S::Focus), off(S::Claude), off(S::Done),
               off(S::Next), off(S::Music)},
              1};
    // Preset 0, "Balanced", is the default rules.
    default: return default_centre_rules();
  }
}

// Order, options and switched-off rules all count in the comparison. kCentrePresetCount means no
// match.
size_t match_centre_preset(const Rules& rules) {
  for (size_t p = 0; p < kCentrePresetCount; ++p)
    if (rules == centre_preset_rules(p)) return p;
  return kCentrePresetCount;
}

std::string normalise_centre_set_name(std::string_view text) {
  std::string name = ucd::collapse_white_space(text, kCentreSetNameLimit);
  return name.empty() ? std::string("My set") : name;
}

// Folds A to Z only; other bytes must be equal, so accented capitals differ from their small
// letters.
bool same_centre_set_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// "music" is stored as "music (mine)".
std::string centre_stored_set_name(std::string_view text) {
  std::string name = normalise_centre_set_name(text);
  for (std::string_view preset : kPresetNames)
    if (same_centre_set_name(name, preset)) return name + " (mine)";
  return name;
}

// A set with the same name is replaced in place, keeping its index but taking the new spelling;
// otherwise the set goes to the end. Returns the index either way.
size_t store_centre_saved_set(std::vector<SavedSet>& sets, std::string_view text, const Rules& rules) {
  std::string name = centre_stored_set_name(text);
  for (size_t i = 0; i < sets.size(); ++i) {
    if (same_centre_set_name(sets[i].name, name)) {
      sets[i] = SavedSet{std::move(name), rules};
      return i;
    }
  }
  sets.push_back(SavedSet{std::move(name), rules});
  return sets.size() - 1;
}

// Returns a copy. The suffix is not added here, so "music" does not find a set stored as "music
// (mine)".
std::optional<SavedSet> find_centre_saved_set(const std::vector<SavedSet>& sets, std::string_view text) {
  const std::string name = normalise_centre_set_name(text);
  for (const SavedSet& set : sets)
    if (same_centre_set_name(set.name, name)) return set;
  return std::nullopt;
}

// The first match wins when several sets hold equal rules.
std::optional<size_t> saved_set_with_rules(const std::vector<SavedSet>& sets, const Rules& rules) {
  for (size_t i = 0; i < sets.size(); ++i)
    if (sets[i].rules == rules) return i;
  return std::nullopt;
}

}  // namespace velka
