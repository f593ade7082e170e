// The ticket, boarding-pass, receipt, postcard and instant-photo cards
// through the real Direct2D and DirectWrite: where each leaves the card
// see-through and where it covers it.
#include <gtest/gtest.h>

#include "card_fixture.h"
#include "cards/draw_card.h"
#include "cards/instant.h"
#include "gfx/d2d_canvas_win.h"
#include "support/gfx_suite_win.h"

namespace velka {
namespace {

class Cards3Render : public GfxSuite {
 protected:
  Pixels render(CardStyle style, const CardData& d) {
    return GfxSuite::render(440, 216, [&](Canvas& c) { draw_card(c, style, kCard, d); });
  }
};

TEST_F(Cards3Render, InstantPhotoWindowIsFullyTransparentAtItsCentre) {
  for (std::optional<uint64_t> playing : {std::optional<uint64_t>{}, std::optional<uint64_t>{4}}) {
    const CardData d = test_playlist(12, playing, true);
    Pixels px = render(CardStyle::Polaroid, d);
    const InstantLayout l = instant_layout({16, 16, 408, 184}, d.seed);
    const Point centre = l.front.at({0, l.window_local.y + l.window_local.h / 2});
    EXPECT_EQ(px.at(static_cast<uint32_t>(centre.x), static_cast<uint32_t>(centre.y)).a, 0);
    EXPECT_EQ(px.at(static_cast<uint32_t>(centre.x) + 30, static_cast<uint32_t>(centre.y) - 30).a, 0);
    // The desk and the photo's bottom margin around the window are opaque.
    EXPECT_EQ(px.at(60, 190).a, 255);
    const Point margin = l.front.at({0, 64});
    EXPECT_EQ(px.at(static_cast<uint32_t>(margin.x), static_cast<uint32_t>(margin.y)).a, 255);
    EXPECT_EQ(px.at(17, 17).a, 0);  // the rounded corner
  }
}

TEST_F(Cards3Render, ReceiptHeaderLiesOnWhatIsBeneathAndThePaperIsOpaque) {
  Pixels px = render(CardStyle::Receipt, test_playlist(12, 3, true));
  EXPECT_EQ(px.at(16 + 170, 16 + 6).a, 0);     // the header column has no background
  EXPECT_EQ(px.at(16 + 330, 16 + 100).a, 255);  // the paper
  EXPECT_EQ(px.at(17, 17).a, 0);
}

TEST_F(Cards3Render, PostcardPictureShowsThroughItsTornWindow) {
  Pixels px = render(CardStyle::Postcard, test_playlist(12, 3, true));
  EXPECT_EQ(px.at(16 + 60, 16 + 100).a, 255);  // the written side's paper
  EXPECT_EQ(px.at(16 + 4, 16 + 100).a, 255);   // the air-mail ring
  EXPECT_LT(px.at(16 + 250, 16 + 125).a, 200);  // the picture has no base fill
  EXPECT_EQ(px.at(17, 17).a, 0);
}

TEST_F(Cards3Render, TicketBodyIsTranslucentAndTheNotchesBlack) {
  Pixels px = render(CardStyle::Ticket, test_playlist(12, 3, true));
  EXPECT_LT(px.at(16 + 150, 16 + 58).a, 200);  // the dark wash over the panel
  EXPECT_GT(px.at(16 + 150, 16 + 58).a, 0);
  const auto notch = px.at(298, 16 + 3);
  EXPECT_EQ(notch.a, 255);
  EXPECT_LT(notch.r + notch.g + notch.b, 10);
}

TEST_F(Cards3Render, BoardingPassPaperIsOpaque) {
  Pixels px = render(CardStyle::Boarding, test_playlist(12, 3, true));
  EXPECT_EQ(px.at(16 + 150, 16 + 118).a, 255);
  EXPECT_LT(px.at(16 + 200, 16 + 24).a, 255);  // the header band is translucent
  EXPECT_EQ(px.at(17, 17).a, 0);
}

}  // namespace
}  // namespace velka
