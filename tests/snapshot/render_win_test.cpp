/*
 * Renders snapshots to a real PNG and reads its header bytes back, then checks that bad requests
 * return an error.
 */
#include "snapshot/render_win.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace velka {
namespace {

TEST(RenderSnapshot, WritesAPngOfTheAskedSize) {
  test::TempDir dir;
  SnapshotRequest req;
  req.name = "icons";
  req.width = 300;
  req.height = 120;
  req.scale = 2;
  req.state = "light";
  req.out_path = (dir.path() / "icons.png").string();
  auto done = render_snapshot(req);
  ASSERT_TRUE(done.has_value()) << done.error();
  const std::string png = test::read_file(dir.path() / "icons.png");
  // The 8-byte signature and 25-byte IHDR chunk make 33, so the reads below stay inside the
  // string.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The header's width and height, big-endian: 600 x 240 pixels at scale 2.
  auto be32 = [&](size_t at) {
    // Through uint8_t first: where char is signed, the height's low byte 0xF0 (240) would
    // otherwise widen to 0xFFFFFFF0.
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 600u);
  EXPECT_EQ(be32(20), 240u);
}

TEST(RenderSnapshot, RefusesUnknownPaintersAndSizes) {
  SnapshotRequest req;
  req.name = "no such painter";
  EXPECT_FALSE(render_snapshot(req).has_value());
  // A known name again, so the refusal below comes from the size.
  req.name = "icons";
  req.width = 100000;
  req.height = 10;
  auto r = render_snapshot(req);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("16384"), std::string::npos);
}

}  // namespace
}  // namespace velka
