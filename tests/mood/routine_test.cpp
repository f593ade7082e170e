/*
 * Checks how texts such as "09:00-17:30" become minutes of the day and how a moment lies against
 * them. The tests go up in layers: clock times, the sorted slots of a day, the spot of a moment,
 * and whether a week has a usable slot. Bad texts are skipped without an error, so a day can hold
 * texts and still be empty.
 */
#include "mood/routine.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// Packs a moment as the day in the low byte, the hour in the next and the minute above them, with
// 0 for Monday: at(0, 16, 0) is 16 * 256 = 4096.
constexpr uint32_t at(uint8_t day, uint8_t hour, uint8_t minute) {
  return uint32_t{day} | (uint32_t{hour} << 8) | (uint32_t{minute} << 16);
}

RoutineDays monday(std::vector<std::string> slots) {
  RoutineDays days;
  days[0] = std::move(slots);
  return days;
}

TEST(RoutineClock, ParsesHoursAndMinutes) {
  struct Case {
    // Each number may have one plus sign, and 24:00 stands as the end of a day. 65536 has to fail
    // although it would wrap to 0 in 16 bits.
    const char* text;
    std::optional<uint16_t> minutes;
  } cases[] = {
      {"09:00", 540},
      {" 9:5 ", 545},
      {"24:00", 1440},
      {"+9:+05", 545},
      {"0:0", 0},
      {"25:00", std::nullopt},
      {"9:60", std::nullopt},
      {"9", std::nullopt},
      {":30", std::nullopt},
      {"9:", std::nullopt},
      {"9 :30", std::nullopt},
      {"-1:00", std::nullopt},
      {"++9:00", std::nullopt},
      {"65536:00", std::nullopt},
      {"9:3a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_clock_minutes(c.text), c.minutes) << c.text;
}

TEST(RoutineSlots, ParsesSortsAndSkipsBadTexts) {
  // A slot must end after it starts, so 22:00-02:00 is dropped, not carried over midnight.
  struct Case {
    const char* text;
    std::vector<RoutineSlot> slots;
  } cases[] = {
      {"09:00-17:30", {{540, 1050}}},
      {" 09:00 - 17:30 ", {{540, 1050}}},
      {"9:5-10:0", {{545, 600}}},
      {"23:00-24:00", {{1380, 1440}}},
      {"08:00-08:00", {}},
      {"22:00-02:00", {}},
      {"9-17", {}},
      {"09:00-17:00-18:00", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(routine_day_slots(monday({c.text}), 0), c.slots) << c.text;
  // Sorted by start, then end; overlaps and repeats stay; day 7 is Monday.
  EXPECT_EQ(routine_day_slots(monday({"10:00-11:00", "09:00-12:00", "09:00-10:00", "10:00-11:00"}), 7),
            (std::vector<RoutineSlot>{{540, 600}, {540, 720}, {600, 660}, {600, 660}}));
}

TEST(RoutineSpot, TellsWhereAMomentLies) {
  using K = RoutineSpot::Kind;
  // Both margins are 60 minutes and inclusive, while a slot's own end is exclusive: 18:00 is
  // already JustEnded. Of two ended slots the later in sorted order counts, not the later end: at
  // 12:40, 10:00-12:30 and 11:00-12:00 give 720.
  struct Case {
    std::vector<std::string> slots;
    uint32_t when;
    RoutineSpot spot;
  } cases[] = {
      {{"17:00-18:00"}, at(0, 16, 0), {K::StartsSoon, 1020, 0}},
      {{"17:00-18:00"}, at(0, 15, 59), {}},
      {{"17:00-18:00"}, at(0, 17, 59), {K::InSlot, 1020, 1080}},
      {{"17:00-18:00"}, at(0, 18, 0), {K::JustEnded, 0, 1080}},
      {{"17:00-18:00"}, at(0, 19, 0), {K::JustEnded, 0, 1080}},
      {{"17:00-18:00"}, at(0, 19, 1), {}},
      {{"09:00-12:00", "10:00-11:00"}, at(0, 10, 30), {K::InSlot, 540, 720}},
      {{"10:00-12:00", "11:00-12:30"}, at(0, 12, 40), {K::JustEnded, 0, 750}},
      {{"10:00-12:30", "11:00-12:00"}, at(0, 12, 40), {K::JustEnded, 0, 720}},
      {{"23:00-24:00"}, at(0, 23, 59), {K::InSlot, 1380, 1440}},
      // Only the moment's own weekday counts.
      {{"17:00-18:00"}, at(1, 17, 30), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(routine_spot_at(monday(c.slots), c.when), c.spot) << c.slots[0];
}

TEST(RoutineEmpty, OnlyValidSlotsCount) {
  EXPECT_TRUE(routine_is_empty({}));
  EXPECT_TRUE(routine_is_empty(monday({"9-17", "10:00-10:00"})));
  RoutineDays sunday;
  sunday[6] = {"07:00-08:00"};
  EXPECT_FALSE(routine_is_empty(sunday));
  Routine setting;
  setting.days = sunday;
  // With false the routine comes out empty despite its valid Sunday slot.
  EXPECT_TRUE(routine_is_empty(routine_from_config(setting, false)));
}

}  // namespace
}  // namespace velka
