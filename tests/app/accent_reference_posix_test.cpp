// The accent colours of generated covers against an independent Python
// computation with colorsys (tests/app/accent_reference.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/accent.h"
#include "support/support.h"

namespace velka {
namespace {

// The script fills dir with the cover files and prints one line per case, so it has to run before
// any cover is read.
std::string run_reference(const std::filesystem::path& dir) {
  std::string cmd = "python3 '" + (test::source_dir() / "tests/app/accent_reference.py").string() + "' '" +
                    dir.string() + "'";
  return test::command_output(cmd);
}

// Takes two digits per byte, so "7c61" gives "|a"; an odd last digit is dropped.
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void expect_near(const Rgba& got, float r, float g, float b, const std::string& what) {
  EXPECT_NEAR(got.r, r, 2e-4) << what;
  EXPECT_NEAR(got.g, g, 2e-4) << what;
  EXPECT_NEAR(got.b, b, 2e-4) << what;
  EXPECT_EQ(got.a, 1.0f) << what;
}

TEST(AccentReference, CoversAndTrackHuesMatchColorsys) {
  test::TempDir dir;
  std::istringstream lines(run_reference(dir.path()));
  std::string line;
  int covers = 0, coloured = 0, tracks = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    // A cover line holds the number, width and height, then the expected colours as floats, or
    // "none" where no accent is expected.
    if (kind == "cover") {
      int n;
      CoverImage image;
      in >> n >> image.width >> image.height;
      std::string bytes = test::read_file(dir.path() / ("cover-" + std::to_string(n) + ".bgra"));
      image.pixels.assign(bytes.begin(), bytes.end());
      ASSERT_EQ(image.pixels.size(), size_t{image.width} * image.height * 4);
      std::vector<float> want;
      std::string word;
      while (in >> word)
        if (word != "none") want.push_back(std::stof(word));
      auto got = cover_accent(image);
      std::string what = "cover " + std::to_string(n);
      ++covers;
      if (want.empty()) {
        EXPECT_FALSE(got) << what;
        continue;
      }
      ++coloured;
      ASSERT_TRUE(got) << what;
      // want holds three floats per colour, the accent first. Nine floats mean an accent and a
      // palette of two, which starts at want[3].
      ASSERT_EQ(got->palette.size() + 1, want.size() / 3) << what;
      expect_near(got->accent, want[0], want[1], want[2], what + " accent");
      for (size_t i = 0; i < got->palette.size(); ++i)
        expect_near(got->palette[i], want[3 * i + 3], want[3 * i + 4], want[3 * i + 5], what + " palette");
    } else if (kind == "track") {
      std::string key;
      float r, g, b;
      in >> key >> r >> g >> b;
      MediaInfo media;
      // A "-" leaves the default MediaInfo, which checks the accent used without a track.
      if (key != "-") {
        std::string text = unhex(key);
        // The key is app, title and artist. In "player|Song|Band" the bars are at 6 and 11, so the
        // title is the 4 characters from 7.
        size_t a = text.find('|'), z = text.find('|', a + 1);
        media = MediaInfo{true, text.substr(a + 1, z - a - 1), text.substr(z + 1), text.substr(0, a), false, {}};
        EXPECT_EQ(media_track_key(media), text);
      }
      expect_near(track_fallback_accent(media), r, g, b, "track " + key);
      ++tracks;
    }
  }
  // Without output the loop never runs and nothing is compared, so these minimum counts make that
  // a failure.
  EXPECT_GE(covers, 8) << "the reference printed too little: is python3 installed?";
  EXPECT_GE(coloured, 4);
  EXPECT_EQ(tracks, 5);
}

}  // namespace
}  // namespace velka
