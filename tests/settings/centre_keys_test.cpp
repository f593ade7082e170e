// ring_centre and ring_sets in config.json: read, normalised in memory,
// written back one key at a time.
#include <gtest/gtest.h>

#include "settings/config.h"
#include "support/profile_test.h"

namespace velka {
namespace {

using test::ProfileTest;
using S = CentreSource;

TEST_F(ProfileTest, CentreKeysRoundTripByteForByte) {
  Rules live = default_centre_rules();
  std::swap(live.rules[0], live.rules[7]);
  live.rules[3] = Rule{false, S::Focus, 1};
  live.otherwise = 1;
  std::vector<SavedSet> sets = {{"Calm", Rules{{{true, S::Limit, 0}}, 1}}, {"Ünïcode “set”", default_centre_rules()}};
  sets[0].rules = normalise_centre_rules(sets[0].rules);
  write_config("{}");
  load_config();  // adds the keys a file from before them lacks
  config_set_key("ring_centre", centre_rules_to_json_value(live));
  config_set_key("ring_sets", centre_saved_sets_to_json_value(sets));
  const std::string written = test::read_file(config_path());
  Config c = load_config();
  EXPECT_EQ(c.ring_centre, live);
  EXPECT_EQ(c.ring_sets, sets);
  EXPECT_EQ(test::read_file(config_path()), written);  // loading writes nothing back
  // Writing what was read gives the same bytes.
  config_set_key("ring_centre", centre_rules_to_json_value(c.ring_centre));
  config_set_key("ring_sets", centre_saved_sets_to_json_value(c.ring_sets));
  EXPECT_EQ(test::read_file(config_path()), written);
  EXPECT_NE(written.find("\"name\": \"Calm\",\n      \"rules\": {\n        \"otherwise\": 1,"), std::string::npos)
      << written;
}

TEST_F(ProfileTest, CentreValuesMendedOnLoadButNotRewritten) {
  const std::string text = R"({"ring_centre": {"rules": [["music", false, 1], {"source": "music", "on": true, "option": 0},
    {"source": "done", "on": true, "option": 7}, {"source": "limit", "option": 3, "on": true}]}})";
  write_config(text);
  Config c = load_config();
  ASSERT_EQ(c.ring_centre.rules.size(), 8u);
  EXPECT_EQ(c.ring_centre.rules[0], (Rule{false, S::Music, 1}));
  EXPECT_EQ(c.ring_centre.rules[1], (Rule{true, S::Done, 0}));
  EXPECT_EQ(c.ring_centre.rules[2], (Rule{true, S::Limit, 2}));
  // The file keeps the repeated source until an edit rewrites the key.
  auto on_disk = json::parse(test::read_file(config_path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->find("ring_centre")->find("rules")->as_array().size(), 4u);

  write_config(R"({"ring_centre": {"otherwise": 1}, "ring_sets": [["Calm", {"rules": []}]]})");
  c = load_config();
  EXPECT_EQ(c.ring_centre.rules, default_centre_rules().rules);
  EXPECT_EQ(c.ring_centre.otherwise, 1);
  ASSERT_EQ(c.ring_sets.size(), 1u);
  EXPECT_EQ(c.ring_sets[0].rules, default_centre_rules());
}

}  // namespace
}  // namespace velka
