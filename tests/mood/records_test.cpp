/*
 * Pins how loosely or strictly the model's output is read into mood records. Palette colours and
 * style names are forgiving about case and outer white space, and unusable colours are passed
 * over, whereas the reply object as a whole is refused on any error of form tested here. The
 * packed form of a time is fixed here too.
 */
#include "mood/records.h"

#include <gtest/gtest.h>

namespace velka {
namespace {

// Bad texts are skipped without using up a place: "#102030" comes fifth but lands first. Defaults
// then fill the places still open by their own index, so a single valid colour is followed by
// defaults 1 and 2. Valid colours after the third are ignored.
TEST(MoodPalette, ValidColoursInOrderThenDefaultsByPlace) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<Rgba> colours;
  } cases[] = {
      {{" #FF8800 ", "00ff7F", "##0a0B0c", "#123456"}, {rgb8(255, 136, 0), rgb8(0, 255, 127), rgb8(10, 11, 12)}},
      {{"#abc", "#1234567", "rgb(1,2,3)", "#12345g", "#102030"},
       {rgb8(16, 32, 48), kDefaultMoodPalette[1], kDefaultMoodPalette[2]}},
      {{"#FF0000", "nope"}, {rgb8(255, 0, 0), kDefaultMoodPalette[1], kDefaultMoodPalette[2]}},
      {{}, {kDefaultMoodPalette.begin(), kDefaultMoodPalette.end()}},
  };
  for (const Case& c : cases) EXPECT_EQ(playlist_palette(c.texts), c.colours) << c.texts.size();
  std::vector<std::string> texts = {"x", "#010203", "y"};
  size_t cursor = 0;
  EXPECT_EQ(next_palette_colour(texts, cursor), rgb8(1, 2, 3));
  // The cursor stops just past the text it used, so the next call goes on from there; at the end
  // it equals the size.
  EXPECT_EQ(cursor, 2u);
  EXPECT_FALSE(next_palette_colour(texts, cursor));
  EXPECT_EQ(cursor, 3u);
}

TEST(MoodNames, MatchTrimmedAndAsciiFolded) {
  EXPECT_EQ(card_style_from_name(" Radio"), CardStyle::Radio);
  EXPECT_EQ(card_style_from_name("polaroid\n"), CardStyle::Polaroid);
  EXPECT_FALSE(card_style_from_name("radio card"));
  EXPECT_EQ(cover_design_from_name("Snow "), CoverDesign::Snow);
  EXPECT_FALSE(cover_design_from_name("snows"));
  EXPECT_EQ(card_style_name(CardStyle::Console), "console");
  EXPECT_EQ(cover_design_name(CoverDesign::Petals), "petals");
  // Minute, hour and day take one byte each from the top: 0x3b is 59, 0x17 is 23 and 0x06 is
  // Sunday. Packed values therefore don't sort by time.
  EXPECT_EQ((When{6, 23, 59}).packed(), 0x3b1706u);
  EXPECT_EQ(When::unpack(0x3b1706u), (When{6, 23, 59}));
}

// Absent fields read as empty and unknown keys are ignored at both levels. A wrong type, a null, a
// repeated key, text after the object or a top level that is no object refuses the whole reply.
TEST(MoodReply, StrictReadOfOneObject) {
  auto full = read_reply(R"( {"title":"T","vibe":"V","card":"radio","design":"rain","palette":["#010203"],
      "tracks":[{"title":"A"},{"title":"B","artist":"C","reason":"D","x":1}],"extra":{"k":[]}} )");
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full->title, "T");
  EXPECT_EQ(full->palette, (std::vector<std::string>{"#010203"}));
  ASSERT_EQ(full->tracks.size(), 2u);
  EXPECT_EQ(full->tracks[0].artist, "");
  EXPECT_EQ(full->tracks[1].reason, "D");
  auto empty = read_reply("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->title.empty() && empty->tracks.empty() && empty->palette.empty());
  const char* bad[] = {
      R"({"palette":"#010203"})",
      R"({"title":null})",
      R"({"title":"a","title":"b"})",
      R"({"tracks":[{"title":1}]})",
      R"({} })",
      R"({"title":"a"} x)",
      "",
      R"(["T"])",
  };
  for (const char* text : bad) EXPECT_FALSE(read_reply(text)) << text;
}

}  // namespace
}  // namespace velka
