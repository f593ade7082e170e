// The tuning rows' ranges, snapping in single precision, values and keys.
#include <gtest/gtest.h>

#include <cmath>

#include "settings/tuning.h"

namespace velka {
namespace {

TEST(TuningRows, SnappingInSinglePrecision) {
  struct Case {
    uint8_t item;
    float in;
    double out;  // the float widened, as config.json receives it
  } cases[] = {
      {0, 0.37f, 0.3499999940395355}, {0, 0.95f, 0.949999988079071}, {1, -3, 0},       {1, 2.4f, 2},
      {2, 0.1f, 0.5},                 {2, 1.0f, 1.0},                 {3, 125, 150},    {3, 1490, 1500},
      {3, 99, 100},                   {4, 27.4f, 25},                 {5, 5000, 1000},  {6, 14.9f, 10},
      {7, 0.5f, 1},                   {8, 0.49f, 0},                  {9, NAN, 0},      {2, NAN, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<double>(snap_tuning_value(c.item, c.in)), c.out) << int(c.item) << " " << c.in;
  EXPECT_EQ(json::write(f32_json_value(snap_tuning_value(0, 0.35f))), "0.3499999940395355");
  EXPECT_EQ(json::write(f32_json_value(0.8f)), "0.800000011920929");
  EXPECT_EQ(json::write(f32_json_value(INFINITY)), "null");
}

TEST(TuningRows, PointerToValue) {
  // Track from x 22, 274 wide: the ends give the range's ends, the middle its middle.
  EXPECT_EQ(tuning_value_at(3, 22, 22, 274), 100);
  EXPECT_EQ(tuning_value_at(3, 10, 22, 274), 100);
  EXPECT_EQ(tuning_value_at(3, 22 + 137, 22, 274), 800);
  EXPECT_EQ(tuning_value_at(3, 400, 22, 274), 1500);
  EXPECT_EQ(tuning_value_at(2, 22 + 274 / 3.0f, 22, 274), 1.0f);
  // A switch: the left half off, the right half on.
  EXPECT_EQ(tuning_value_at(8, 22 + 136, 22, 274), 0);
  EXPECT_EQ(tuning_value_at(8, 22 + 137, 22, 274), 1);
}

TEST(TuningRows, ValuesDefaultsAndKeys) {
  Config c = config_default();
  for (uint8_t i = 0; i < kTuningItemCount; ++i) EXPECT_EQ(settings_item_value(i, c), settings_item_default(i));
  EXPECT_EQ(settings_item_default(3), 450);
  c.card_sounds = false;
  EXPECT_EQ(settings_item_value(0, c), 0);  // off shows the volume as 0

  set_tuning_value(c, 0, 0.4f);
  EXPECT_TRUE(c.card_sounds);
  auto keys = tuning_keys(0, c);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, "card_volume");
  EXPECT_EQ(keys[1], (std::pair<std::string, json::Value>{"card_sounds", true}));
  set_tuning_value(c, 0, 0);
  EXPECT_FALSE(c.card_sounds);

  set_tuning_value(c, 3, 1490);
  EXPECT_EQ(json::write(tuning_keys(3, c)[0].second), "1500");  // an integer, not 1500.0
  set_tuning_value(c, 11, 0);
  EXPECT_EQ(tuning_keys(11, c)[0], (std::pair<std::string, json::Value>{"chat_win_space", false}));
  EXPECT_EQ(saturating_u32(-4), 0u);
  EXPECT_EQ(saturating_u32(1e12f), 4294967295u);
}

}  // namespace
}  // namespace velka
