// Presets, saved-set names and storing sets.
#include <gtest/gtest.h>

#include "centre/sets.h"

namespace velka {
namespace {

using S = CentreSource;

TEST(CentrePresets, DefaultRulesAreBalancedAndEachPresetMatchesItself) {
  EXPECT_EQ(match_centre_preset(default_centre_rules()), 0u);
  // Matching itself also proves the presets distinct: if two had equal rules, one of them would be
  // reported under the other's index.
  for (size_t p = 0; p < kCentrePresetCount; ++p) {
    const Rules r = centre_preset_rules(p);
    EXPECT_EQ(match_centre_preset(r), p) << centre_preset_name(p);
    EXPECT_EQ(normalise_centre_rules(r), r) << "presets are already normal";
  }
  Rules quiet = centre_preset_rules(4);
  EXPECT_EQ(quiet.otherwise, 1);
  EXPECT_EQ(quiet.rules[1], (Rule{true, S::Teams, 0}));
  EXPECT_FALSE(quiet.rules[2].on);
  Rules coding = centre_preset_rules(1);
  EXPECT_EQ(coding.rules[0], (Rule{true, S::Limit, 1}));
  EXPECT_EQ(coding.rules[7], (Rule{true, S::Music, 1}));
  // Content, not order alone: the same rules with one option changed match nothing.
  coding.rules[7].option = 0;
  // The preset count, one past the last index, is the answer for "no preset matches", so callers
  // must compare before using it as an index.
  EXPECT_EQ(match_centre_preset(coding), kCentrePresetCount);
  Rules balanced = default_centre_rules();
  balanced.otherwise = 1;
  // The otherwise setting is part of the match, not only the list of rules.
  EXPECT_EQ(match_centre_preset(balanced), kCentrePresetCount);
}

TEST(CentreSetNames, Normalised) {
  // White space is collapsed and trimmed first, then the name is cut to 22 characters and trimmed
  // again. In the fifth case the 22nd character is the space after "u", so 21 letters remain. A
  // name with nothing left becomes "My set".
  const std::pair<const char*, const char*> cases[] = {
      {"", "My set"},
      {" \t \n", "My set"},
      {"  Late   night\tcoding  ", "Late night coding"},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuv"},  // 30 characters keep 22
      {"abcdefghijklmnopqrstu vwxyz", "abcdefghijklmnopqrstu"},      // a cut leaves no trailing space
      {"éééééééééééééééééééééééé", "éééééééééééééééééééééé"},        // characters, not bytes
      {"a\u00a0\u2003b", "a b"},                                     // Unicode white space
  };
  for (auto [in, out] : cases) EXPECT_EQ(normalise_centre_set_name(in), out) << in;
}

TEST(CentreSetNames, StoreReplacesIgnoringAsciiCaseAndMarksPresetNames) {
  std::vector<SavedSet> sets;
  Rules a = centre_preset_rules(3), b = centre_preset_rules(4);
  // The return value is the set's index. "music" equals a preset's name apart from case, so it is
  // stored with the "(mine)" mark.
  EXPECT_EQ(store_centre_saved_set(sets, "music", a), 0u);
  EXPECT_EQ(sets[0].name, "music (mine)");
  // The replaced set takes over the new spelling of the name as well as the new rules.
  EXPECT_EQ(store_centre_saved_set(sets, "Music (mine)", b), 0u);  // replaces in place
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].name, "Music (mine)");
  EXPECT_EQ(sets[0].rules, b);
  EXPECT_EQ(store_centre_saved_set(sets, "Deep Focus", a), 1u);
  EXPECT_EQ(sets[1].name, "Deep Focus (mine)");
  EXPECT_EQ(store_centre_saved_set(sets, "Focus", a), 2u);
  EXPECT_EQ(store_centre_saved_set(sets, "Focus", b), 2u);  // twice: one set, the later rules
  EXPECT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[2].rules, b);
  EXPECT_EQ(store_centre_saved_set(sets, "", a), 3u);
  EXPECT_EQ(sets[3].name, "My set");
  // Only ASCII letters fold: "É" and "é" are different names.
  EXPECT_EQ(store_centre_saved_set(sets, "Été", a), 4u);
  EXPECT_EQ(store_centre_saved_set(sets, "été", a), 5u);

  // The searched name is normalised like a stored one, so outer spaces and case do not matter, but
  // it must match whole: "Focu" finds nothing.
  auto found = find_centre_saved_set(sets, "  FOCUS ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Focus");
  EXPECT_FALSE(find_centre_saved_set(sets, "Focu"));
  // Sets 0 and 2 both hold these rules; the first one is returned.
  EXPECT_EQ(saved_set_with_rules(sets, b), 0u);
}

}  // namespace
}  // namespace velka
