// The pace forecast against numpy's least-squares fit on generated samples
// (tests/panels/usage_pace_reference.py).
#include <gtest/gtest.h>

#include <sstream>

#include "panels/usage_tab.h"
#include "support/support.h"

namespace velka {
namespace {

TEST(PaceReference, AgreesWithNumpyPolyfit) {
  // Debian's own interpreter, which has python3-numpy.
  const std::string cmd = "/usr/bin/python3 '" + (test::source_dir() / "tests/panels/usage_pace_reference.py").string() + "'";
  std::istringstream lines(test::command_output(cmd));
  std::string line;
  int cases = 0, forecasts = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    int64_t now = 0;
    size_t n = 0;
    in >> now >> n;
    std::deque<PaceSample> samples;
    for (size_t i = 0; i < n; ++i) {
      PaceSample s;
      double p = 0;
      in >> s.at >> p;
      s.percent = static_cast<float>(p);
      samples.push_back(s);
    }
    std::string want;
    in >> want;
    ASSERT_FALSE(in.fail()) << line;
    const std::optional<int64_t> got = pace_limit_moment(samples, now);
    if (want == "none") {
      EXPECT_FALSE(got) << line;
    } else {
      ASSERT_TRUE(got) << line;
      EXPECT_NEAR(static_cast<double>(*got), static_cast<double>(std::stoll(want)), 1.0) << line;
      ++forecasts;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 300);
  EXPECT_GT(forecasts, 50);  // the generator must reach both outcomes
}

}  // namespace
}  // namespace velka
